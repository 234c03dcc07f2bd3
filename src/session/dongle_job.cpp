/*
 * Applies wanted values to one dongle over the line, one request in flight at a time. Requests sit
 * in queue_ with next_ pointing at the current one, and a phase runs from Read (the dongle
 * settings and every meter slot) through Write (only the records that differ, meter slots before
 * the dongle) to Verify (reading back what was written). frameReceived and tick move the queue
 * forward, retry, or end the job through fail. After a dongle write, key_, encrypted_ and
 * dongle_id_ follow the new settings for every later frame. Each call returns JobActions that the
 * caller must act on in order, and the last one is Finished.
 */
#include "session/dongle_job.h"

#include <algorithm>
#include <cstdio>

#include "codec/key_text.h"

namespace {

JobAction progress(const std::string& text) {
  JobAction a;
  a.kind = JobAction::Kind::Progress;
  a.text = text;
  return a;
}

JobAction step(const std::string& text) {
  JobAction a = progress(text);
  a.kind = JobAction::Kind::Step;
  return a;
}

JobAction finished_action() {
  JobAction a;
  a.kind = JobAction::Kind::Finished;
  return a;
}

// Joins with ", " so that {"a", "b"} gives "a, b"; an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// A missing name gives an empty string rather than an error.
std::string value_of(const SiteValues& values, const std::string& name) {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

}  // namespace

// Upper-case hex bytes separated by spaces, e.g. "68 05 05 68 ..."; bytes at key_positions print
// as "**" unless show_keys is set.
std::string frame_hex(const Bytes& frame, const std::vector<int>& key_positions, bool show_keys) {
  std::string text;
  for (size_t i = 0; i < frame.size(); ++i) {
    char byte[4];
    const bool hide = !show_keys && std::find(key_positions.begin(), key_positions.end(), static_cast<int>(i)) !=
                                        key_positions.end();
    std::snprintf(byte, sizeof byte, hide ? "**" : "%02X", frame[i]);
    text += (i ? " " : "") + std::string(byte);
  }
  return text;
}

// key_ starts as the configured key and is replaced only after an acknowledged dongle write with a
// new key.
DongleJob::DongleJob(JobConfig config) : config_(std::move(config)), key_(config_.key) {}

std::string DongleJob::dongleId() const { return value_of(read_values_, "dongle.id"); }

// A record passed in, such as the one that identified the dongle, skips the GetDongle request; all
// METER_SLOTS slots are always read.
JobActions DongleJob::start(long long now_ms, const Bytes* dongle_record) {
  if (dongle_record) {
    readDongle(*dongle_record);
  } else {
    queue_.push_back({Op::GetDongle, 0});
  }
  for (int slot = 0; slot < METER_SLOTS; ++slot) queue_.push_back({Op::GetMeter, slot});
  return sendNext(now_ms);
}

std::string DongleJob::requestName(const Request& r) const {
  switch (r.op) {
    case Op::GetDongle: return "reading the dongle settings";
    case Op::GetMeter: return "reading meter slot " + std::to_string(r.slot + 1);
    case Op::SetDongle: return "writing the dongle settings";
    case Op::SetMeter: return "writing meter slot " + std::to_string(r.slot + 1);
  }
  return "";
}

// Example: reading slot index 1 during Verify gives "meter slot 2 read back".
std::string DongleJob::doneName(const Request& r) const {
  const std::string what = r.op == Op::GetDongle || r.op == Op::SetDongle ? std::string("dongle settings")
                                                                          : "meter slot " + std::to_string(r.slot + 1);
  if (r.op == Op::SetDongle || r.op == Op::SetMeter) return what + " written";
  return what + (phase_ == Phase::Verify ? " read back" : " read");
}

// An empty or used-up queue ends the phase. The frame is built once per request, with the current
// key and encryption, and the same bytes are resent on retries.
JobActions DongleJob::sendNext(long long now_ms) {
  if (next_ >= queue_.size()) return phaseDone(now_ms);
  const Request& r = queue_[next_];
  sent_key_positions_.clear();
  switch (r.op) {
    case Op::GetDongle: sent_ = get_dongle_settings_frame(commandKey()); break;
    case Op::GetMeter: sent_ = get_meter_settings_frame(r.slot, commandKey()); break;
    case Op::SetDongle: sent_ = set_dongle_settings_frame(dongle_target_, commandKey(), &sent_key_positions_); break;
    case Op::SetMeter:
      sent_ = set_meter_settings_frame(r.slot, meters_target_[r.slot], commandKey(), &sent_key_positions_);
      break;
  }
  // Each request gets config_.tries sends in all, counted down in send.
  tries_left_ = config_.tries;
  return send(now_ms);
}

std::vector<std::string> DongleJob::requestFields(const Request& r) const {
  switch (r.op) {
    case Op::SetDongle: return dongle_fields_;
    case Op::SetMeter: return meter_fields_[r.slot];
    default: return {};
  }
}

// The reply deadline covers the frame's own wire time plus the reply timeout. A write first moves
// its fields into unacknowledged_, so an interrupt or failure can report them as sent but not
// acknowledged.
JobActions DongleJob::send(long long now_ms) {
  --tries_left_;
  waiting_ = true;
  sent_ms_ = now_ms;
  deadline_ms_ = now_ms + wire_ms(sent_.size(), config_.baud) + config_.reply_timeout_ms;
  const Op op = queue_[next_].op;
  if (op == Op::SetDongle || op == Op::SetMeter) {
    wrote_ = true;
    unacknowledged_ = requestFields(queue_[next_]);
  }
  JobAction a;
  a.kind = JobAction::Kind::Send;
  a.frame = sent_;
  a.key_positions = sent_key_positions_;
  if (op == Op::SetDongle) a.record = {RecordStep::Kind::WriteSent, -1, dongle_target_};
  if (op == Op::SetMeter) a.record = {RecordStep::Kind::WriteSent, queue_[next_].slot, meters_target_[queue_[next_].slot]};
  return {a};
}

// Reads need the matching record, and for meters the same slot; a write counts as answered by any
// recognised reply, including an ACK.
bool DongleJob::answers(const DongleReply& reply) const {
  const Request& r = queue_[next_];
  switch (r.op) {
    case Op::GetDongle: return reply.kind == DongleReply::Kind::DongleSettings;
    case Op::GetMeter: return reply.kind == DongleReply::Kind::MeterSettings && reply.slot == r.slot;
    case Op::SetDongle:
    case Op::SetMeter: return reply.kind != DongleReply::Kind::Other;
  }
  return false;
}

// After a dongle write the dongle follows its new settings, so key_ and dongle_id_ are taken from
// the target record. A key of all 0x2A bytes leaves key_ unchanged. Any acknowledged write moves
// its fields into acknowledged_.
void DongleJob::take(const DongleReply& reply) {
  const bool verifying = phase_ == Phase::Verify;
  switch (queue_[next_].op) {
    case Op::GetDongle:
      if (verifying) {
        dongle_after_ = reply.record;
      } else {
        readDongle(reply.record);
      }
      break;
    case Op::GetMeter:
      (verifying ? meters_after_ : meters_read_)[reply.slot] = reply.record;
      if (!verifying) {
        SiteValues v = meter_record_values(reply.slot, reply.record.data(), config_.show_keys);
        read_values_.insert(v.begin(), v.end());
      }
      break;
    case Op::SetDongle: {
      // From now on the dongle follows its new settings.
      encrypted_ = dongle_target_[0] & 0x04;
      const uint8_t* key = dongle_target_.data() + DONGLE_RECORD_KEY;
      if (!std::all_of(key, key + KEY_SIZE, [](uint8_t b) { return b == 0x2A; })) key_ = key_hex_text(key);
      dongle_id_ = value_of(dongle_record_values(dongle_target_.data(), false), "dongle.id");
      break;
    }
    case Op::SetMeter:
      break;
  }
  acknowledged_.insert(acknowledged_.end(), unacknowledged_.begin(), unacknowledged_.end());
  unacknowledged_.clear();
}

// Reads bit 0x04 of the first byte as the encryption option; the record's values become the
// "before" values that verify reports.
void DongleJob::readDongle(const Bytes& record) {
  dongle_read_ = record;
  encrypted_ = record[0] & 0x04;
  SiteValues v = dongle_record_values(record.data(), config_.show_keys);
  read_values_.insert(v.begin(), v.end());
  dongle_id_ = value_of(v, "dongle.id");
}

// Frames are ignored unless a reply is awaited. A frame whose header names another dongle ends the
// job, so a swapped dongle never takes this one's answers.
JobActions DongleJob::frameReceived(const Bytes& frame, long long now_ms) {
  if (!waiting_) return {};
  const DongleReply reply = read_dongle_reply(frame, key_);
  // Another dongle on the line (the installer swapped them): its answers are not this one's.
  if (!reply.sender_id.empty() && !dongle_id_.empty() && reply.sender_id != dongle_id_)
    return fail(JobOutcome::Failed, "another dongle answered (" + reply.sender_id + ")" + whileText());
  if (reply.kind == DongleReply::Kind::Encrypted)
    return fail(JobOutcome::Failed, "the dongle answers encrypted: give its key with --key-file");
  if (reply.kind == DongleReply::Kind::WrongKey)
    return fail(JobOutcome::Failed, "the dongle's answer does not decrypt with the key given: check the key file");
  // While checking who is there, only a settings reply counts; having passed the sender check
  // above, it confirms the dongle, and the write is sent again.
  if (asking_who_) {
    if (reply.kind != DongleReply::Kind::DongleSettings) return {};
    asking_who_ = false;  // still the dongle in hand (another one ended the job above)
    return stopping_ ? stopInterrupted() : send(now_ms);
  }
  if (!answers(reply)) return {};
  waiting_ = false;
  take(reply);
  JobActions actions = {step(doneName(queue_[next_]))};
  const Request& r = queue_[next_];
  const bool write = r.op == Op::SetDongle || r.op == Op::SetMeter;
  // Dongle requests use slot -1; writes record no bytes, reads record what came back.
  actions.front().record = {write ? RecordStep::Kind::Acknowledged : RecordStep::Kind::Read,
                            r.op == Op::GetDongle || r.op == Op::SetDongle ? -1 : r.slot,
                            write ? Bytes() : reply.record};
  ++next_;
  // A pending interrupt takes effect only after the reply that was awaited.
  if (stopping_) {
    JobActions stopped = stopInterrupted();
    actions.insert(actions.end(), stopped.begin(), stopped.end());
    return actions;
  }
  JobActions next = sendNext(now_ms);
  actions.insert(actions.end(), next.begin(), next.end());
  return actions;
}

// Reads are simply resent. A write that times out is first followed by a settings question, and
// only that reply resends it, so a write that times out while the question is pending fails with
// "no answer".
JobActions DongleJob::tick(long long now_ms) {
  if (!waiting_ || now_ms < deadline_ms_) return {};
  if (stopping_) return stopInterrupted();
  const Op op = queue_[next_].op;
  const bool write = op == Op::SetDongle || op == Op::SetMeter;
  // The dongle may have been swapped meanwhile: another one would take the write as its own.
  if (tries_left_ > 0 && write && !asking_who_) return askWhoIsThere(now_ms);
  if (tries_left_ > 0 && !write) return send(now_ms);
  return fail(JobOutcome::NoAnswer, "no answer" + whileText());
}

// The question neither uses up a try nor replaces sent_, so the write can be resent unchanged.
JobActions DongleJob::askWhoIsThere(long long now_ms) {
  asking_who_ = true;
  JobAction a;
  a.kind = JobAction::Kind::Send;
  a.frame = get_dongle_settings_frame(commandKey());
  deadline_ms_ = now_ms + wire_ms(a.frame.size(), config_.baud) + config_.reply_timeout_ms;
  return {a};
}

// Each byte moves the deadline to at_ms plus the reply timeout, never earlier than before and
// never past the time the sent frame and a 261-byte reply take. Example: 20 bytes sent at 2400
// baud cap it at sent_ms_ + 1287 ms + the reply timeout.
void DongleJob::bytesReceived(long long at_ms) {
  if (!waiting_ || at_ms <= sent_ms_) return;
  // Still within the time the longest frame takes: noise without end counts as silence.
  constexpr size_t LONGEST_FRAME = 261;
  const long long latest = sent_ms_ + wire_ms(sent_.size() + LONGEST_FRAME, config_.baud) + config_.reply_timeout_ms;
  deadline_ms_ = std::max(deadline_ms_, std::min(at_ms + config_.reply_timeout_ms, latest));
}

// The first press while a reply is awaited only sets stopping_; otherwise, or on a second press,
// the job stops at once.
JobActions DongleJob::interrupt(long long) {
  if (finished()) return {};
  if (waiting_ && !stopping_) {
    stopping_ = true;
    return {progress("stopping once the dongle has answered (Ctrl-C again to stop now)")};
  }
  return stopInterrupted();
}

JobActions DongleJob::lineFailed(long long, const std::string& why) {
  if (finished()) return {};
  return fail(JobOutcome::Failed, why + whileText());
}

JobActions DongleJob::stopInterrupted() {
  return fail(JobOutcome::Interrupted,
              wrote_ ? "interrupted (" + writeState() + ")" : "interrupted before anything was written");
}

// Example: "written: a, b; sent, not acknowledged: c; not verified".
std::string DongleJob::writeState() const {
  std::string text;
  if (!acknowledged_.empty()) text = "written: " + joined(acknowledged_);
  if (!unacknowledged_.empty()) text += (text.empty() ? "" : "; ") + std::string("sent, not acknowledged: ") + joined(unacknowledged_);
  return text + "; not verified";
}

// " while writing meter slot 2 (written: ...; not verified)": where the job stood.
std::string DongleJob::whileText() const {
  std::string text = next_ < queue_.size() ? " while " + requestName(queue_[next_]) : "";
  if (wrote_) text += " (" + writeState() + ")";
  return text;
}

// Clearing waiting_ makes later frames and ticks do nothing.
JobActions DongleJob::fail(JobOutcome outcome, const std::string& error) {
  waiting_ = false;
  outcome_ = outcome;
  error_ = error;
  return {finished_action()};
}

// Each phase clears the queue and builds the next one. Without apply the job ends after reading.
// Verify reads back only the records that were written, and a job with nothing to write goes
// straight to verify.
JobActions DongleJob::phaseDone(long long now_ms) {
  queue_.clear();
  next_ = 0;
  if (phase_ == Phase::Read) {
    if (!config_.apply) {
      outcome_ = JobOutcome::Done;
      return {finished_action()};
    }
    return plan(now_ms);
  }
  if (phase_ == Phase::Write) {
    phase_ = Phase::Verify;
    if (dongle_written_) queue_.push_back({Op::GetDongle, 0});
    for (int slot = 0; slot < METER_SLOTS; ++slot)
      if (meter_written_[slot]) queue_.push_back({Op::GetMeter, slot});
    return sendNext(now_ms);
  }
  return verify();
}

// Any error from a meter slot or the dongle target record fails the job before anything is sent. A
// dry run sends nothing: it prints each write it would send, then verify marks the differing
// fields WouldWrite, and with nothing read back it ends as Done.
JobActions DongleJob::plan(long long now_ms) {
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    TargetRecord t = meter_target_record(slot, meters_read_[slot].data(), config_.wanted);
    if (!t.error.empty()) return fail(JobOutcome::Failed, meter_prefix(slot) + " " + t.error);
    meters_target_[slot] = t.record;
    auto names = meter_differences(slot, meters_read_[slot].data(), t.record.data());
    meter_written_[slot] = !names.empty();
    meter_fields_[slot] = names;
    differed_.insert(differed_.end(), names.begin(), names.end());
  }
  TargetRecord t = dongle_target_record(dongle_read_.data(), config_.wanted);
  if (!t.error.empty()) return fail(JobOutcome::Failed, "dongle: " + t.error);
  dongle_target_ = t.record;
  auto names = dongle_differences(dongle_read_.data(), t.record.data());
  dongle_written_ = !names.empty();
  dongle_fields_ = names;
  differed_.insert(differed_.end(), names.begin(), names.end());

