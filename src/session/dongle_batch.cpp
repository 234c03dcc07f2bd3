/*
 * Drives a plan of dongles row by row as a clock-driven state machine: the caller feeds in
 * received frames, byte arrivals, ticks, Ctrl-C and port failures, and gets back BatchActions to
 * carry out (frames to send, text lines, records and row results). At most one of job_ (applying a
 * row) and reach_ (over the air, reaching the row's board) is active at a time. Each call is
 * routed to whichever is active; with neither, the batch polls the wire asking which dongle is
 * connected. done_ and failed_ hold each row's state, and rest_result_ makes endRow close the
 * whole batch after the current row ends. finish is the only place that sets finished_, after
 * which every entry point returns nothing.
 */
#include "session/dongle_batch.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ANSWER_SLACK_MS = 20;  // the dongle's own time to answer

BatchAction line(const std::string& text) {
  BatchAction a;
  a.text = text;
  return a;
}

// Formats milliseconds with one decimal, e.g. 1234 gives "1.2 s" and 300000 gives "300.0 s".
std::string seconds_text(long long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

BatchAction send_action(const Bytes& frame) {
  BatchAction a;
  a.kind = BatchAction::Kind::Send;
  a.frame = frame;
  return a;
}

}  // namespace

// Rows verified in an earlier run start as done, so every find for the first false skips them and
// the "[n/total]" counters already include them; failed_ starts all false.
DongleBatch::DongleBatch(BatchConfig config)
    : config_(std::move(config)), done_(config_.rows.size(), false), failed_(config_.rows.size(), false) {
  for (size_t i = 0; i < config_.rows.size(); ++i) done_[i] = config_.rows[i].verified_earlier;
}

// Over the air, rows are reached in plan order. On the wire it starts the wait timer and names the
// first row left, relying on the constructor's precondition that one exists, then sends the first
// question.
BatchActions DongleBatch::start(long long now_ms) {
  if (config_.job.over_the_air) return reachNext(now_ms);
  waiting_since_ms_ = now_ms;
  const PlanRow& first = config_.rows[static_cast<size_t>(std::find(done_.begin(), done_.end(), false) - done_.begin())];
  BatchActions actions = {
      line("waiting for dongle " + first.dongle() + " (row " + std::to_string(first.row) + ") or any other of the plan")};
  BatchActions asked = poll(now_ms);
  actions.insert(actions.end(), asked.begin(), asked.end());
  return actions;
}

// The single time the caller must next call tick; LLONG_MAX once finished. While idle on the wire
// it is the next question or the end of the wait, whichever comes first.
long long DongleBatch::deadline() const {
  if (finished_) return LLONG_MAX;
  if (job_) return job_->deadline();
  if (reach_) return reach_->deadline();
  return std::min(next_poll_ms_, waiting_since_ms_ + config_.wait_ms);
}

// Example: at 2400 baud the 84-byte exchange takes 84*11*1000/2400 = 385 ms, plus 20 gives 405,
// which beats the default 400 ms interval; at 9600 baud it is 96+20 = 116, so 400 ms applies.
BatchActions DongleBatch::poll(long long now_ms) {
  // Never ask again before the answer to this question has had time to arrive whole: answers
  // that pile up on a slow line would hold up the next dongle.
  constexpr size_t LONGEST_EXCHANGE = 15 + 69;  // question, and an encrypted answer
  next_poll_ms_ = now_ms + std::max<long long>(config_.poll_interval_ms,
                                               wire_ms(LONGEST_EXCHANGE, config_.job.baud) + ANSWER_SLACK_MS);
  // The question goes unencrypted; an encrypted dongle's reply is then classed by
  // read_dongle_reply as Encrypted or WrongKey.
  return {send_action(get_dongle_settings_frame(""))};
}

// Takes the first row not yet done, so rows are reached strictly in plan order, and restarts the
// row timer used for the row's elapsed time in endRow.
BatchActions DongleBatch::reachNext(long long now_ms) {
  // Called while a row is left.
  current_ = static_cast<size_t>(std::find(done_.begin(), done_.end(), false) - done_.begin());
  row_started_ms_ = now_ms;
  const PlanRow& row = config_.rows[current_];
  ReachConfig reach{row.board, row.dongle_id, row.serial, config_.job.baud, config_.job.reply_timeout_ms, config_.job.tries};
  reach_ = std::make_unique<BoardReach>(reach);
  BatchActions actions = {line("reaching dongle " + row.dongle() + " (row " + std::to_string(row.row) + ") through board " +
                               row.board)};
  BatchActions sent = fromReach(reach_->start(now_ms), now_ms);
  actions.insert(actions.end(), sent.begin(), sent.end());
  return actions;
}

