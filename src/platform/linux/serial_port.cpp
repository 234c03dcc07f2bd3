#include "platform/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "platform/settings.h"
#include "platform/linux/port_holder.h"
#include "platform/linux/serial_line_settings.h"
#include "platform/linux/uucp_lock.h"

namespace {

constexpr int kWriteTimeoutBaseMs = 50;
constexpr int kWriteTimeoutPerByteMs = 10;

// The lock file of each open port, named when it was opened.
std::map<int, std::string>& port_locks() {
  static std::map<int, std::string> locks;
  return locks;
}

// A port that is closed or lost holds its lock no longer: a device that comes to the same
// path is another one, free for every program.
void release_lock(int fd) {
  auto lock = port_locks().find(fd);
  if (lock == port_locks().end()) return;
  uucp_unlock(lock->second);
  port_locks().erase(lock);
}

bool is_dangling_link(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

SerialOpenResult open_failure(const char* path, int error) {
  switch (error) {
    case ENOENT: return is_dangling_link(path) ? SerialOpenResult::Unplugged : SerialOpenResult::NotFound;
    case ENXIO:
    case ENODEV:
    case EIO: return SerialOpenResult::Unplugged;
    case EACCES:
    case EPERM: return SerialOpenResult::PermissionDenied;
    case EBUSY: return SerialOpenResult::Busy;
    default: return SerialOpenResult::OpenFailed;
  }
}

// Unix 98 pseudo-terminal slaves have majors 136 to 143.
bool is_pseudo_terminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned int major_number = major(st.st_rdev);
  return major_number >= 136 && major_number <= 143;
}

// A serial driver's port without a UART behind it, as setserial tells them apart.
bool has_no_uart(int fd) {
  serial_struct info{};
  return ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

bool apply(int fd, const SerialLineSettings& line) { return tcsetattr(fd, TCSANOW, &line.tio) == 0; }

SerialOpenResult fail(int fd, SerialOpenResult result, int* out) {
  serial_close(fd);
  *out = -1;
  return result;
}

void name_holder(std::string* holder, pid_t pid) {
  if (holder) *holder = process_text(pid);
}

}  // namespace

SerialLineSettings mbus_line_settings(const termios& current, bool with_parity) {
  SerialLineSettings line{current, true, 0, kWriteTimeoutBaseMs, kWriteTimeoutPerByteMs};
  termios* tio = &line.tio;
  cfmakeraw(tio);
  cfsetispeed(tio, B2400);
  cfsetospeed(tio, B2400);
  tio->c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS | PARENB);
  tio->c_cflag |= CS8 | CLOCAL | CREAD;
  if (with_parity) tio->c_cflag |= PARENB;
  tio->c_iflag &= ~(IXON | IXOFF | IXANY);
  // With O_NONBLOCK a read returns at once: what has arrived, EAGAIN when nothing has,
  // and 0 only when the line hung up (with VMIN 0 an idle read would also give 0).
  tio->c_cc[VMIN] = 1;
  tio->c_cc[VTIME] = 0;
  return line;
}

SerialOpenResult serial_open_mbus(const char* path, int* out, std::string* holder) {
  *out = -1;
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const SerialOpenResult result = open_failure(path, errno);
    if (result == SerialOpenResult::Busy) name_holder(holder, find_port_user(path));
    return result;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    name_holder(holder, find_port_user(path));
    return SerialOpenResult::Busy;
  }
  if (pid_t lock_holder = uucp_lock(settings::lock_dir(), path)) {
    close(fd);
    name_holder(holder, lock_holder);
    return SerialOpenResult::Busy;
  }
  port_locks()[fd] = uucp_lock_path(settings::lock_dir(), path);
  termios current{};
  if (tcgetattr(fd, &current) != 0)
    return fail(fd, errno == EIO ? SerialOpenResult::Unplugged : SerialOpenResult::GetParamsFailed, out);

  SerialLineSettings line = mbus_line_settings(current, true);
  if (line.exclusive) ioctl(fd, TIOCEXCL);
  if (!apply(fd, line)) {
    // A pseudo-terminal carries no parity and may refuse it; use the rest of the settings.
    if (!is_pseudo_terminal(fd)) return fail(fd, SerialOpenResult::SetParamsFailed, out);
    line = mbus_line_settings(current, false);
    if (!apply(fd, line)) return fail(fd, SerialOpenResult::SetParamsFailed, out);
  }
  // Non-blocking reads and writes are what the read and write time-outs rely on.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(fd, SerialOpenResult::SetTimeoutsFailed, out);
  *out = fd;
  return SerialOpenResult::Ok;
}

SerialPortState serial_port_state(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? SerialPortState::Busy : SerialPortState::Absent;
  SerialPortState state = SerialPortState::Free;
  if (has_no_uart(fd)) state = SerialPortState::NoUart;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || uucp_lock_holder(settings::lock_dir(), path) != 0)
    state = SerialPortState::Busy;
  close(fd);  // also releases the probe's lock
  return state;
}

int serial_read(int fd, unsigned char* buffer, size_t max) {
  ssize_t n = read(fd, buffer, max);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  release_lock(fd);
  return -1;  // hung up, or the device is gone
}

int serial_write(int fd, const unsigned char* data, size_t len) {
  using clock = std::chrono::steady_clock;
  const auto deadline =
      clock::now() + std::chrono::milliseconds(kWriteTimeoutBaseMs + kWriteTimeoutPerByteMs * static_cast<long>(len));
  size_t written = 0;
  while (written < len) {
    ssize_t n = write(fd, data + written, len - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
  return static_cast<int>(written);
}

void serial_close(int fd) {
  if (fd < 0) return;
  release_lock(fd);
  ioctl(fd, TIOCNXCL);
  close(fd);  // also releases the flock
}

std::optional<SerialWaitHandle> serial_wait_handle(int fd) { return fd; }

bool serial_line_takes_time(int fd) { return !is_pseudo_terminal(fd); }