  // Meter slots first: a new dongle key or encryption option applies to what follows it.
  for (int slot = 0; slot < METER_SLOTS; ++slot)
    if (meter_written_[slot]) queue_.push_back({Op::SetMeter, slot});
  if (dongle_written_) queue_.push_back({Op::SetDongle, 0});
  phase_ = Phase::Write;
  if (!config_.dry_run) return sendNext(now_ms);

  JobActions actions;
  for (const Request& r : queue_) {
    std::vector<int> keys;
    JobAction a = progress("would send (" + requestName(r) + "): ");
    a.frame = r.op == Op::SetDongle ? set_dongle_settings_frame(dongle_target_, commandKey(), &keys)
                                    : set_meter_settings_frame(r.slot, meters_target_[r.slot], commandKey(), &keys);
    a.key_positions = keys;
    a.text += frame_hex(a.frame, keys, config_.show_keys);
    actions.push_back(a);
  }
  JobActions fields = verify();
  actions.insert(actions.end(), fields.begin(), fields.end());
  return actions;
}

// Reports every wanted field plus every differing field not asked for. A masked key in the wanted
// values shows the old value instead. Only records read back are compared, and the job is Done
// only if no field still differs.
JobActions DongleJob::verify() {
  JobActions actions;
  std::vector<std::string> names;
  for (const auto& [name, value] : config_.wanted) names.push_back(name);
  for (const std::string& n : differed_)
    if (!config_.wanted.count(n)) names.push_back(n);

  SiteValues wanted_values = dongle_record_values(dongle_target_.data(), config_.show_keys);
  SiteValues after_values = read_values_;
  std::vector<std::string> remaining;
  if (!dongle_after_.empty()) {
    SiteValues v = dongle_record_values(dongle_after_.data(), config_.show_keys);
    for (auto& [k, val] : v) after_values[k] = val;
    remaining = dongle_differences(dongle_after_.data(), dongle_target_.data());
  }
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    SiteValues w = meter_record_values(slot, meters_target_[slot].data(), config_.show_keys);
    wanted_values.insert(w.begin(), w.end());
    if (meters_after_[slot].empty()) continue;
    SiteValues v = meter_record_values(slot, meters_after_[slot].data(), config_.show_keys);
    for (auto& [k, val] : v) after_values[k] = val;
    auto left = meter_differences(slot, meters_after_[slot].data(), meters_target_[slot].data());
    remaining.insert(remaining.end(), left.begin(), left.end());
  }
  for (const std::string& n : names) {
    JobAction a;
    a.kind = JobAction::Kind::Field;
    a.field.name = n;
    a.field.before = value_of(read_values_, n);
    a.field.wanted = key_value_is_masked(value_of(config_.wanted, n)) ? a.field.before : value_of(wanted_values, n);
    a.field.after = value_of(after_values, n);
    const bool differed = std::find(differed_.begin(), differed_.end(), n) != differed_.end();
    const bool left = std::find(remaining.begin(), remaining.end(), n) != remaining.end();
    // Unchanged fields are Same; in a dry run differing fields are WouldWrite; otherwise a field
    // still differing after read-back is NotVerified.
    a.field.status = !differed ? FieldStatus::Same
                     : config_.dry_run ? FieldStatus::WouldWrite
                     : left            ? FieldStatus::NotVerified
                                       : FieldStatus::Verified;
    actions.push_back(a);
  }
  if (remaining.empty()) {
    outcome_ = JobOutcome::Done;
  } else {
    outcome_ = JobOutcome::Failed;
    error_ = "read back differs: " + joined(remaining);
  }
  actions.push_back(finished_action());
  return actions;
}
