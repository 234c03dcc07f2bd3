/*
 * Reads and writes UUCP lock files for serial devices. Taking a lock creates the file exclusively
 * and writes the process id into it. An existing lock stands only while its process still runs,
 * and an unlock removes the file only if it still carries our id.
 */
#include "platform/linux/uucp_lock.h"
#include "platform/real_path.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// The process id in a lock file: ten characters of text (HDB style), or 0 when unreadable.
pid_t read_lock(const std::string& path) {
  // O_NOFOLLOW refuses a link placed in the lock folder, and O_NONBLOCK keeps a FIFO there from
  // stalling the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[32] = {0};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  // strtol skips the padding spaces, so "      1234\n" gives 1234; zero, negative or too large
  // values give 0.
  long pid = std::strtol(text, nullptr, 10);
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 only checks whether the process exists; EPERM means it exists under another user, so it
// still counts as running.
bool running(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string uucp_lock_name(const std::string& device) {
  std::string path = real_path(device);
  if (path.empty()) path = device;
  const std::string dev = "/dev/";
  // /dev/ttyUSB0 loses its /dev/ prefix; a path elsewhere keeps only its last component, because
  // rfind gives npos and npos + 1 wraps to 0 when there is no slash.
  if (path.compare(0, dev.size(), dev) == 0) path.erase(0, dev.size());
  else path.erase(0, path.rfind('/') + 1);
  for (char& c : path)
    if (c == '/') c = '_';
  return "LCK.." + path;
}

std::string uucp_lock_path(const std::string& dir, const std::string& device) {
  return dir + "/" + uucp_lock_name(device);
}

pid_t uucp_lock_holder(const std::string& dir, const std::string& device) {
  pid_t pid = read_lock(uucp_lock_path(dir, device));
  return pid > 0 && pid != getpid() && running(pid) ? pid : 0;
}

pid_t uucp_lock(const std::string& dir, const std::string& device) {
  const std::string path = uucp_lock_path(dir, device);
  char text[16];
  // %10d pads the pid to ten characters (1234 becomes six spaces and 1234), and the line break
  // makes eleven bytes.
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      const bool written = write(fd, text, 11) == 11;
      close(fd);
      // A short write removes the file again, yet 0 is still returned, the same as for a lock
      // taken.
      if (!written) unlink(path.c_str());
      return 0;
    }
    // Any error other than an existing file (folder missing, not writable) gives 0, so the lock
    // folder is simply not used.
    if (errno != EEXIST) return 0;
    if (pid_t holder = uucp_lock_holder(dir, device)) return holder;
    // After the stale file is removed, one more try follows; if that try also fails, 0 is returned
    // without the lock.
    unlink(path.c_str());  // stale: its process is gone
  }
  return 0;
}

void uucp_unlock(const std::string& lock_path) {
  if (read_lock(lock_path) == getpid()) unlink(lock_path.c_str());
}
