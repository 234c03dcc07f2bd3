/*
 * Drives an M-Bus serial port. open maps a COM name to a device path, checks that the path is a
 * serial device and opens it. write sends a frame, and wait gathers the frames that arrive. wait
 * passes the bytes it reads to a WiredReceiver, which builds frames from them and gives up a
 * partial frame after kQuietMs of quiet. The destructor closes the descriptor.
 */
#include "cli/serial_line.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/settings.h"
#include "platform/interrupts.h"
#include "cli/line_frames.h"
#include "platform/com_names.h"
#include "platform/real_path.h"
#include "platform/serial_port.h"
#include "platform/serial_device.h"
#include "mbus/mbus_frame.h"

namespace {

// The cause of a port that did not open, and what to do about it, as the window says it.
std::string open_error_text(SerialOpenResult result, const std::string& port, const std::string& device,
                            const std::string& holder) {
  // Port "COM3" with device "/dev/ttyUSB0" is shown as "COM3 (/dev/ttyUSB0)"; when the two are the
  // same, the port alone is shown.
  const std::string shown = port + (device != port ? " (" + device + ")" : "");
  const std::string named = "the port " + shown;
  switch (result) {
    case SerialOpenResult::NotFound: return shown + " does not exist";
    case SerialOpenResult::PermissionDenied:
      return "Permission denied on " + device + ": add your user to the dialout group and log in again";
    case SerialOpenResult::Busy:
      return named + " is in use by " + (holder.empty() ? "another program" : holder) + ": close it there and try again";
    case SerialOpenResult::Unplugged: return named + " is gone: the adapter was unplugged; plug it in again";
    case SerialOpenResult::OpenFailed: return named + " cannot be opened";
    // Covers every other result: the port opened but could not be set up.
    default: return named + " cannot be set to 2400 baud 8E1 (is it a serial port?)";
  }
}

}  // namespace

long long monotonic_ms() {
  using namespace std::chrono;
  // The steady clock does not jump with the wall clock, so deadlines measured against it hold.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SerialLine::~SerialLine() {
  // fd_ is negative while no port is open.
  if (fd_ >= 0) serial_close(fd_);
}

bool SerialLine::open(const std::string& port, std::string& error) {
  name_ = port;
  std::string path = port;
  // Only names beginning "COM" are mapped; any other name is used as a device path.
  if (port.rfind("COM", 0) == 0) {
    path = com_device_path(port, settings::ports_dir());
    if (path.empty()) {
      error = "the port " + port + " names no device (COM1 to COM100, or give a device path)";
      return false;
    }
  }
  const std::string device = device_behind(path);
  description_ = port + (device != port ? " (" + device + ")" : "");
  // A missing device, or one with nothing behind it, is a port not there now: said at its open.
  const std::string problem = real_path(path).empty() ? "" : serial_device_problem(path);
  if (!problem.empty() && problem != NO_DEVICE_BEHIND) {
    not_serial_ = true;
    error = "'" + port + "' is no serial device: " + problem +
            ". Give the serial adapter's port (COM3) or device (/dev/ttyUSB0, a name in /dev/serial/by-id/)";
    return false;
  }
  std::string holder;
  const SerialOpenResult result = serial_open_mbus(path.c_str(), &fd_, &holder);
  if (result != SerialOpenResult::Ok) {
    error = open_error_text(result, port, device, holder);
    return false;
  }
  MBUS_reset_parser();
  return true;
}

bool SerialLine::write(const Bytes& frame) {
  receiver_.requestWritten();
  // A partial write counts as a failure.
  return serial_write(fd_, frame.data(), frame.size()) == static_cast<int>(frame.size());
}

SerialLine::Wait SerialLine::wait(long long deadline_ms, std::vector<Bytes>& frames) {
  for (;;) {
    // LLONG_MAX means no deadline, and a timeout of -1 waits without limit. A deadline 5000 ms
    // away gives a timeout of 5000.
    const long long left = deadline_ms == LLONG_MAX ? -1 : deadline_ms - monotonic_ms();
    if (deadline_ms != LLONG_MAX && left <= 0) return Wait::Deadline;
    int timeout = left < 0 ? -1 : static_cast<int>(std::min<long long>(left, INT_MAX));
    // A frame in progress is given up when the line stays quiet.
    const bool quiet_limit = receiver_.frameInProgress() && (timeout < 0 || timeout > WiredReceiver::kQuietMs);
    if (quiet_limit) timeout = static_cast<int>(WiredReceiver::kQuietMs);
    const PortWait waited = wait_port_or_interrupt(fd_, timeout);
    if (waited == PortWait::Failed) return Wait::Failed;
    if (waited == PortWait::Interrupted) return Wait::Interrupted;
    if (waited == PortWait::Readable) {
      unsigned char buffer[256];
      const int n = serial_read(fd_, buffer, sizeof buffer);
      if (n < 0) return Wait::Failed;
      if (n > 0) last_byte_ms_ = monotonic_ms();
      // bytesArrived is called even when the read gave no bytes. last_byte_ms_ moves only when
      // bytes came.
      take_frames(receiver_.bytesArrived(buffer, static_cast<size_t>(n), true, monotonic_ms()), frames);
    } else if (quiet_limit) {
      // The quiet period ran out with nothing read, and the receiver may give up the partial
      // frame.
      take_frames(receiver_.nothingArrived(true, monotonic_ms()), frames);
    }
    // Otherwise the loop goes on until frames arrive, the deadline passes, the port fails or an
    // interrupt comes.
    if (!frames.empty()) return Wait::Frames;
  }
}
