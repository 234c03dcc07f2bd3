// The stick back end for the simulator's virtual stick: a Unix stream socket that carries
// the stick's serial bytes after a one-line greeting (virtual_stick_protocol.h).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux/stick_backend.h"
#include "platform/virtual_stick_protocol.h"

namespace {

// The wait applies to each byte of the greeting in turn, not to the greeting as a whole.
constexpr int kGreetingTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;
// The simulator serves one client at a time and may not yet have seen the device list's
// connection close when the stick is opened right after: it then hangs up on us at once.
constexpr int kOpenTries = 10;
// Ten tries with nine pauses of 30 ms between them add up to about 270 ms of waiting.
constexpr int kOpenRetryPauseUs = 30000;

int connect_socket(const std::string& path) {
  sockaddr_un address{};
  // The path and its terminating zero must fit in sun_path; a longer path cannot be addressed and
  // counts as no connection.
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  // The connect itself blocks; after it every read and write returns at once, and the waiting is
  // done with poll.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Reads the greeting byte by byte, so that nothing after its line break is taken.
bool read_greeting(int fd, std::string* serial_number) {
  std::string line;
  // sizeof counts the greeting's terminating zero; a line that grows past this bound ends the loop
  // and then fails the length check below.
  constexpr size_t kMaxLine = sizeof kVirtualStickGreeting + kVirtualStickSerialMax;
  while (line.size() <= kMaxLine) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kGreetingTimeoutMs) <= 0) return false;
    char c;
    // A closed connection (0) or a receive error fails the whole greeting.
    if (recv(fd, &c, 1, 0) != 1) return false;
    if (c == '\n') break;
    line += c;
  }
  const size_t prefix = std::strlen(kVirtualStickGreeting);
  if (line.compare(0, prefix, kVirtualStickGreeting) != 0) return false;
  *serial_number = line.substr(prefix);
  return !serial_number->empty() && serial_number->size() <= static_cast<size_t>(kVirtualStickSerialMax);
}

class VirtualStick : public StickDevice {
 public:
  explicit VirtualStick(int fd) : fd_(fd) {}
  ~VirtualStick() override { close(fd_); }

  // The socket carries plain bytes, so baud rate and framing are accepted and ignored.
  FT_STATUS setBaudRate(DWORD) override { return FT_OK; }
  FT_STATUS setDataCharacteristics(UCHAR, UCHAR, UCHAR) override { return FT_OK; }

  FT_STATUS write(const uint8_t* data, DWORD len, DWORD* written) override {
    // Counting starts from *written, so the caller must set it (normally to 0) before the call; on
    // a timeout it holds the bytes already sent.
    while (*written < len) {
      // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
      // the process.
      ssize_t n = send(fd_, data + *written, len - *written, MSG_NOSIGNAL);
      if (n > 0) {
        *written += static_cast<DWORD>(n);
        continue;
      }
      // A return of 0, EAGAIN or EINTR means the socket is full, so the loop waits up to
      // kWriteTimeoutMs for room.
      if (n < 0 && errno != EAGAIN && errno != EINTR) return FT_IO_ERROR;
      pollfd pfd{fd_, POLLOUT, 0};
      if (poll(&pfd, 1, kWriteTimeoutMs) <= 0) return FT_IO_ERROR;
    }
    return FT_OK;
  }

  FT_STATUS queuedBytes(DWORD* count) override {
    int queued = 0;
    if (ioctl(fd_, FIONREAD, &queued) != 0) return FT_IO_ERROR;
    // An empty queue alone cannot tell a quiet simulator from one that has gone, so the hang-up
    // check decides. Bytes still queued are reported before the hang-up.
    if (queued == 0 && peerGone()) return FT_DEVICE_NOT_FOUND;
    *count = static_cast<DWORD>(queued);
    return FT_OK;
  }

  FT_STATUS read(uint8_t* buffer, DWORD max, DWORD* returned) override {
    ssize_t n = recv(fd_, buffer, max, MSG_DONTWAIT);
    // No data at the moment is not an error; *returned is then left as the caller set it.
    if (n < 0) return (errno == EAGAIN || errno == EINTR) ? FT_OK : FT_IO_ERROR;
    *returned = static_cast<DWORD>(n);
    return FT_OK;
  }

 private:
  bool peerGone() const {
    pollfd pfd{fd_, POLLIN | POLLRDHUP, 0};
    // The zero timeout only samples the current state; POLLRDHUP reports that the peer has shut
    // down its sending side.
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
  }

  int fd_;
};

class VirtualStickBackend : public StickBackend {
 public:
  explicit VirtualStickBackend(std::string path) : path_(std::move(path)) {}

  // Each listing opens its own connection just to read the greeting and closes it again, so at
  // most one serial number is listed and no problem is reported.
  std::vector<std::string> serialNumbers(StickProblem*) override {
    std::string serial;
    int fd = connect_socket(path_);
    if (fd < 0) return {};
    bool ok = read_greeting(fd, &serial);
    close(fd);
    if (!ok) return {};
    return {serial};
  }

  std::unique_ptr<StickDevice> open(const std::string& serial_number, StickProblem* problem) override {
    *problem = StickProblem::Failed;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
      if (attempt > 0) usleep(kOpenRetryPauseUs);
      int fd = connect_socket(path_);
      if (fd < 0) {
        *problem = StickProblem::Removed;
        return nullptr;
      }
      std::string serial;
      const bool greeted = read_greeting(fd, &serial);
      if (greeted && serial == serial_number) {
        *problem = StickProblem::None;
        return std::make_unique<VirtualStick>(fd);
      }
      close(fd);
      // Another serial number will not change by retrying; only a missing greeting (an immediate
      // hang-up) is tried again.
      if (greeted) return nullptr;  // another stick
    }
    return nullptr;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<StickBackend> make_virtual_stick_backend(const std::string& socket_path) {
  return std::make_unique<VirtualStickBackend>(socket_path);
}
