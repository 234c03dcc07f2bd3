// --report FILE of apply and batch: the job's record beside FILE as the work happens (see
// session/job_record.h), and at the end the site report, FILE (HTML) and its JSON beside it.
// `kelvaro-cli report JOURNAL` makes the report again from a record that a crash or a kill left.
#pragma once

#include <string>

#include "session/dongle_batch.h"
#include "session/job_record.h"

class ReportOption {
 public:
  // Starts the record; an empty path asks for no report, and every call then does nothing.
  // `site`: the site's name (empty: today's date); `command`: the command line, for the report.
  bool start(const std::string& path, const std::string& site, const std::string& command, std::string& error);

  // False once the record cannot be written: the work must stop, as without a result file.
  bool take(const JobAction& action);
  bool take(const BatchAction& action);
  bool survey(const SurveyTable& table, const std::vector<AddressBlock>& slots) { return record_.survey(table, slots); }
  const std::string& error() const { return record_.error(); }

  // Ends the record with `result` and writes the report. Says where it is on standard output
  // (unless quiet) or why it is not on standard error; false then.
  bool finish(const std::string& result, bool quiet);

 private:
  JobRecord record_;
  ReportPaths paths_;
};

// The report of a journal left by an earlier run: to `html_path`, or beside the journal when empty.
bool report_from_journal(const std::string& journal_path, const std::string& html_path, bool quiet);
