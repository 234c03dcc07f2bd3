// The radio link as kelvaro-cli drives it: the USB radio stick (a real one through libftdi1,
// or kelvaro-sim's with KELVARO_STICK=sim:SOCKET) relaying every frame to the board in radio
// range selected by its address. Same use as SerialLine.
#pragma once

#include <string>
#include <vector>

#include "cli/serial_line.h"
#include "codec/command_payload.h"
#include "codec/wired_receiver.h"
#include "session/dongle_exchange.h"

class StickLine {
 public:
  StickLine() = default;
  ~StickLine();
  StickLine(const StickLine&) = delete;
  StickLine& operator=(const StickLine&) = delete;

  // The stick's own commands (key, selection, the last deselection) go to `trace` too.
  void traceTo(FrameTrace& trace) { trace_ = &trace; }
  // Finds and opens the stick and gives it the dongle key when one is known (the stick
  // encrypts for the board; key: 32 hex digits or empty). False with `error` (the cause and
  // its remedy) otherwise.
  bool open(const std::string& key, int timeout_ms, std::string& error);
  // Has the stick relay to the board "mmmm-iiiiiiii-vv-tt" from now on; false with `error`
  // when the stick or the board does not answer. (A batch sends its own selections.)
  bool select(const std::string& board, int timeout_ms, std::string& error);
  bool write(const Bytes& frame);
  SerialLine::Wait wait(long long deadline_ms, std::vector<Bytes>& frames);

  const std::string& name() const { return name_; }
  // When the last bytes arrived (monotonic ms; 0 before any).
  long long lastByteMs() const { return last_byte_ms_; }

 private:
  // Sends one of the stick's own commands and waits for its answer: the first frame, or
  // nothing by the deadline.
  bool command(const CommandPayload& payload, int timeout_ms, Bytes& answer);

  FrameTrace* trace_ = nullptr;
  bool open_ = false;
  long long last_byte_ms_ = 0;
  std::string name_;
  WiredReceiver receiver_;
};
