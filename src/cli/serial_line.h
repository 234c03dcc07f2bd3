// The wired link as kelvaro-cli drives it: the port, whole frames out of the received bytes,
// and a wait on the descriptor (poll) until bytes, a deadline or an interrupt.
#pragma once

#include <string>
#include <vector>

#include "cli/frame_trace.h"
#include "codec/wired_receiver.h"
#include "session/dongle_exchange.h"

long long monotonic_ms();

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // "COM3" (through the ports folder, as the window names ports) or a device path. False
  // with `error`; notSerial() then tells a path that cannot be a serial line at all
  // (/dev/null, a file, a folder) from a port that did not open.
  bool open(const std::string& port, std::string& error);
  bool notSerial() const { return not_serial_; }
  bool write(const Bytes& frame);

  enum class Wait { Frames, Deadline, Interrupted, Failed };
  // Waits until complete frames arrived (long frames that validate whole, and 0xE5), the
  // deadline (monotonic ms) passed, or an interrupt came.
  Wait wait(long long deadline_ms, std::vector<Bytes>& frames);

  const std::string& name() const { return name_; }
  // The port as a record names it: "COM7 (/dev/ttyUSB0)", or the device path.
  const std::string& description() const { return description_; }
  // When the last bytes arrived (monotonic ms; 0 before any).
  long long lastByteMs() const { return last_byte_ms_; }

 private:
  int fd_ = -1;
  bool not_serial_ = false;
  std::string description_;
  long long last_byte_ms_ = 0;
  std::string name_;
  WiredReceiver receiver_;
};

// Runs a machine (DongleJob or DongleBatch) on the line until it has finished; `apply`
// carries out the actions it returns and returns false when a frame could not be written.
// A line that fails ends the machine with what it had done, like any other ending. Each frame
// received goes to `trace`.
template <class Line, class Machine, class Actions, class Apply>
void run_on_line(Line& line, Machine& machine, const Actions& first, Apply apply, FrameTrace& trace) {
  bool written = apply(first);
  while (!machine.finished()) {
    if (!written) {
      apply(machine.lineFailed(monotonic_ms(), "cannot write to the port " + line.name()));
      return;
    }
    std::vector<Bytes> frames;
    switch (line.wait(machine.deadline(), frames)) {
      case SerialLine::Wait::Frames:
        for (const Bytes& f : frames) {
          trace.received(f);
          if (written) written = apply(machine.frameReceived(f, monotonic_ms()));
        }
        break;
      case SerialLine::Wait::Deadline:
        machine.bytesReceived(line.lastByteMs());
        written = apply(machine.tick(monotonic_ms()));
        break;
      case SerialLine::Wait::Interrupted:
        written = apply(machine.interrupt(monotonic_ms()));
        break;
      case SerialLine::Wait::Failed:
        apply(machine.lineFailed(monotonic_ms(), "the port " + line.name() + " failed (unplugged or hung up)"));
        return;
    }
  }
}
