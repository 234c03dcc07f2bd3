#include "link/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr int kWriteTimeoutBaseMs = 50;
constexpr int kWriteTimeoutPerByteMs = 10;

bool is_not_found(int error) { return error == ENOENT || error == ENXIO || error == ENODEV; }

// Unix 98 pseudo-terminal slaves have majors 136 to 143.
bool is_pseudo_terminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned int major_number = major(st.st_rdev);
  return major_number >= 136 && major_number <= 143;
}

void make_mbus_settings(termios* tio, bool with_parity) {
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
}

SerialOpenResult fail(int fd, SerialOpenResult result, int* out) {
  serial_close(fd);
  *out = -1;
  return result;
}

}  // namespace

SerialOpenResult serial_open_mbus(const char* path, int* out) {
  *out = -1;
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return is_not_found(errno) ? SerialOpenResult::NotFound : SerialOpenResult::OpenFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return SerialOpenResult::OpenFailed;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return fail(fd, SerialOpenResult::GetParamsFailed, out);
  ioctl(fd, TIOCEXCL);

  make_mbus_settings(&tio, true);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    // A pseudo-terminal carries no parity and may refuse it; use the rest of the settings.
    if (!is_pseudo_terminal(fd)) return fail(fd, SerialOpenResult::SetParamsFailed, out);
    make_mbus_settings(&tio, false);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail(fd, SerialOpenResult::SetParamsFailed, out);
  }
  // Non-blocking reads and writes are what the read and write time-outs rely on.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(fd, SerialOpenResult::SetTimeoutsFailed, out);
  *out = fd;
  return SerialOpenResult::Ok;
}

bool serial_port_exists(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int serial_read(int fd, unsigned char* buffer, size_t max) {
  ssize_t n = read(fd, buffer, max);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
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
  ioctl(fd, TIOCNXCL);
  close(fd);  // also releases the lock
}
