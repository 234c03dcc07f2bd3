// A reception survey on the line, as a machine without I/O: it asks the dongle for its list
// of the last ten telegrams every interval and feeds each answer into a survey table; through
// the USB radio stick in service mode it also runs the stick's listening log, whose telegrams
// feed the same table and show whether the key list's keys fit.
//
// Feed it the frames received whole and the time; carry out the actions it returns.
#pragma once

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "codec/key_list.h"
#include "codec/radio_telegram.h"
#include "codec/survey_table.h"
#include "session/dongle_exchange.h"

struct SurveyConfig {
  std::string key;               // the dongle key (32 hex digits), to read encrypted answers
  bool listen = false;           // run the stick's listening log (service mode, over the air)
  bool cnv_hyd = false;          // the hydrometer layout of the realtime list
  long long interval_ms = 10000;
  long long duration_ms = 600000;
  int reply_timeout_ms = 2000;
  int silent_polls = 3;          // unanswered polls in a row after which the survey stops
  std::time_t wall_start = 0;    // the wall clock when start() is called, for the table's times
  std::vector<AddressBlock> slots;  // the dongle's meter slots, for the slot column
  KeyList keys;
  SurveyThresholds thresholds;
};

struct SurveyAction {
  enum class Kind { Send, Progress, Warning };
  Kind kind = Kind::Progress;
  Bytes frame;       // Send
  std::string text;  // Progress ("poll 7: 23 telegrams, 9 meters"), Warning
};
using SurveyActions = std::vector<SurveyAction>;

enum class SurveyOutcome { Running, Done, NoAnswer, Interrupted, Failed };

// The statistics request: REQ_UD2 to the dongle, never encrypted.
Bytes statistics_request_frame();

class SurveyRun {
 public:
  explicit SurveyRun(SurveyConfig config);

  SurveyActions start(long long now_ms);
  SurveyActions frameReceived(const Bytes& frame, long long now_ms);
  SurveyActions tick(long long now_ms);
  // Bytes of a reply on its way: its time runs from its last byte.
  void bytesReceived(long long at_ms);
  // Ctrl-C: the survey ends at once with the table it has.
  SurveyActions interrupt(long long now_ms);
  SurveyActions lineFailed(long long now_ms, const std::string& why);

  long long deadline() const;
  bool finished() const { return outcome_ != SurveyOutcome::Running; }
  SurveyOutcome outcome() const { return outcome_; }
  const std::string& error() const { return error_; }
  const SurveyTable& table() const { return table_; }

 private:
  SurveyActions poll(long long now_ms);
  SurveyActions pollAnswered(const Bytes& entries, long long now_ms);
  // `why` is the warning when the survey goes on.
  SurveyActions pollUnanswered(long long now_ms, const std::string& why);
  void logged(const RadioTelegram& telegram, int rssi, long long now_ms);
  SurveyActions finish(SurveyOutcome outcome, const std::string& error);
  std::time_t wallTime(long long now_ms) const;

  SurveyConfig config_;
  SurveyTable table_;
  long long start_ms_ = 0;
  long long next_poll_ms_ = 0;
  bool waiting_ = false;
  long long reply_deadline_ms_ = 0;
  int silent_in_row_ = 0;
  SurveyOutcome outcome_ = SurveyOutcome::Running;
  std::string error_;
};
