/*
 * Creates files for writing on Linux, optionally readable by the owner alone. The regular-file
 * variant refuses anything else and empties the file only after opening it and checking what it
 * is.
 */
#include "platform/written_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kSharedMode = 0666;  // less the umask

}  // namespace

int create_for_writing(const std::string& path, bool owner_only) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only ? kOwnerOnlyMode : kSharedMode);
  if (fd < 0 || !owner_only) return fd;
  // fchmod also narrows a file that already existed with wider rights; on EPERM (a file owned by
  // someone else) the file stays open with its old mode.
  if (::fchmod(fd, kOwnerOnlyMode) != 0 && errno != EPERM) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int create_regular_for_writing(const std::string& path, bool owner_only, bool* not_regular) {
  *not_regular = false;
  struct stat st {};
  // This early stat avoids opening a FIFO or device at all; the fstat below checks what was
  // actually opened.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *not_regular = true;
    return -1;
  }
  // Not emptied at the open: what the path names is known only once it is open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        owner_only ? kOwnerOnlyMode : kSharedMode);
  if (fd < 0) return -1;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool ready = regular && ::ftruncate(fd, 0) == 0 &&
                     (!owner_only || ::fchmod(fd, kOwnerOnlyMode) == 0 || errno == EPERM);
  if (ready) return fd;
  const int error = errno;
  ::close(fd);
  *not_regular = !regular;
  errno = error;
  return -1;
}

int sync_to_disk(int fd) { return ::fsync(fd); }
