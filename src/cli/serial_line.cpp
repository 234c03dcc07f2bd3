#include "cli/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "app/settings.h"
#include "cli/line_frames.h"
#include "link/com_names.h"
#include "link/serial_port.h"
#include "mbus/mbus_frame.h"

namespace {

int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int) {
  const char c = 'i';
  if (write(interrupt_pipe[1], &c, 1) < 0) {
    // Nothing to do from a signal handler; the pipe only fills after many signals.
  }
}

const char* open_error_text(SerialOpenResult result) {
  switch (result) {
    case SerialOpenResult::NotFound: return "no such port";
    case SerialOpenResult::OpenFailed: return "cannot be opened (in use by another program, or no access: are you in the group dialout?)";
    default: return "cannot be set to 2400 baud 8E1 (is it a serial port?)";
  }
}

}  // namespace

long long monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int interrupt_fd() { return interrupt_pipe[0]; }

void catch_interrupts() {
  if (pipe(interrupt_pipe) != 0) return;
  fcntl(interrupt_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(interrupt_pipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

SerialLine::~SerialLine() {
  if (fd_ >= 0) serial_close(fd_);
}

bool SerialLine::open(const std::string& port, std::string& error) {
  name_ = port;
  std::string path = port;
  if (port.rfind("COM", 0) == 0) {
    path = com_device_path(port, settings::ports_dir());
    if (path.empty()) {
      error = "the port " + port + " names no device (COM1 to COM100, or give a device path)";
      return false;
    }
  }
  const SerialOpenResult result = serial_open_mbus(path.c_str(), &fd_);
  if (result != SerialOpenResult::Ok) {
    error = "the port " + port + (path != port ? " (" + path + ")" : "") + " " + open_error_text(result);
    return false;
  }
  MBUS_reset_parser();
  return true;
}

bool SerialLine::write(const Bytes& frame) {
  // A reply that was cut off must not run into the answer to this frame.
  MBUS_reset_parser();
  return serial_write(fd_, frame.data(), frame.size()) == static_cast<int>(frame.size());
}

SerialLine::Wait SerialLine::wait(long long deadline_ms, std::vector<Bytes>& frames) {
  for (;;) {
    const long long left = deadline_ms == LLONG_MAX ? -1 : deadline_ms - monotonic_ms();
    if (deadline_ms != LLONG_MAX && left <= 0) return Wait::Deadline;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {interrupt_pipe[0], POLLIN, 0}};
    const int timeout = left < 0 ? -1 : static_cast<int>(std::min<long long>(left, INT_MAX));
    if (poll(fds, interrupt_pipe[0] >= 0 ? 2 : 1, timeout) < 0) {
      if (errno == EINTR) continue;
      return Wait::Failed;
    }
    if (interrupt_pipe[0] >= 0 && (fds[1].revents & POLLIN)) {
      char c;
      while (read(interrupt_pipe[0], &c, 1) == 1) {
      }
      return Wait::Interrupted;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    unsigned char buffer[256];
    const int n = serial_read(fd_, buffer, sizeof buffer);
    if (n < 0) return Wait::Failed;
    take_frames(buffer, n, frames);
    if (!frames.empty()) return Wait::Frames;
  }
}
