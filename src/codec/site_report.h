// The site report: what one job did, made from its record (one JSON event a line, as
// session/job_recorder.h writes them). A pure function of the record's text, so that the report
// of a job that crashed or was killed can still be made from what its record holds.
#pragma once

#include <string>
#include <vector>

// How well the dongle hears a meter, from a survey.
struct SlotReception {
  bool heard = false;
  int median_dbm = 0;
  int count = 0;
  std::string verdict;  // "good", "weak", ...
};

// "-71 dBm median of 12, good", or "not heard".
std::string reception_text(const SlotReception& r);

struct ReportSlot {
  int slot = 0;          // 1..4
  std::string how;       // "read", "written", "read back"; empty: never read nor written
  std::string time;
  std::string options, install_state, mbus_address, manufacturer, id, version, device_type, t1, t2;
  std::string iek, key;  // fingerprints ("crc16:1a2b") or "unchanged"
  bool surveyed = false;  // reception holds the survey's finding for the slot's meter
  SlotReception reception;

  // An erased slot (identification number ffffffff) holds no meter.
  bool holdsMeter() const { return !how.empty() && id != "ffffffff"; }
};

struct ReportWrite {
  int number = 0;
  std::string time;        // when it was sent
  std::string target;      // "meter slot 2", "dongle settings"
  std::vector<std::string> fields;  // the fields that differed
  std::string state;       // "sent", "acknowledged", "verified", "differs"
  std::vector<std::string> differs;  // read back: the fields still not as written

  // "written, verified", "written, not verified", "sent, not acknowledged",
  // "written, read back differs: meter2.t1".
  std::string outcome() const;
};

struct ReportRow {
  int row = 0;
  std::string dongle, result;
};

struct ReportDongle {
  std::string id, manufacturer, version, device_type, options, key;
  std::string serial, firmware;  // when read
  ReportSlot slots[4];
  std::vector<ReportWrite> writes;
  std::vector<ReportRow> rows;  // the batch rows it was
};

struct JobReport {
  std::string site, started, ended, user, computer, program, command, result;
  std::vector<ReportRow> rows;  // a batch's rows, every one, with why a row was not done
  std::vector<ReportDongle> dongles;
  std::vector<std::string> notes;  // about the record itself (a line cut off by a crash)
};

// The report of the record `journal` (its whole text).
JobReport job_report(const std::string& journal);
