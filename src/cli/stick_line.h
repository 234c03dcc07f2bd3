// The radio link as kelvaro-cli drives it: the USB radio stick (a real one through libftdi1,
// or kelvaro-sim's with KELVARO_STICK=sim:SOCKET) relaying every frame to one board in radio
// range, chosen by its address. Same use as SerialLine.
#pragma once

#include <string>
#include <vector>

#include "cli/serial_line.h"
#include "codec/wired_receiver.h"
#include "session/dongle_exchange.h"

class StickLine {
 public:
  StickLine() = default;
  ~StickLine();
  StickLine(const StickLine&) = delete;
  StickLine& operator=(const StickLine&) = delete;

  // Finds and opens the stick, gives it the dongle key when one is known (the stick encrypts
  // for the board; key: 32 hex digits or empty) and selects the board ("mmmm-iiiiiiii-vv-tt").
  // False with `error` (the cause and its remedy) otherwise.
  bool open(const std::string& board, const std::string& key, int timeout_ms, std::string& error);
  bool write(const Bytes& frame);
  SerialLine::Wait wait(long long deadline_ms, std::vector<Bytes>& frames);

  const std::string& name() const { return name_; }
  // When the last bytes arrived (monotonic ms; 0 before any).
  long long lastByteMs() const { return last_byte_ms_; }

 private:
  // Sends one of the stick's own commands and waits for its answer: the first frame, or
  // nothing by the deadline.
  bool command(const Bytes& frame, int timeout_ms, Bytes& answer);

  bool open_ = false;
  long long last_byte_ms_ = 0;
  std::string name_;
  WiredReceiver receiver_;
};

// The stick's error answer (0xA0 .. 0xA6) as a sentence; empty when `frame` is not one.
std::string stick_error_text(const Bytes& frame);
