#include "platform/written_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kSharedMode = 0666;  // less the umask

// What a path is when it is no file to write in; empty for a regular file or a character device.
std::string kind_refused(mode_t mode) {
  if (S_ISREG(mode) || S_ISCHR(mode)) return {};
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a file";
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISBLK(mode)) return "it is a block device, not a file";
  return "it is not a file";
}

int refuse(int fd, std::string& why, const std::string& text) {
  if (fd >= 0) ::close(fd);
  why = text;
  return -1;
}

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

int open_written_file(const std::string& path, ExistingFile existing, bool owner_only, bool& made, std::string& why) {
  made = false;
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0;
  if (there && !kind_refused(st.st_mode).empty()) return refuse(-1, why, kind_refused(st.st_mode));
  if (there && existing == ExistingFile::Refuse) return refuse(-1, why, std::strerror(EEXIST));
  // O_NONBLOCK: a FIFO put in its place meanwhile fails (ENXIO) instead of waiting for a reader.
  const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (there ? 0 : O_EXCL);
  const int fd = ::open(path.c_str(), flags, owner_only ? kOwnerOnlyMode : kSharedMode);
  if (fd < 0) return refuse(-1, why, std::strerror(errno));
  made = !there;
  if (::fstat(fd, &st) != 0) return refuse(fd, why, std::strerror(errno));
  if (!kind_refused(st.st_mode).empty()) return refuse(fd, why, kind_refused(st.st_mode));
  if (S_ISREG(st.st_mode)) {
    if (existing == ExistingFile::Empty && ::ftruncate(fd, 0) != 0) return refuse(fd, why, std::strerror(errno));
    if (owner_only && ::fchmod(fd, kOwnerOnlyMode) != 0 && errno != EPERM) return refuse(fd, why, std::strerror(errno));
  }
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) return refuse(fd, why, std::strerror(errno));
  return fd;
}

bool others_may_read(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

int sync_to_disk(int fd) { return ::fsync(fd); }