// Wraps the reach's frames as Send actions. Once the reach has finished, ownership moves out of
// reach_ before startRow or endRow runs, so later calls route to the new job or to polling rather
// than to a finished reach. A failed reach ends the row with the reach's error and no job.
BatchActions DongleBatch::fromReach(const std::vector<Bytes>& frames, long long now_ms) {
  BatchActions actions;
  for (const Bytes& f : frames) actions.push_back(send_action(f));
  if (!reach_->finished()) return actions;
  const std::unique_ptr<BoardReach> reach = std::move(reach_);
  if (reach->reached()) {
    BatchActions started = startRow(current_, reach->dongleRecord(), now_ms);
    actions.insert(actions.end(), started.begin(), started.end());
    return actions;
  }
  RowResult r;
  r.row = config_.rows[current_].row;
  r.dongle = config_.rows[current_].dongle();
  r.result = reach->error();
  BatchActions ended = endRow(r, now_ms);
  actions.insert(actions.end(), ended.begin(), ended.end());
  return actions;
}

// Emits text only when the id differs from the last noted one, so a dongle left on the line is
// reported once rather than at every poll; "?" stands for dongles that cannot be identified.
void DongleBatch::note(BatchActions& actions, const std::string& id, const std::string& text) {
  if (id == last_noted_id_) return;
  last_noted_id_ = id;
  actions.push_back(line(text));
}

// Frames go to the active job or reach first; only while idle are they read here as answers to the
// "who is there" question.
BatchActions DongleBatch::frameReceived(const Bytes& frame, long long now_ms) {
  if (finished_) return {};
  if (job_) return fromJob(job_->frameReceived(frame, now_ms), now_ms);
  if (reach_) return fromReach(reach_->frameReceived(frame, now_ms), now_ms);
  const DongleReply reply = read_dongle_reply(frame, config_.job.key);
  BatchActions actions;
  if (reply.kind == DongleReply::Kind::Encrypted) {
    note(actions, "?", "a dongle answers encrypted: give its key with --key-file to tell who it is");
    return actions;
  }
  if (reply.kind == DongleReply::Kind::WrongKey) {
    note(actions, "?", "a dongle answers encrypted under another key than the key file's");
    return actions;
  }
  // A version reply counts only while a settings record is waiting for its serial number; other
  // version replies fall through to the next check and are ignored.
  if (reply.kind == DongleReply::Kind::DongleVersion && !asked_record_.empty()) return bySerial(reply, now_ms);
  if (reply.kind != DongleReply::Kind::DongleSettings) return actions;
  const std::string id = dongle_record_values(reply.record.data(), false).at("dongle.id");
  // The first row with this id decides: an open row starts its job with the settings record
  // already read, and a done one only tells the installer what to do next.
  for (size_t i = 0; i < config_.rows.size(); ++i) {
    if (config_.rows[i].dongle_id != id) continue;
    if (!done_[i]) return startRow(i, reply.record, now_ms);
    note(actions, id, afterRowText(i, "dongle " + config_.rows[i].dongle()));
    return actions;
  }
  // Serial lookup is tried only if some row names a serial, at the cost of one more exchange.
  if (std::any_of(config_.rows.begin(), config_.rows.end(), [](const PlanRow& r) { return !r.serial.empty(); })) {
    // The plan may name it by its serial number: ask for that, keeping what it answered.
    asked_record_ = reply.record;
    // Bit 0x04 of the first settings byte is read as the encryption option, so the version
    // question uses the configured key only when the dongle expects it.
    const bool encrypted = reply.record[0] & 0x04;
    actions.push_back(send_action(get_dongle_version_frame(encrypted ? config_.job.key : std::string())));
    return actions;
  }
  note(actions, id, "dongle " + id + " is not in the plan: connect a dongle of the plan");
  return actions;
}

