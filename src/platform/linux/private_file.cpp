/*
 * Reads key files that should be private: read_secret_file warns when the group or others have any
 * access, and read_private_file treats that as an error. forbid_core_dumps keeps the process's
 * memory out of core dumps.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The open file's contents; false with `error` naming the file.
bool read_open_file(int fd, const std::string& path, std::string& text, std::string& error) {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  // errno is saved before close can change it.
  const int read_errno = errno;
  ::close(fd);
  if (got < 0) {
    error = path + ": cannot be read: " + std::strerror(read_errno);
    return false;
  }
  return true;
}

}  // namespace

bool read_secret_file(const std::string& path, std::string& text, std::string& warning, std::string& error) {
  warning.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO in the file's place; the fstat below then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": is not a file";
    ::close(fd);
    return false;
  }
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    char mode[8];
    // Only the permission bits are shown, for example 0644.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    warning = path + ": the key file is open to others (mode " + mode + "): make it private with chmod 600 " + path;
  }
  return read_open_file(fd, path, text, error);
}

bool read_private_file(const std::string& path, std::string& text, std::string& error) {
  std::string warning;
  std::string contents;
  if (!read_secret_file(path, contents, warning, error)) return false;
  if (!warning.empty()) {
    error = warning;
    return false;
  }
  // Appends, so text already in the caller's string is kept.
  text += contents;
  return true;
}

bool forbid_core_dumps() {
  const struct rlimit none = {0, 0};
  const bool no_core = setrlimit(RLIMIT_CORE, &none) == 0;
  // Both limits are tried; the result is true only when both took.
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && no_core;
}
