/*
 * Records a job in a journal file while it runs and makes the HTML and JSON site report from it at
 * the end. start opens the record, take and survey add to it, and finish closes it and writes the
 * report. report_from_journal writes the same report from a journal left by an earlier run. Both
 * ways go through write_report.
 */
#include "cli/report_option.h"

#include <cstdio>
#include <fstream>

#include "build_settings.h"
#include "platform/job_host.h"

namespace {

bool write_report(const std::string& journal, const ReportPaths& paths, bool quiet) {
  std::string error;
  // A report written over the journal would destroy the record it is made from.
  if (paths.html == journal || paths.json == journal) {
    std::fprintf(stderr, "kelvaro-cli: the site report would replace its record %s: name another file\n", journal.c_str());
    return false;
  }
  if (!write_site_report(journal, paths, error)) {
    std::fprintf(stderr, "kelvaro-cli: the site report was not written: %s (the record %s keeps every step)\n",
                 error.c_str(), journal.c_str());
    return false;
  }
  if (!quiet) std::printf("site report in %s and %s\n", paths.html.c_str(), paths.json.c_str());
  return true;
}

}  // namespace

bool ReportOption::start(const std::string& path, const std::string& site, const std::string& command,
                         std::string& error) {
  // record_ stays closed, so finish returns true without doing anything.
  if (path.empty()) return true;
  paths_ = report_paths(path);
  // The record of an earlier job (one that a kill ended, say) is never emptied by a new one.
  if (std::ifstream(paths_.journal).good()) {
    error = paths_.journal + " holds the record of an earlier job: make its report (kelvaro-cli report " +
            paths_.journal + "), then move it away or name another --report file";
    return false;
  }
  JobIdentity who{site.empty() ? local_date_text() : site, computer_user_name(), computer_name(),
                  "kelvaro-cli " KELVARO_VERSION, command};
  return record_.open(paths_.journal, who, error);
}

bool ReportOption::take(const JobAction& action) { return record_.step(action.record); }

bool ReportOption::take(const BatchAction& action) {
  // RowDone closes a row of the record; every other batch action is recorded as a step.
  if (action.kind == BatchAction::Kind::RowDone) return record_.rowEnded(action.row);
  return record_.step(action.record);
}

bool ReportOption::finish(const std::string& result, bool quiet) {
  if (!record_.isOpen()) return true;
  if (!record_.end(result)) {
    std::fprintf(stderr, "kelvaro-cli: %s\n", record_.error().c_str());
    return false;
  }
  return write_report(paths_.journal, paths_, quiet);
}

bool report_from_journal(const std::string& journal_path, const std::string& html_path, bool quiet) {
  ReportPaths paths = report_paths(html_path);
  if (html_path.empty()) {
    // "site.journal" gives the stem "site" and so "site.html". A name without ".journal" gets
    // ".html" added to the whole name.
    const size_t dot = journal_path.rfind(".journal");
    const std::string stem = dot == std::string::npos ? journal_path : journal_path.substr(0, dot);
    paths = report_paths(stem + ".html");
  }
  return write_report(journal_path, paths, quiet);
}
