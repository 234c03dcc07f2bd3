// The wired link as kelvaro-cli drives it: the port, whole frames out of the received bytes,
// and a wait on the descriptor (poll) until bytes, a deadline or Ctrl-C.
#pragma once

#include <string>
#include <vector>

#include "session/dongle_exchange.h"

long long monotonic_ms();

// From now on SIGINT and SIGTERM end SerialLine::wait with Interrupted instead of the program.
void catch_interrupts();
// Readable after an interrupt came (-1 before catch_interrupts); the lines poll it.
int interrupt_fd();

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // "COM3" (through the ports folder, as the window names ports) or a device path.
  bool open(const std::string& port, std::string& error);
  bool write(const Bytes& frame);

  enum class Wait { Frames, Deadline, Interrupted, Failed };
  // Waits until complete frames arrived (long frames with a good checksum, and 0xE5), the
  // deadline (monotonic ms) passed, or an interrupt came.
  Wait wait(long long deadline_ms, std::vector<Bytes>& frames);

  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// Runs a machine (DongleJob or DongleBatch) on the line until it has finished; `apply`
// carries out the actions it returns and returns false to stop on a write error. False when
// the line failed.
template <class Line, class Machine, class Actions, class Apply>
bool run_on_line(Line& line, Machine& machine, const Actions& first, Apply apply, std::string& error) {
  if (!apply(first)) return false;
  while (!machine.finished()) {
    std::vector<Bytes> frames;
    switch (line.wait(machine.deadline(), frames)) {
      case SerialLine::Wait::Frames:
        for (const Bytes& f : frames)
          if (!apply(machine.frameReceived(f, monotonic_ms()))) return false;
        break;
      case SerialLine::Wait::Deadline:
        if (!apply(machine.tick(monotonic_ms()))) return false;
        break;
      case SerialLine::Wait::Interrupted:
        if (!apply(machine.interrupt(monotonic_ms()))) return false;
        break;
      case SerialLine::Wait::Failed:
        error = "the port " + line.name() + " failed (unplugged or hung up)";
        return false;
    }
  }
  return true;
}
