// The application's side of client job data: the numbered parameters an application
// attaches to the job it prints (the user and this computer's name by default, and what
// the user of tamrix-print adds), stored for the job's printer and spooler job id where
// the driver reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace unidrv {

// One parameter as the store names it: kind 'L' (a 32-bit number), 'S' (text) or 'B'
// (bytes, given as hexadecimal digit pairs), a number other than 0, and its value text.
struct ClientJobDataItem {
  char kind = 'S';
  uint32_t number = 0;
  std::string value;  // L: decimal; S: UTF-8 text; B: hexadecimal digits
};

// Reads "S42=text", "L11=5" or "B43=0A0B"; false with a one-line `error` otherwise.
bool ParseClientJobDataItem(const std::string& text, ClientJobDataItem* item, std::string* error);

// What an application attaches to every job: the user who prints (S45) and this
// computer's name (S46).
std::vector<ClientJobDataItem> DefaultClientJobData();

// Replaces the client job data of job `jobId` of printer `printerName` with `items` (a later
// item of the same kind and number replaces an earlier one). False with `error` when the
// printer cannot be opened or the data cannot be stored.
bool AttachClientJobData(const std::u16string& printerName, DWORD jobId, const std::vector<ClientJobDataItem>& items,
                         std::string* error);
// Removes the job's client job data (the job is over).
void DetachClientJobData(const std::u16string& printerName, DWORD jobId);

}  // namespace unidrv
