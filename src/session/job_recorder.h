// The record of a job as the work happens: each step becomes one line of JSON (an event), to
// be appended to the job's journal and synced before the next step, so that a crash, a kill
// or a power cut leaves every finished step. codec/site_report.h makes the report from them.
//
// No key ever goes into a line: keys are named by their fingerprint (key_fingerprint).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "codec/site_report.h"
#include "session/dongle_batch.h"

struct JobIdentity {
  std::string site;      // free text; the date when the user gave none
  std::string user;      // the logged-in profile, else the computer's user
  std::string computer;
  std::string program;   // "kelvaro-cli 2.13"
  std::string command;   // what was run, when it was a command line
};

class JobRecorder {
 public:
  using Lines = std::vector<std::string>;

  // Each call takes the time of the event as the record shows it (local, ISO 8601).
  Lines start(const JobIdentity& who, const std::string& time);
  // The site's name given when the report is made, and who makes it.
  Lines siteNamed(const std::string& site, const std::string& user, const std::string& time);
  // A record read, a write sent or acknowledged (a job's Send and Step actions carry them; the
  // window feeds the replies and commands it handles).
  Lines step(const RecordStep& step, const std::string& time);
  // The survey's finding for the meter with this identification number.
  Lines reception(const std::string& meter_id, const SlotReception& reception, const std::string& time);
  // A batch row ended, done or not (and why).
  Lines rowEnded(const RowResult& row, const std::string& time);
  Lines end(const std::string& result, const std::string& time);

 private:
  struct Write {
    int number = 0;
    Bytes record;
    bool acknowledged = false;
  };
  Lines read(int slot, const Bytes& record, const std::string& time);
  Lines sent(int slot, const Bytes& record, const std::string& time);
  Lines acknowledged(const std::string& time);
  std::string slotLine(int slot, const Bytes& record, const char* how, const std::string& time) const;

  std::string dongle_id_;      // of the dongle in hand, from its settings
  std::string row_dongle_id_;  // the dongle read since the last batch row ended
  std::map<int, Write> writes_;  // by slot (-1 the dongle settings): the last write, until read back
  int last_sent_slot_ = -2;
  int write_count_ = 0;
  std::map<int, Bytes> read_;  // by slot: the record as last read
};
