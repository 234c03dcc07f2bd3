// A batch of dongles, as a machine without I/O. On the wire the installer connects them one
// after the other: it asks who is on the line until a dongle of the plan answers, applies that
// dongle's row (DongleJob), reports the row and waits for the next one. Over the air it reaches
// the rows in their order, each through its board (BoardReach), and applies each row the same way.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "session/board_reach.h"
#include "session/dongle_job.h"

struct PlanRow {
  int row = 0;            // line number in the plan file
  std::string dongle_id;  // 8 lower-case hex digits; empty when the row names a serial number
  SiteValues wanted;
  std::string serial{};  // the dongle's serial number (8 characters), or empty; {row, id, wanted} leaves it so
  std::string board{};   // over the air: the board that relays to the dongle ("mmmm-iiiiiiii-vv-tt")
  std::string dongle_text{};  // the identification number as the plan wrote it ("4000000A"), or empty
  bool verified_earlier = false;  // done by an earlier run (resumed): not done again, not reported

  // How the row names its dongle, as its plan wrote it: "4000000A" or "serial S0000001".
  std::string dongle() const {
    if (!serial.empty()) return "serial " + serial;
    return dongle_text.empty() ? dongle_id : dongle_text;
  }
};

struct RowResult {
  int row = 0;
  std::string dongle;
  bool verified = false;
  std::string result;  // "verified", "failed: ...", "no answer: ...", "not connected", ...
  std::vector<std::string> differed;
  std::vector<std::string> written;         // acknowledged by the dongle
  std::vector<std::string> unacknowledged;  // sent, with no acknowledgement
};

struct BatchConfig {
  std::vector<PlanRow> rows;
  JobConfig job;                  // key, speed and timing for every dongle; wanted comes from the row;
                                  // over_the_air: through the USB radio stick, row after row
  int poll_interval_ms = 400;     // between the questions who is on the line (at least
                                  // the time the line needs for a question and its answer)
  long long wait_ms = 300000;     // for the next dongle, before the rows left count as not connected
};

struct BatchAction {
  // Record: a record read before the row's job (the dongle settings that named it, its version).
  enum class Kind { Send, Progress, RowDone, Finished, Record };
  Kind kind = Kind::Progress;
  Bytes frame;
  std::vector<int> key_positions;
  std::string text;
  RowResult row;
  RecordStep record;  // Send of a write, the Progress line of a step, Record
};
using BatchActions = std::vector<BatchAction>;

class DongleBatch {
 public:
  // Needs a row that is not verified_earlier.
  explicit DongleBatch(BatchConfig config);

  BatchActions start(long long now_ms);
  BatchActions frameReceived(const Bytes& frame, long long now_ms);
  BatchActions tick(long long now_ms);
  void bytesReceived(long long at_ms);
  // Ctrl-C: the first stops after the dongle being applied, the second once the frame in
  // flight is answered, a third at once (that row is reported with what was written).
  BatchActions interrupt(long long now_ms);
  // The line is gone: the dongle being applied ends with `why`, the rows left are not done.
  BatchActions lineFailed(long long now_ms, const std::string& why);
  // Ends the batch after the dongle being applied (at once when none is); the rows left get `result`.
  BatchActions stop(long long now_ms, const std::string& result);

  long long deadline() const;
  bool finished() const { return finished_; }
  bool interrupted() const { return interrupted_; }

 private:
  BatchActions poll(long long now_ms);
  BatchActions reachNext(long long now_ms);
  BatchActions fromReach(const std::vector<Bytes>& frames, long long now_ms);
  BatchActions bySerial(const DongleReply& version, long long now_ms);
  BatchActions startRow(size_t index, const Bytes& record, long long now_ms, const Bytes& version = {});
  BatchActions fromJob(const JobActions& actions, long long now_ms);
  BatchActions endRow(RowResult result, long long now_ms);
  BatchActions finish(const std::string& rest_result);
  void note(BatchActions& actions, const std::string& id, const std::string& text);
  // What to do with the dongle of row `index`, ended and still on the line, named `who`.
  std::string afterRowText(size_t index, const std::string& who) const;

  BatchConfig config_;
  std::vector<bool> done_;
  std::vector<bool> failed_;
  std::unique_ptr<DongleJob> job_;
  std::unique_ptr<BoardReach> reach_;  // over the air, before the job: the row's board and dongle
  size_t current_ = 0;
  long long next_poll_ms_ = 0;
  long long waiting_since_ms_ = 0;
  std::string last_noted_id_;
  std::string rest_result_;  // set when the batch stops after the dongle in hand
  bool interrupted_ = false;
  bool finished_ = false;
  long long row_started_ms_ = 0;
  Bytes asked_record_;  // the settings of a dongle asked for its serial number
};
