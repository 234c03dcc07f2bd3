// The dongle polling the program as a meter on the wired bus (--poll-meter): it sends the
// frames a dongle sends to its meter and checks the answers against the fixed frames the
// program must give.
#pragma once

#include <string>

#include "bytes.h"
#include "frames.h"

class MeterPoll {
 public:
  // Starts a round; returns the first request.
  Bytes start();
  bool waiting() const { return step_ >= 0; }

  // An answer (frame) or the end of the wait (timed_out). Sets `verdict` to a log line for
  // the finished step and returns the next request, or nothing when the round is over.
  Bytes answer(const Frame* frame, std::string& verdict);

  static const Bytes& expected_telegram();

  // True when the last finished round got no answer at all (nobody has the port open).
  bool last_round_unanswered() const { return rounds_ > 0 && !answered_; }

 private:
  int step_ = -1;
  unsigned failures_ = 0;
  unsigned rounds_ = 0;
  bool answered_ = false;
};
