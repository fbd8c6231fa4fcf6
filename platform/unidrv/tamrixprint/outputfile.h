// The job's output. A regular file is written whole or not at all: the stream goes to a
// temporary file in the output's folder, which takes the output's name (and the mode of
// the file it replaces) only when the job has succeeded. Standard output ("-"), a FIFO
// or a character device is written to as the job goes.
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

  // Opens `path` ("-" is standard output). A symbolic link is followed: its target is
  // written, never the link replaced. False with a one-line `error` when the folder
  // cannot be written, or `path` names a folder, a link to nothing or another kind of
  // file.
  bool Open(const std::string& path, std::string* error);
  bool Write(const uint8_t* data, size_t size, std::string* error) override;
  // Writes everything out and gives a regular file its name, replacing an older file.
  bool Commit(std::string* error);
  // True when the stream goes to standard output.
  bool ToStandardOutput() const { return path_ == "-"; }

 private:
  std::string path_;       // as given, for messages
  std::string target_;     // the name the file takes on Commit
  std::string temporary_;  // empty when writing straight to the output
  int fd_ = -1;
  bool ownsFd_ = true;
  bool keepMode_ = false;
  unsigned mode_ = 0;
};

// For the command's main(): SIGINT, SIGTERM and SIGHUP remove the temporary file of the
// output being written and end the program with 128 + the signal's number; SIGPIPE is
// ignored, so that a closed pipe is a write error where output really fails.
void HandleTerminationSignals();

}  // namespace tamrixprint
