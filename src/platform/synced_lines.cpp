#include "platform/synced_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

SyncedLines::~SyncedLines() {
  if (fd_ >= 0) close(fd_);
}

bool SyncedLines::open(const std::string& path, std::string& error) {
  bool made = false;
  std::string why;
  if (open(path, ExistingFile::Empty, made, why)) return true;
  error = path + ": cannot be written: " + why;
  return false;
}

bool SyncedLines::open(const std::string& path, ExistingFile existing, bool& made, std::string& why) {
  path_ = path;
  complete_ = 0;
  fd_ = open_written_file(path, existing, false, made, why);
  return fd_ >= 0;
}

bool SyncedLines::add(const std::string& text, std::string& error) {
  if (!write_all(fd_, text)) {
    error = path_ + ": cannot be written: " + std::strerror(errno);
    // Whole lines only: a reader must not take half a line for a step.
    if (ftruncate(fd_, complete_) != 0) error += " (and its last line is cut off)";
    return false;
  }
  // Devices and pipes have nothing to sync (EINVAL); a file that cannot be synced is not on disk.
  if (sync_to_disk(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = path_ + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  complete_ += static_cast<int64_t>(text.size());
  return true;
}
