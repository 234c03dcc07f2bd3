/*
 * Drives the reach through the steps Select, Settings and, when only a serial number is wanted,
 * Version. Each expected reply moves it on, and a missing one is retried until its tries run out.
 * Every send keeps the frame for resending and sets a deadline; tick resends or fails once that
 * deadline has passed, and bytesReceived pushes it back while an answer is arriving. Reached and
 * Failed are final: frameReceived, tick and bytesReceived then do nothing.
 */
#include "session/board_reach.h"

#include <algorithm>

#include "codec/board_address.h"
#include "codec/command_codes.h"
#include "codec/stick_commands.h"
#include "session/site_fields.h"

BoardReach::BoardReach(ReachConfig config) : config_(std::move(config)) {}

std::vector<Bytes> BoardReach::start(long long now_ms) {
  uint8_t wire[kBoardAddressBytes];
  // A board entry that does not convert fails at once, sending nothing.
  if (!board_entry_to_wire(config_.board, wire)) return fail("\"" + config_.board + "\" is not a board address");
  step_ = Step::Select;
  sent_ = dongle_command_frame(CMD_STICK_SELECT, Bytes(wire, wire + kBoardAddressBytes), ENCRYPT_NONE, "");
  // tries counts sends, the first included, because send decrements it: tries 2 allows one resend.
  tries_left_ = config_.tries;
  return send(now_ms);
}

std::vector<Bytes> BoardReach::ask(Step step, long long now_ms) {
  step_ = step;
  // Plain: the stick encrypts for the board with the key it was given.
  sent_ = step == Step::Settings ? get_dongle_settings_frame("") : get_dongle_version_frame("");
  tries_left_ = config_.tries;
  return send(now_ms);
}

std::vector<Bytes> BoardReach::send(long long now_ms) {
  --tries_left_;
  sent_ms_ = now_ms;
  // The deadline allows for the frame's wire time at the configured baud plus the reply timeout.
  deadline_ms_ = now_ms + wire_ms(sent_.size(), config_.baud) + config_.reply_timeout_ms;
  return {sent_};
}

std::vector<Bytes> BoardReach::fail(const std::string& error) {
  step_ = Step::Failed;
  error_ = error;
  return {};
}

std::string BoardReach::outOfRange(const std::string& what) const {
  return "board " + config_.board + ": " + what + " (is it in radio range? move closer to it)";
}

std::vector<Bytes> BoardReach::frameReceived(const Bytes& frame, long long now_ms) {
  if (finished()) return {};
  const std::string stick_error = stick_error_text(frame);
  if (!stick_error.empty()) {
    // The stick has given up on this frame: ask again at once while tries are left.
    if (step_ != Step::Select && tries_left_ > 0) return send(now_ms);
    return fail(outOfRange(stick_error));
  }
  const DongleReply reply = read_dongle_reply(frame, "");
  // Any reply other than an acknowledgement leaves Select waiting until its deadline.
  if (step_ == Step::Select) return reply.kind == DongleReply::Kind::Ack ? ask(Step::Settings, now_ms) : std::vector<Bytes>{};
  if (step_ == Step::Settings && reply.kind == DongleReply::Kind::DongleSettings) {
    record_ = reply.record;
    const std::string id = dongle_record_values(record_.data(), false).at("dongle.id");
    if (!config_.dongle_id.empty() && id != config_.dongle_id)
      return fail("another dongle answered (" + id + ") through board " + config_.board);
    // With no identification number wanted, the serial number decides, so the version is asked for
    // next.
    if (config_.dongle_id.empty()) return ask(Step::Version, now_ms);
    step_ = Step::Reached;
    return {};
  }
  // Replies of any other kind are ignored in every step.
  if (step_ == Step::Version && reply.kind == DongleReply::Kind::DongleVersion) {
    const std::string serial = dongle_serial_number(reply.record);
    const std::string id = dongle_record_values(record_.data(), false).at("dongle.id");
    if (serial != config_.serial)
      return fail("another dongle answered (" + id + ", serial " + serial + ") through board " + config_.board);
    step_ = Step::Reached;
  }
  return {};
}

std::vector<Bytes> BoardReach::tick(long long now_ms) {
  if (finished() || now_ms < deadline_ms_) return {};
  if (tries_left_ > 0) return send(now_ms);
  // Out of tries, silence after the selection is blamed on the stick, and silence in the later
  // steps on the radio path.
  if (step_ == Step::Select) return fail("the USB radio stick did not answer the selection of board " + config_.board);
  return fail(outOfRange("no answer over the air"));
}

void BoardReach::bytesReceived(long long at_ms) {
  // Bytes at or before the send are not an answer to it.
  if (finished() || at_ms <= sent_ms_) return;
  // Within the time the longest frame takes: noise without end counts as silence.
  constexpr size_t LONGEST_FRAME = 261;
  // Each burst of bytes moves the deadline to one reply timeout past it, never earlier than it
  // already was and never past latest, which is the wire time of the sent frame and a longest
  // frame plus the timeout.
  const long long latest = sent_ms_ + wire_ms(sent_.size() + LONGEST_FRAME, config_.baud) + config_.reply_timeout_ms;
  deadline_ms_ = std::max(deadline_ms_, std::min(at_ms + config_.reply_timeout_ms, latest));
}
