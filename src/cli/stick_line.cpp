/*
 * Drives the USB radio stick as a line with the same write, wait, name and lastByteMs shape as
 * SerialLine, so run_on_line can use either link. open finds and opens the stick and, when a key
 * is given, hands it over with one command; select then points the stick at one board. Both go
 * through command, which writes one framed payload and takes the first frame received as its
 * answer. wait has no descriptor to block on, so it polls the stick's receive queue and naps
 * briefly between polls until frames, the deadline or an interrupt. The destructor deselects the
 * board before closing.
 */
#include "cli/stick_line.h"


#include <algorithm>

#include "platform/settings.h"
#include "platform/interrupts.h"
#include "cli/line_frames.h"
#include "platform/stick_connection.h"
#include "codec/command_codes.h"
#include "codec/key_text.h"
#include "codec/frame_bytes.h"
#include "codec/board_address.h"
#include "codec/stick_commands.h"

namespace {

// The stick has no descriptor to wait on: it is asked this often for what it received.
constexpr int STICK_POLL_MS = 2;

// Every stick command goes out as a long frame to DONGLE_ADDRESS with CONTROL_SND_UD, carrying the
// payload bytes.
Bytes stick_frame(const CommandPayload& payload) { return long_frame_bytes(DONGLE_ADDRESS, CONTROL_SND_UD, payload.bytes); }

std::string stick_problem_sentence() {
  const StickProblemText text = stick_problem_text(stick_report.problem, stick_report.serial, settings::stick_serial_prefix());
  std::string sentence = text.headline + " " + text.remedy;
  // The window's remedies speak of its WIRELESS button; here the command is run again.
  const std::string choose = "choose WIRELESS again";
  // Replaces every occurrence, searching from the front each time. This ends because the
  // replacement text does not contain the searched one.
  for (size_t at; (at = sentence.find(choose)) != std::string::npos;) sentence.replace(at, choose.size(), "run kelvaro-cli again");
  return sentence;
}

}  // namespace

// Runs only after a successful open, so a stick that was never opened is neither written to nor
// closed.
StickLine::~StickLine() {
  if (!open_) return;
  // Leave no board selected in the stick, as the window does when it lets the stick go.
  const uint8_t none[kBoardAddressBytes] = {};
  const Bytes deselect = stick_frame(stick_select_payload(none));
  // The deselection is traced with no key positions and written without waiting for an answer.
  if (trace_) trace_->sent(deselect, {});
  write(deselect);
  close_Dongle();
}

bool StickLine::open(const std::string& key, int timeout_ms, std::string& error) {
  if (!find_Dongle() || !open_Dongle()) {
    error = "the USB radio stick cannot be used: " + stick_problem_sentence();
    return false;
  }
  open_ = true;
  name_ = std::string("the USB radio stick ") + dongleSerialString;
  receiver_.reset();
  // With no key, the stick is opened but given none. Otherwise the key text becomes kStickKeyBytes
  // bytes, sent in one command whose answer only has to arrive.
  if (key.empty()) return true;
  uint8_t key_bytes[kStickKeyBytes];
  key_bytes_of_text(key, key_bytes);
  Bytes answer;
  if (!command(stick_set_key_payload(key_bytes), timeout_ms, answer)) {
    error = name_ + " did not take the key";
    return false;
  }
  return true;
}

bool StickLine::select(const std::string& board, int timeout_ms, std::string& error) {
  uint8_t wire[kBoardAddressBytes];
  if (!board_entry_to_wire(board, wire)) {
    error = "the board \"" + board + "\" is not a board address";
    return false;
  }
  Bytes answer;
  if (!command(stick_select_payload(wire), timeout_ms, answer)) {
    error = name_ + " did not answer the selection of board " + board;
    return false;
  }
  // A frame that came back still counts as a refusal when stick_error_text finds an error in it.
  const std::string refused = stick_error_text(answer);
  if (!refused.empty()) {
    error = "board " + board + ": " + refused + " (is it in radio range? move closer to it)";
    return false;
  }
  // The board is appended to the name, so later messages about the line name both the stick and
  // the board.
  name_ += " (board " + board + ")";
  return true;
}

bool StickLine::command(const CommandPayload& payload, int timeout_ms, Bytes& answer) {
  const Bytes frame = stick_frame(payload);
  if (trace_) {
    std::vector<int> key_positions;
    // Key indexes count within the payload; adding FRAME_HEAD_SIZE turns them into positions in
    // the framed bytes the trace shows.
    for (int i : payload.key_indexes) key_positions.push_back(i + FRAME_HEAD_SIZE);
    trace_->sent(frame, key_positions);
  }
  std::vector<Bytes> frames;
  if (!write(frame) || wait(monotonic_ms() + timeout_ms, frames) != SerialLine::Wait::Frames) return false;
  // Only the first frame is the answer; any others received in the same wait are dropped.
  answer = frames.front();
  if (trace_) trace_->received(answer);
  return true;
}

bool StickLine::write(const Bytes& frame) {
  receiver_.requestWritten();
  DWORD written = 0;
  // Success needs FT_OK and every byte written; a short write counts as a failure.
  return FT_Write(config_handle, frame.data(), static_cast<DWORD>(frame.size()), &written) == FT_OK &&
         written == frame.size();
}

SerialLine::Wait StickLine::wait(long long deadline_ms, std::vector<Bytes>& frames) {
  for (;;) {
    DWORD queued = 0, tx_queued = 0, events = 0;
    // A failed status query ends the wait as Failed, which run_on_line turns into the end of the
    // machine.
    if (FT_GetStatus(config_handle, &queued, &tx_queued, &events) != FT_OK) return SerialLine::Wait::Failed;
    if (queued > 0) {
      // At most 512 bytes are read at a time; with more queued, the loop reads again at once
      // without napping.
      uint8_t block[512];
      DWORD n = 0;
      if (FT_Read(config_handle, block, std::min<DWORD>(queued, sizeof block), &n) != FT_OK) return SerialLine::Wait::Failed;
      if (n > 0) last_byte_ms_ = monotonic_ms();
      take_frames(receiver_.bytesArrived(block, n, true, monotonic_ms()), frames);
      if (!frames.empty()) return SerialLine::Wait::Frames;
      continue;
    }
    const long long left = deadline_ms - monotonic_ms();
    if (left <= 0) return SerialLine::Wait::Deadline;
    // The nap is the shorter of the time left and STICK_POLL_MS, so with 1 ms left it naps 1 ms
    // and the deadline is not overshot. Passing -1 waits on no port, only on time or an interrupt.
    const int nap = static_cast<int>(std::min<long long>(left, STICK_POLL_MS));
    if (wait_port_or_interrupt(-1, nap) == PortWait::Interrupted) {
      return SerialLine::Wait::Interrupted;
    }
  }
}
