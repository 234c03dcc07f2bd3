// The record of one job kept on disk as the work happens (a journal: one JSON event a line,
// each synced before the next step), and the site report made from it: an HTML page that
// prints well and, beside it, the same content as JSON.
#pragma once

#include <string>

#include "codec/survey_table.h"
#include "platform/synced_lines.h"
#include "session/job_recorder.h"

// Where a report's files go: the HTML page at the path given, the JSON and the journal beside
// it ("site.html" -> "site.json", "site.journal").
struct ReportPaths {
  std::string html, json, journal;
};
ReportPaths report_paths(const std::string& html_path);

class JobRecord {
 public:
  // Starts the journal at `journal_path` (made anew) with the job's first event.
  bool open(const std::string& journal_path, const JobIdentity& who, std::string& error);
  bool isOpen() const { return journal_.isOpen(); }
  const std::string& journalPath() const { return journal_.path(); }

  // Each returns false (with error()) once the journal cannot be written; later calls then do nothing.
  bool step(const RecordStep& step);
  bool reception(const std::string& meter_id, const SlotReception& reception);
  // What a survey found of every meter it heard, and of each meter of the dongle's `slots`
  // it did not hear.
  bool survey(const SurveyTable& table, const std::vector<AddressBlock>& slots);
  bool rowEnded(const RowResult& row);
  bool siteNamed(const std::string& site, const std::string& user);
  bool end(const std::string& result);
  const std::string& error() const { return error_; }

 private:
  bool add(const JobRecorder::Lines& lines);

  JobRecorder recorder_;
  SyncedLines journal_;
  std::string error_;
};

// Writes the report of the journal at `journal_path` to paths.html and paths.json. False with
// `error` naming the file that could not be read or written.
bool write_site_report(const std::string& journal_path, const ReportPaths& paths, std::string& error);
