#include "platform/config_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/linux/config_folder.h"
#include "platform/settings.h"
#include "platform/config_file.h"

namespace {

constexpr std::chrono::milliseconds kRetryEvery{10};

// Opens the lock file, making it when it is missing: readable and writable by the folder's
// group, so that every user who may change the configuration file may take the lock. A link
// in its place is refused, never followed (nor made into a file where it points).
int open_lock_file(const std::string& path, std::string& error) {
  const int flags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0660);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | flags);  // made by another user
  if (fd < 0) {
    error = path + ": " + config_open_cause(path, errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file; remove it";
    ::close(fd);
    return -1;
  }
  // A lock file whose mode cannot be set still locks.
  if (st.st_uid == ::geteuid()) set_shared_mode(fd, settings::config_dir());
  return fd;
}

}  // namespace

std::string config_lock_path() { return settings::config_file_path() + ".lock"; }

ConfigFileLock::ConfigFileLock(std::chrono::milliseconds wait) {
  const std::string path = config_lock_path();
  std::string cause;
  const int fd = open_lock_file(path, cause);
  if (fd < 0) {
    error_ = "File error\nThe lock of the configuration file cannot be taken.\n" + cause + "\nNothing was changed.";
    return;
  }
  const auto give_up = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= give_up) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      char waited[32];
      std::snprintf(waited, sizeof waited, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
      error_ = busy ? "File error\nThe configuration file is being changed by another Kelvaro: its lock " + path +
                          " stayed taken for " + waited +
                          ".\nNothing was changed. Try again; if this stays, close the other Kelvaro."
                    : "File error\nThe lock of the configuration file cannot be taken.\n" + path + ": " +
                          std::strerror(errno) + "\nNothing was changed.";
      return;
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
  fd_ = fd;
}

ConfigFileLock::~ConfigFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}
