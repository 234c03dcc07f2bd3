// Reaching one dongle over the air, as a machine without I/O: the USB radio stick selects the
// dongle's board, the board is asked for its dongle settings, and the dongle that answers must
// be the one wanted (by its identification number, or by its serial number, asked for then).
// A board out of range, a stick that does not answer and another dongle end it with a reason.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "session/dongle_exchange.h"

struct ReachConfig {
  std::string board;      // "mmmm-iiiiiiii-vv-tt", lower case
  std::string dongle_id;  // the dongle wanted, 8 lower-case hex digits; or empty and
  std::string serial;     // its serial number
  int baud = 2400;
  int reply_timeout_ms = 2000;
  int tries = 2;  // sends of one question before the board counts as out of reach
};

class BoardReach {
 public:
  explicit BoardReach(ReachConfig config);

  // Each returns the frames to send.
  std::vector<Bytes> start(long long now_ms);
  std::vector<Bytes> frameReceived(const Bytes& frame, long long now_ms);
  std::vector<Bytes> tick(long long now_ms);
  // Bytes arrived at `at_ms`: an answer on its way is not silence.
  void bytesReceived(long long at_ms);

  long long deadline() const { return finished() ? LLONG_MAX : deadline_ms_; }
  bool finished() const { return step_ == Step::Reached || step_ == Step::Failed; }
  bool reached() const { return step_ == Step::Reached; }
  // Reached: the dongle's settings as it answered them.
  const Bytes& dongleRecord() const { return record_; }
  // Failed: why.
  const std::string& error() const { return error_; }

 private:
  enum class Step { Select, Settings, Version, Reached, Failed };

  // The dongle settings or the version, asked of the board selected.
  std::vector<Bytes> ask(Step step, long long now_ms);
  std::vector<Bytes> send(long long now_ms);
  std::vector<Bytes> fail(const std::string& error);
  std::string outOfRange(const std::string& what) const;

  ReachConfig config_;
  Step step_ = Step::Select;
  Bytes sent_;
  int tries_left_ = 0;
  long long sent_ms_ = 0;
  long long deadline_ms_ = LLONG_MAX;
  Bytes record_;
  std::string error_;
};
