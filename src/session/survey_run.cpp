/*
 * Runs a timed survey of the dongle's telegram statistics as a state machine that the caller
 * drives with times and events. start fixes the start time, sends the log-start command when
 * listening, and makes the first poll. Each poll sends the statistics request, opens a reply wait
 * and schedules the next poll. The caller waits until deadline() and calls tick, and passes frames
 * to frameReceived and byte arrivals to bytesReceived. Answers feed the table, refusals and
 * silences count towards giving up, and finish records the outcome and, when listening, stops the
 * stick's logging.
 */
#include "session/survey_run.h"

#include <algorithm>

#include "codec/command_codes.h"
#include "codec/frame_bytes.h"
#include "codec/radio_telegram.h"
#include "codec/stick_commands.h"

// A short REQ_UD2 frame to the dongle address asks for its statistics record.
Bytes statistics_request_frame() { return short_frame_bytes(DONGLE_ADDRESS, CONTROL_REQ_UD2); }

namespace {

SurveyAction send(Bytes frame) {
  SurveyAction action;
  action.kind = SurveyAction::Kind::Send;
  action.frame = std::move(frame);
  return action;
}

SurveyAction say(SurveyAction::Kind kind, std::string text) {
  SurveyAction action;
  action.kind = kind;
  action.text = std::move(text);
  return action;
}

// Stick commands travel as the data of a SND_UD long frame to the dongle address.
Bytes stick_command_frame(const CommandPayload& payload) {
  return long_frame_bytes(DONGLE_ADDRESS, CONTROL_SND_UD, payload.bytes);
}

}  // namespace

SurveyRun::SurveyRun(SurveyConfig config) : config_(std::move(config)) {
  table_.set_thresholds(config_.thresholds);
  table_.set_slots(config_.slots);
  table_.set_key_list(config_.keys);
}

std::time_t SurveyRun::wallTime(long long now_ms) const {
  // Adds the whole seconds since start to the wall clock: a run started at 10000 ms stamps a frame
  // at 72500 ms as wall_start plus 62 s.
  return config_.wall_start + static_cast<std::time_t>((now_ms - start_ms_) / 1000);
}

SurveyActions SurveyRun::start(long long now_ms) {
  start_ms_ = now_ms;
  SurveyActions actions;
  if (config_.listen) actions.push_back(send(stick_command_frame(stick_log_start_payload())));
  for (SurveyAction& a : poll(now_ms)) actions.push_back(std::move(a));
  return actions;
}

SurveyActions SurveyRun::poll(long long now_ms) {
  waiting_ = true;
  reply_deadline_ms_ = now_ms + config_.reply_timeout_ms;
  // The next poll is timed from this request, not from its answer, so polls keep their interval.
  next_poll_ms_ = now_ms + config_.interval_ms;
  return {send(statistics_request_frame())};
}

long long SurveyRun::deadline() const {
  if (finished()) return LLONG_MAX;
  const long long end = start_ms_ + config_.duration_ms;
  // While a reply is awaited the run's end is not considered, so the last poll may run past
  // duration_ms by the reply wait.
  return waiting_ ? reply_deadline_ms_ : std::min(next_poll_ms_, end);
}

void SurveyRun::bytesReceived(long long at_ms) {
  // Arriving bytes only push the deadline out: with a timeout of 2000 and a deadline of 5000, a
  // byte at 4500 gives 6500.
  if (waiting_) reply_deadline_ms_ = std::max(reply_deadline_ms_, at_ms + config_.reply_timeout_ms);
}

