#include "platform/serial_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/real_path.h"

namespace {

// /dev/tty, /dev/console and /dev/ptmx (major 5) and the virtual consoles tty0-63 (major 4)
// are terminals but no line to a dongle; opening /dev/ptmx would even make a new one.
bool is_console(dev_t device) {
  const unsigned int major_number = major(device);
  return major_number == 5 || (major_number == 4 && minor(device) < 64);
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISREG(mode)) return "it is a file";
  if (S_ISBLK(mode)) return "it is a block device";
  return "it is not a device";
}

}  // namespace

std::string serial_device_problem(const std::string& device) {
  const std::string target = real_path(device);
  struct stat st {};
  if (target.empty() || ::stat(target.c_str(), &st) != 0) return "it does not exist";
  if (!S_ISCHR(st.st_mode)) return kind_of(st.st_mode);
  if (is_console(st.st_rdev)) return "it is one of this computer's own terminals, not a serial line";
  const int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO || errno == ENODEV ? NO_DEVICE_BEHIND : "";
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal ? "" : "it is not a terminal device, so no serial line can be set on it";
}
