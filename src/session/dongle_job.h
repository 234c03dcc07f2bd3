// One settings session with a dongle on the line, as a machine without I/O: it reads the
// dongle settings and the four meter slots, and to apply a site it writes the records in
// which something differs, reads them back and verifies them field by field.
//
// Feed it the frames received whole (MBUS parser results) and the time; carry out the
// actions it returns: send a frame, print a progress line, report a field.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "session/dongle_exchange.h"
#include "session/site_fields.h"

struct JobConfig {
  bool apply = false;    // false: read only
  bool dry_run = false;  // apply: read, then show the frames that would be sent
  SiteValues wanted;     // apply: the fields to write, full names, normal form
  std::string key;       // the dongle key as 32 hex digits (empty: not known)
  bool show_keys = false;
  // Through the radio stick: commands go plain, the stick encrypts them for the board with
  // the key it was given.
  bool over_the_air = false;
  int baud = 2400;               // the line's speed, for the reply deadlines
  int reply_timeout_ms = 2000;   // silence allowed after a request has gone out
  int tries = 2;                 // sends of one request before the dongle counts as silent
};

enum class FieldStatus { Same, Verified, NotVerified, WouldWrite };

struct FieldResult {
  std::string name;
  FieldStatus status = FieldStatus::Same;
  std::string before, wanted, after;
};

// What a Send or Step did to a record, for the job's record (session/job_recorder.h).
struct RecordStep {
  enum class Kind { None, Read, VersionRead, WriteSent, Acknowledged };
  Kind kind = Kind::None;
  int slot = -1;  // meter slot 0..3, -1 for the dongle settings
  Bytes record;   // Read, VersionRead: as received; WriteSent: as sent
};

struct JobAction {
  // Step: a request answered ("meter slot 2 written"), for a progress line.
  enum class Kind { Send, Progress, Step, Field, Finished };
  Kind kind = Kind::Progress;
  Bytes frame;                     // Send; also Progress of a dry run
  std::vector<int> key_positions;  // frame positions of key bytes in clear
  std::string text;                // Progress, Step
  FieldResult field;               // Field
  RecordStep record;               // Send of a write, Step
};
using JobActions = std::vector<JobAction>;

enum class JobOutcome { Running, Done, Failed, NoAnswer, Interrupted };

class DongleJob {
 public:
  explicit DongleJob(JobConfig config);

  // Starts with reading; a dongle record read just before (e.g. while waiting for this
  // dongle) saves asking again.
  JobActions start(long long now_ms, const Bytes* dongle_record = nullptr);
  JobActions frameReceived(const Bytes& frame, long long now_ms);
  JobActions tick(long long now_ms);
  // Bytes arrived at `at_ms` without making a whole frame yet: a reply on its way is not
  // silence, so the time allowed for it runs from its last byte.
  void bytesReceived(long long at_ms);
  // Ctrl-C: the first stops the job once the frame in flight is answered (or its time is up),
  // a second at once; the error says what was acknowledged and what was only sent.
  JobActions interrupt(long long now_ms);
  // The line is gone (hung up, unplugged, not writable): ends the job; `why` leads the error.
  JobActions lineFailed(long long now_ms, const std::string& why);

  long long deadline() const { return waiting_ ? deadline_ms_ : LLONG_MAX; }
  bool finished() const { return outcome_ != JobOutcome::Running; }
  JobOutcome outcome() const { return outcome_; }
  const std::string& error() const { return error_; }
  // The settings as first read (show_keys decides how keys appear).
  const SiteValues& readValues() const { return read_values_; }
  // The fields that differed and were (or, in a dry run, would be) written.
  const std::vector<std::string>& differed() const { return differed_; }
  // True once a write went out: stopping now leaves a dongle that is not verified.
  bool wrote() const { return wrote_; }
  // The fields of the writes the dongle acknowledged, and of a write sent but not (yet) acknowledged.
  const std::vector<std::string>& acknowledged() const { return acknowledged_; }
  const std::vector<std::string>& sentUnacknowledged() const { return unacknowledged_; }
  std::string dongleId() const;

 private:
  enum class Op { GetDongle, GetMeter, SetDongle, SetMeter };
  struct Request {
    Op op;
    int slot;
  };
  enum class Phase { Read, Write, Verify };

  JobActions sendNext(long long now_ms);
  JobActions send(long long now_ms);
  JobActions askWhoIsThere(long long now_ms);
  bool answers(const DongleReply& reply) const;
  void take(const DongleReply& reply);
  void readDongle(const Bytes& record);
  JobActions phaseDone(long long now_ms);
  JobActions plan(long long now_ms);
  JobActions verify();
  JobActions fail(JobOutcome outcome, const std::string& error);
  JobActions stopInterrupted();
  std::string requestName(const Request& r) const;
  std::vector<std::string> requestFields(const Request& r) const;
  std::string writeState() const;
  std::string whileText() const;
  std::string doneName(const Request& r) const;
  std::string commandKey() const { return encrypted_ && !config_.over_the_air ? key_ : std::string(); }

  JobConfig config_;
  Phase phase_ = Phase::Read;
  std::vector<Request> queue_;
  size_t next_ = 0;
  bool waiting_ = false;
  long long deadline_ms_ = 0;
  int tries_left_ = 0;
  long long sent_ms_ = 0;
  Bytes sent_;
  std::vector<int> sent_key_positions_;
  std::string dongle_id_;  // whose replies are taken; empty until the dongle settings are read
  bool stopping_ = false;  // interrupted: stop once the frame in flight is answered
  // A write went unacknowledged: the dongle on the line is asked who it is before the write
  // goes again, since an acknowledgement (0xE5) does not name its sender.
  bool asking_who_ = false;

  bool encrypted_ = false;
  std::string key_;  // the key the dongle has now, as far as known
  Bytes dongle_read_, dongle_target_, dongle_after_;
  Bytes meters_read_[METER_SLOTS], meters_target_[METER_SLOTS], meters_after_[METER_SLOTS];
  bool dongle_written_ = false;
  bool meter_written_[METER_SLOTS] = {};
  SiteValues read_values_;
  std::vector<std::string> differed_;
  std::vector<std::string> dongle_fields_, meter_fields_[METER_SLOTS];  // what each write carries
  std::vector<std::string> acknowledged_, unacknowledged_;
  bool wrote_ = false;
  JobOutcome outcome_ = JobOutcome::Running;
  std::string error_;
};

// The frame as hex text, key bytes as "**" unless show_keys.
std::string frame_hex(const Bytes& frame, const std::vector<int>& key_positions, bool show_keys);