SurveyActions SurveyRun::frameReceived(const Bytes& frame, long long now_ms) {
  if (finished()) return {};
  // When listening, logged radio telegrams share the line with replies; single-byte frames are
  // never tried as telegrams.
  if (config_.listen && frame.size() > 1) {
    RadioTelegram telegram;
    int rssi = 0;
    if (parse_logged_telegram(frame.data(), frame.size(), telegram, rssi)) {
      logged(telegram, rssi, now_ms);
      return {};
    }
  }
  const DongleReply reply = read_dongle_reply(frame, config_.key);
  switch (reply.kind) {
    case DongleReply::Kind::Statistics:
      // A statistics record that arrives outside a poll's wait is ignored.
      if (waiting_) return pollAnswered(reply.record, now_ms);
      return {};
    case DongleReply::Kind::Encrypted:
      return finish(SurveyOutcome::Failed,
                    "the dongle answers encrypted: give its key with --key-file to read its list of telegrams");
    case DongleReply::Kind::WrongKey:
      return finish(SurveyOutcome::Failed, "the dongle's answer does not decrypt with the key of --key-file");
    default:
      break;
  }
  // Through the stick: the radio hop to the board failed (an error reply instead of the list).
  const std::string refused = stick_error_text(frame);
  // An error reply counts as an unanswered poll only while one is awaited.
  if (waiting_ && !refused.empty()) return pollUnanswered(now_ms, refused);
  return {};
}

void SurveyRun::logged(const RadioTelegram& telegram, int rssi, long long now_ms) {
  table_.feed_telegram({telegram.address, telegram.c_field, rssi}, wallTime(now_ms));
  const KeyListEntry* entry = config_.keys.find(telegram.address.manufacturer, telegram.address.id);
  if (!entry) return;
  std::string problem;
  const KeyFit fit = mode5_key_fits(telegram, entry->key, problem);
  // Only a clear fit or misfit is recorded; any other result leaves the table as it was.
  if (fit == KeyFit::Fits || fit == KeyFit::DoesNotFit) table_.record_key_fit(telegram.address, fit == KeyFit::Fits);
}

SurveyActions SurveyRun::pollAnswered(const Bytes& entries, long long now_ms) {
  waiting_ = false;
  silent_in_row_ = 0;
  const SurveyPollResult result = table_.feed_poll(entries.data(), config_.cnv_hyd, wallTime(now_ms));
  const std::string poll = "poll " + std::to_string(table_.polls());
  // Reads, for example, "poll 3: 120 telegrams, 7 meters".
  SurveyActions actions = {say(SurveyAction::Kind::Progress, poll + ": " + std::to_string(table_.telegrams()) +
                                                                 " telegrams, " + std::to_string(table_.rows().size()) +
                                                                 " meters")};
  if (result.missed) actions.push_back(say(SurveyAction::Kind::Warning, poll + ": " + SURVEY_MISSED_WARNING));
  // tick then ends the run if its time is up, or polls at once if the next poll is already due.
  for (SurveyAction& a : tick(now_ms)) actions.push_back(std::move(a));
  return actions;
}

SurveyActions SurveyRun::pollUnanswered(long long now_ms, const std::string& why) {
  waiting_ = false;
  ++silent_in_row_;
  // An answer resets the count, so only consecutive silences end the survey: with silent_polls 3,
  // the third in a row finishes it.
  if (silent_in_row_ >= config_.silent_polls)
    return finish(SurveyOutcome::NoAnswer, "the dongle does not answer the request for its list of telegrams (" +
                                               std::to_string(silent_in_row_) + " request(s) unanswered)");
  SurveyActions actions = {say(SurveyAction::Kind::Warning, why)};
  for (SurveyAction& a : tick(now_ms)) actions.push_back(std::move(a));
  return actions;
}

SurveyActions SurveyRun::tick(long long now_ms) {
  if (finished()) return {};
  if (waiting_)
    return now_ms >= reply_deadline_ms_ ? pollUnanswered(now_ms, "no answer to the request for the list of telegrams")
                                        : SurveyActions{};
  if (now_ms >= start_ms_ + config_.duration_ms) return finish(SurveyOutcome::Done, "");
  if (now_ms >= next_poll_ms_) return poll(now_ms);
  return {};
}

SurveyActions SurveyRun::interrupt(long long) { return finish(SurveyOutcome::Interrupted, "interrupted"); }

SurveyActions SurveyRun::lineFailed(long long, const std::string& why) { return finish(SurveyOutcome::Failed, why); }

SurveyActions SurveyRun::finish(SurveyOutcome outcome, const std::string& error) {
  outcome_ = outcome;
  error_ = error;
  waiting_ = false;
  // When listening, the stick is sent the log-stop command that pairs with the log-start sent by
  // start.
  if (config_.listen) return {send(stick_command_frame(stick_log_stop_payload()))};
  return {};
}
