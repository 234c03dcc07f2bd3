/*
 * Records each job event in the journal through JobRecorder, stamped with local time, and turns a
 * journal into the HTML and JSON site report. Every recording method goes through add. add keeps
 * the first write error, and from then on every call returns false without writing.
 */
#include "session/job_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "codec/site_report_html.h"
#include "codec/site_report_json.h"
#include "platform/job_host.h"

namespace {

// Returns empty when the path does not end with `suffix` or is nothing but it; report_paths takes
// empty as no match.
std::string without_suffix(const std::string& path, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (path.size() > n && path.compare(path.size() - n, n, suffix) == 0) return path.substr(0, path.size() - n);
  return "";
}

bool write_whole(const std::string& path, const std::string& text, std::string& error) {
  SyncedLines file;
  return file.open(path, error) && file.add(text, error);
}

}  // namespace

// "site.html" and "site.htm" both give the stem "site". A path with neither suffix keeps its whole
// name, so "report" gives "report.json" and "report.journal".
ReportPaths report_paths(const std::string& html_path) {
  std::string stem = without_suffix(html_path, ".html");
  if (stem.empty()) stem = without_suffix(html_path, ".htm");
  if (stem.empty()) stem = html_path;
  return {html_path, stem + ".json", stem + ".journal"};
}

bool JobRecord::open(const std::string& journal_path, const JobIdentity& who, std::string& error) {
  if (!journal_.open(journal_path, error)) return false;
  if (add(recorder_.start(who, local_time_text()))) return true;
  error = error_;
  return false;
}

bool JobRecord::step(const RecordStep& step) { return add(recorder_.step(step, local_time_text())); }

bool JobRecord::reception(const std::string& meter_id, const SlotReception& reception) {
  return add(recorder_.reception(meter_id, reception, local_time_text()));
}

bool JobRecord::survey(const SurveyTable& table, const std::vector<AddressBlock>& slots) {
  auto id_text = [](uint32_t id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
    return std::string(text);
  };
  bool recorded = true;
  // Ids are printed as eight lowercase hex digits. After a failure, && skips the remaining
  // reception calls.
  for (const SurveyRow& row : table.rows())
    recorded = recorded && reception(id_text(row.address.id), {true, row.rssi_median, row.telegrams,
                                                               verdict_text(table.verdict(row))});
  for (const AddressBlock& meter : slots) {
    // A slot counts as heard only when both id and manufacturer match a row. Slots with id 0 are
    // skipped, and unheard ones get a default SlotReception.
    const bool heard = std::any_of(table.rows().begin(), table.rows().end(), [&](const SurveyRow& row) {
      return row.address.id == meter.id && row.address.manufacturer == meter.manufacturer;
    });
    if (meter.id != 0 && !heard) recorded = recorded && reception(id_text(meter.id), {});
  }
  return recorded;
}

bool JobRecord::rowEnded(const RowResult& row) { return add(recorder_.rowEnded(row, local_time_text())); }

bool JobRecord::siteNamed(const std::string& site, const std::string& user) {
  return add(recorder_.siteNamed(site, user, local_time_text()));
}

bool JobRecord::end(const std::string& result) { return add(recorder_.end(result, local_time_text())); }

bool JobRecord::add(const JobRecorder::Lines& lines) {
  // A journal never opened makes recording a silent success. Each line gets a newline, and the
  // first line that fails stops the rest.
  if (!error_.empty() || !journal_.isOpen()) return error_.empty();
  for (const std::string& line : lines)
    if (!journal_.add(line + "\n", error_)) return false;
  return true;
}

bool write_site_report(const std::string& journal_path, const ReportPaths& paths, std::string& error) {
  std::ifstream in(journal_path, std::ios::binary);
  if (!in) {
    error = journal_path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const JobReport report = job_report(text.str());
  // The JSON is written only if the HTML was, and `error` names whichever file failed.
  return write_whole(paths.html, site_report_html(report), error) && write_whole(paths.json, site_report_json(report), error);
}