// The pending settings record is taken and cleared first, so a later version reply without a new
// settings reply is ignored. Both records then go to startRow to be reported before the job
// starts.
BatchActions DongleBatch::bySerial(const DongleReply& version, long long now_ms) {
  const Bytes record = asked_record_;
  asked_record_.clear();
  const std::string serial = dongle_serial_number(version.record);
  const std::string id = dongle_record_values(record.data(), false).at("dongle.id");
  BatchActions actions;
  for (size_t i = 0; i < config_.rows.size(); ++i) {
    if (config_.rows[i].serial != serial) continue;
    if (!done_[i]) return startRow(i, record, now_ms, version.record);
    note(actions, id, afterRowText(i, "dongle " + id + " (serial " + serial + ")"));
    return actions;
  }
  note(actions, id, "dongle " + id + " (serial " + serial + ") is not in the plan: connect a dongle of the plan");
  return actions;
}

// Example: with 5 rows of which 3 are done, the text ends "connect the next dongle (2 left)".
std::string DongleBatch::afterRowText(size_t index, const std::string& who) const {
  const std::string next =
      "connect the next dongle (" + std::to_string(std::count(done_.begin(), done_.end(), false)) + " left)";
  if (failed_[index]) return who + " failed: set it aside for a later run and " + next;
  if (config_.rows[index].verified_earlier) return who + " was verified in an earlier run: " + next;
  return who + " is done: " + next;
}

// Clearing last_noted_id_ means that when this row ends, the same dongle still on the line is
// noted once again with afterRowText. The job always applies, with the row's wanted values, and
// gets the settings record so it does not read the dongle settings again.
BatchActions DongleBatch::startRow(size_t index, const Bytes& record, long long now_ms, const Bytes& version) {
  current_ = index;
  row_started_ms_ = now_ms;
  last_noted_id_.clear();
  JobConfig job = config_.job;
  job.apply = true;
  job.wanted = config_.rows[index].wanted;
  job_ = std::make_unique<DongleJob>(job);
  // The Record actions come before the job's own actions, settings first, then the version when
  // one was read for a serial match.
  BatchActions actions(1);
  actions[0].kind = BatchAction::Kind::Record;
  actions[0].record = {RecordStep::Kind::Read, -1, record};
  if (!version.empty()) {
    // The copy keeps Kind::Record; only its step is replaced.
    actions.push_back(actions[0]);
    actions[1].record = {RecordStep::Kind::VersionRead, -1, version};
  }
  BatchActions started = fromJob(job_->start(now_ms, &record), now_ms);
  actions.insert(actions.end(), started.begin(), started.end());
  return actions;
}

// Maps job actions to batch actions in order. A Finished action becomes the row's RowResult and
// goes through endRow, which may also start the next row or finish the batch in the same call.
BatchActions DongleBatch::fromJob(const JobActions& actions, long long now_ms) {
  BatchActions out;
  for (const JobAction& a : actions) {
    if (a.kind == JobAction::Kind::Send) {
      BatchAction b = send_action(a.frame);
      b.key_positions = a.key_positions;
      b.record = a.record;
      out.push_back(b);
    } else if (a.kind == JobAction::Kind::Progress) {
      out.push_back(line(a.text));
    } else if (a.kind == JobAction::Kind::Step) {
      // The row in progress is numbered one past the done rows, e.g. 2 of 5 done gives "[3/5]".
      const auto started = std::count(done_.begin(), done_.end(), true) + 1;
      out.push_back(line("[" + std::to_string(started) + "/" + std::to_string(done_.size()) + "] " +
                         config_.rows[current_].dongle() + ": " + a.text));
      out.back().record = a.record;
    } else if (a.kind == JobAction::Kind::Finished) {
      const PlanRow& row = config_.rows[current_];
      RowResult r;
      r.row = row.row;
      r.dongle = row.dongle();
      r.differed = job_->differed();
      r.written = job_->acknowledged();
      r.unacknowledged = job_->sentUnacknowledged();
      r.verified = job_->outcome() == JobOutcome::Done;
      r.result = r.verified ? "verified" : job_->error();
      BatchActions ended = endRow(r, now_ms);
      out.insert(out.end(), ended.begin(), ended.end());
    }
  }
  return out;
}

