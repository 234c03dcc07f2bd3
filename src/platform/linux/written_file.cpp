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
  if (::fchmod(fd, kOwnerOnlyMode) != 0 && errno != EPERM) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int sync_to_disk(int fd) { return ::fsync(fd); }
