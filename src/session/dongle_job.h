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

struct JobAction {
  // Step: a request answered ("meter slot 2 written"), for a progress line.
  enum class Kind { Send, Progress, Step, Field, Finished };
  Kind kind = Kind::Progress;
  Bytes frame;                     // Send; also Progress of a dry run
  std::vector<int> key_positions;  // frame positions of key bytes in clear
  std::string text;                // Progress, Step
  FieldResult field;               // Field
};
using JobActions = std::vector<JobAction>;

enum class JobOutcome { Running, Done, Failed, NoAnswer };

class DongleJob {
 public:
  explicit DongleJob(JobConfig config);

  // Starts with reading; a dongle record read just before (e.g. while waiting for this
  // dongle) saves asking again.
  JobActions start(long long now_ms, const Bytes* dongle_record = nullptr);
  JobActions frameReceived(const Bytes& frame, long long now_ms);
  JobActions tick(long long now_ms);
  // Ctrl-C: ends the job at once; the error says what was written and not verified.
  JobActions interrupt(long long now_ms);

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
  bool answers(const DongleReply& reply) const;
  void take(const DongleReply& reply);
  void readDongle(const Bytes& record);
  JobActions phaseDone(long long now_ms);
  JobActions plan(long long now_ms);
  JobActions verify();
  JobActions fail(JobOutcome outcome, const std::string& error);
  std::string requestName(const Request& r) const;
  std::string doneName(const Request& r) const;
  std::string commandKey() const { return encrypted_ && !config_.over_the_air ? key_ : std::string(); }

  JobConfig config_;
  Phase phase_ = Phase::Read;
  std::vector<Request> queue_;
  size_t next_ = 0;
  bool waiting_ = false;
  long long deadline_ms_ = 0;
  int tries_left_ = 0;
  Bytes sent_;
  std::vector<int> sent_key_positions_;

  bool encrypted_ = false;
  std::string key_;  // the key the dongle has now, as far as known
  Bytes dongle_read_, dongle_target_, dongle_after_;
  Bytes meters_read_[METER_SLOTS], meters_target_[METER_SLOTS], meters_after_[METER_SLOTS];
  bool dongle_written_ = false;
  bool meter_written_[METER_SLOTS] = {};
  SiteValues read_values_;
  std::vector<std::string> differed_;
  bool wrote_ = false;
  JobOutcome outcome_ = JobOutcome::Running;
  std::string error_;
};

// The frame as hex text, key bytes as "**" unless show_keys.
std::string frame_hex(const Bytes& frame, const std::vector<int>& key_positions, bool show_keys);