// Any result other than verified marks the row failed, which afterRowText later reports. The
// counter here already includes this row, e.g. "[3/5] row 12 dongle 4000000A: verified (2 field(s)
// written, 8.4 s)".
BatchActions DongleBatch::endRow(RowResult result, long long now_ms) {
  done_[current_] = true;
  failed_[current_] = !result.verified;
  job_.reset();
  BatchAction done;
  done.kind = BatchAction::Kind::RowDone;
  done.row = result;
  done.text = "[" + std::to_string(std::count(done_.begin(), done_.end(), true)) + "/" + std::to_string(done_.size()) +
              "] row " + std::to_string(result.row) + " dongle " + result.dongle + ": " + result.result + " (" +
              std::to_string(result.written.size()) + " field(s) written, " + seconds_text(now_ms - row_started_ms_) +
              ")";
  BatchActions actions = {done};
  bool all_done = true;
  for (bool d : done_) all_done = all_done && d;
  // A stop asked for during the row (interrupt, stop, lineFailed) takes effect here, and the rows
  // left get that result.
  if (all_done || !rest_result_.empty()) {
    BatchActions rest = finish(rest_result_);
    actions.insert(actions.end(), rest.begin(), rest.end());
    return actions;
  }
  if (config_.job.over_the_air) {
    BatchActions reaching = reachNext(now_ms);
    actions.insert(actions.end(), reaching.begin(), reaching.end());
    return actions;
  }
  // On the wire each new wait gets the full wait_ms again, counted from the end of this row.
  waiting_since_ms_ = now_ms;
  BatchActions asked = poll(now_ms);
  actions.insert(actions.end(), asked.begin(), asked.end());
  return actions;
}

BatchActions DongleBatch::tick(long long now_ms) {
  if (finished_) return {};
  if (job_) return fromJob(job_->tick(now_ms), now_ms);
  if (reach_) return fromReach(reach_->tick(now_ms), now_ms);
  // Only reachable while idle on the wire, because over the air either a reach or a job is always
  // active until finish.
  if (now_ms >= waiting_since_ms_ + config_.wait_ms) {
    BatchActions actions = {line("no further dongle of the plan answered within " + seconds_text(config_.wait_ms))};
    BatchActions rest = finish("not connected");
    actions.insert(actions.end(), rest.begin(), rest.end());
    return actions;
  }
  if (now_ms >= next_poll_ms_) return poll(now_ms);
  return {};
}

// Lets the active job or reach extend its reply deadline while a frame is still arriving.
void DongleBatch::bytesReceived(long long at_ms) {
  if (job_) job_->bytesReceived(at_ms);
  if (reach_) reach_->bytesReceived(at_ms);
}

// Without a job the batch ends at once. The first press with a job only sets rest_result_, so
// endRow finishes after this row. Later presses are passed to the job, whose first press waits for
// the frame in flight and whose next one stops at once.
BatchActions DongleBatch::interrupt(long long now_ms) {
  if (finished_) return {};
  const bool first = !interrupted_;
  interrupted_ = true;
  if (!job_) return finish("not done (interrupted)");
  if (!first) return fromJob(job_->interrupt(now_ms), now_ms);
  rest_result_ = "not done (interrupted)";
  return {line("stopping after dongle " + config_.rows[current_].dongle() + " (Ctrl-C again to stop sooner)")};
}

// While a job runs, the result is only stored and applied by endRow when the row ends.
BatchActions DongleBatch::stop(long long, const std::string& result) {
  if (finished_) return {};
  rest_result_ = result;
  return job_ ? BatchActions{} : finish(result);
}

// rest_result_ is set before the job fails, so the job's Finished action reaches endRow, which
// then ends the remaining rows with it.
BatchActions DongleBatch::lineFailed(long long now_ms, const std::string& why) {
  if (finished_) return {};
  rest_result_ = "not done (the port failed)";
  if (job_) return fromJob(job_->lineFailed(now_ms, why), now_ms);
  BatchActions actions = {line(why)};
  BatchActions rest = finish(rest_result_);
  actions.insert(actions.end(), rest.begin(), rest.end());
  return actions;
}

// Each row not yet done is reported with rest_result and marked done, so rows already reported, or
// verified earlier, are never reported twice. Finished is always the last action.
BatchActions DongleBatch::finish(const std::string& rest_result) {
  reach_.reset();
  BatchActions actions;
  for (size_t i = 0; i < config_.rows.size(); ++i) {
    if (done_[i]) continue;
    done_[i] = true;
    BatchAction a;
    a.kind = BatchAction::Kind::RowDone;
    a.row.row = config_.rows[i].row;
    a.row.dongle = config_.rows[i].dongle();
    a.row.result = rest_result;
    a.text = "row " + std::to_string(a.row.row) + " dongle " + a.row.dongle + ": " + rest_result;
    actions.push_back(a);
  }
  finished_ = true;
  BatchAction end;
  end.kind = BatchAction::Kind::Finished;
  actions.push_back(end);
  return actions;
}
