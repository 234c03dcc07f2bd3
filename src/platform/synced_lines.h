// A file of lines that are on the disk as soon as each is added: written whole and synced,
// so that a crash or a power cut leaves every line added before it, and no half line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/written_file.h"

class SyncedLines {
 public:
  SyncedLines() = default;
  ~SyncedLines();
  SyncedLines(const SyncedLines&) = delete;
  SyncedLines& operator=(const SyncedLines&) = delete;

  // Creates (or empties) the file, never blocking (see open_written_file). False with `error`
  // naming it.
  bool open(const std::string& path, std::string& error);
  // As open_written_file: `why` is its one-line reason on failure, `made` whether this call
  // created the file.
  bool open(const std::string& path, ExistingFile existing, bool& made, std::string& why);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Adds `line`, its line end included. False with `error` when it did not reach the disk; a
  // line that went in part is cut off again.
  bool add(const std::string& line, std::string& error);

 private:
  int fd_ = -1;
  std::string path_;
  int64_t complete_ = 0;  // bytes of the lines written whole
};
