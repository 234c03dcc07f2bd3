// The window's job record, fed one event at a time from what the handlers decode and send,
// and "Site report..." on the Main tab, which writes the report of the job so far.
#include "app/Kelvaro.h"
#include "build_settings.h"
#include "codec/poll_rules.h"
#include "platform/job_host.h"
#include "platform/settings.h"

namespace {

// The user signed in to the window, or the computer's account name when nobody is signed in.
std::string who(const Kelvaro& w) { return w.logged_in_user.empty() ? computer_user_name() : w.logged_in_user; }

}  // namespace

// The record is opened at most once. An open record is reused, and once a problem is stored every
// later call fails at once, without retrying or writing to the trace again.
bool Kelvaro::openJobRecord() {
  if (job_record.isOpen()) return true;
  if (!job_record_problem.empty()) return false;
  const std::string folder = settings::jobs_dir();
  std::string error;
  if (make_folders(folder, error) &&
      job_record.open(folder + settings::kPathSeparator + new_journal_name(),
                      {local_date_text(), who(*this), computer_name(), "kelvaro " KELVARO_VERSION, ""}, error))
    return true;
  job_record_problem = error;
  writeToRS232IN(("The job's record cannot be kept: " + error + "\n").c_str());
  return false;
}

// A record that failed is said once; the work goes on without it.
void Kelvaro::recordJobStep(const RecordStep& step) {
  // Returns quietly when a problem is already stored, or when opening fails, since openJobRecord
  // reports that itself. Only a failing step is reported here.
  if (!job_record_problem.empty() || !openJobRecord() || job_record.step(step)) return;
  job_record_problem = job_record.error();
  writeToRS232IN(("The job's record cannot be kept: " + job_record_problem + "\n").c_str());
}

void Kelvaro::recordAcknowledgement(uint8_t awaited) {
  // Only a code for which awaits_set_acknowledgement holds becomes a step in the record.
  if (awaits_set_acknowledgement(awaited)) recordJobStep({RecordStep::Kind::Acknowledged, -1, {}});
}

void Kelvaro::recordSurvey(const SurveyTable& table) {
  // A survey that cannot be written stores the problem without a line in the trace, so later steps
  // are skipped.
  if (job_record_problem.empty() && openJobRecord() && !job_record.survey(table, table.slots()))
    job_record_problem = job_record.error();
}

bool Kelvaro::askSiteReport(std::string& site, std::string& path) {
  // When ask_site_report is set, it supplies the site and the path, and no dialog is shown.
  if (ask_site_report) return ask_site_report(site, path);
  FXString name = local_date_text().c_str();
  // The name field starts with today's local date text; Cancel ends the request with nothing
  // written.
  if (!FXInputDialog::getString(name, this, "Site report", "Site's name (street, building, order number):")) return false;
  FXFileDialog dialog(this, "Save the site report");
  dialog.setSelectMode(SELECTFILE_ANY);
  dialog.setPatternList("Web pages (*.html)\nAll files (*)");
  dialog.setFilename(("site-report-" + local_date_text() + ".html").c_str());
  if (!dialog.execute(PLACEMENT_OWNER)) return false;
  site = name.text();
  path = dialog.getFilename().text();
  // An existing file is replaced only after OK; Cancel returns false.
  if (FXStat::exists(path.c_str()) &&
      !askOkCancel(app_title, ("The file " + path + " exists.\nPress OK to replace it with the site report.").c_str()))
    return false;
  return true;
}

long Kelvaro::onCmdSiteReport(FXObject*, FXSelector, void*) {
  std::string site, path;
  if (!askSiteReport(site, path)) return 1;
  // A name field emptied by the user falls back to the date.
  if (site.empty()) site = local_date_text();
  const ReportPaths paths = report_paths(path);
  std::string error;
  // siteNamed runs before write_site_report reads the journal file. The outcome shows a stored
  // problem in preference to the record's latest error.
  if (!openJobRecord() || !job_record.siteNamed(site, who(*this))) {
    showOutcome("Site report not written: the job's record cannot be kept: " +
                (job_record_problem.empty() ? job_record.error() : job_record_problem));
  } else if (!write_site_report(job_record.journalPath(), paths, error)) {
    showOutcome("Site report not written: " + error + ". Choose another folder or free some space and try again.");
  } else {
    showOutcome("Site report for " + site + " written: " + paths.html + " (to print) and " + paths.json);
  }
  return 1;
}
