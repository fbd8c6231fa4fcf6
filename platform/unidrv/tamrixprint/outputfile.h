// The job's output file, written whole or not at all: the stream goes to a temporary file
// in the output's folder, which takes the output's name only when the job has succeeded.
#pragma once

#include <string>

#include "printjob.h"

namespace tamrixprint {

class OutputFile final : public unidrv::ByteSink {
 public:
  OutputFile() = default;
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary file beside `path`. False with a one-line `error` when the folder
  // cannot be written or `path` names a folder.
  bool Open(const std::string& path, std::string* error);
  bool Write(const uint8_t* data, size_t size, std::string* error) override;
  // Writes everything out and gives the file its name, replacing an older file.
  bool Commit(std::string* error);

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace tamrixprint
