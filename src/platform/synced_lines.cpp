#include "platform/synced_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/written_file.h"

SyncedLines::~SyncedLines() {
  if (fd_ >= 0) close(fd_);
}

bool SyncedLines::open(const std::string& path, std::string& error) {
  path_ = path;
  fd_ = create_for_writing(path, false);
  if (fd_ < 0) {
    error = path + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SyncedLines::add(const std::string& text, std::string& error) {
  size_t done = 0;
  while (done < text.size()) {
    const auto n = write(fd_, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path_ + ": cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC);
      // Whole lines only: a reader must not take half a line for a step.
      if (ftruncate(fd_, complete_) != 0) error += " (and its last line is cut off)";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Devices and pipes have nothing to sync (EINVAL); a file that cannot be synced is not on disk.
  if (sync_to_disk(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = path_ + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  complete_ += static_cast<int64_t>(text.size());
  return true;
}
