#include "cli/result_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/plan_csv.h"
#include "platform/written_file.h"

namespace {

std::string spaced(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

// True when the file at `path` holds a row below its line of column names (anything after
// the first line that is not blank).
bool holds_rows(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // a FIFO is not opened to be read
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<CsvRow> rows;
  std::string error;
  // Whatever it holds that is not CSV is kept as well.
  return !parse_csv(text.str(), rows, error) || rows.size() > 1;
}

// "plan-result-run2.csv" for "plan-result.csv" and 2.
std::string run_path(const std::string& path, int run) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = has_extension ? path.substr(0, dot) : path;
  return stem + "-run" + std::to_string(run) + (has_extension ? path.substr(dot) : "");
}

}  // namespace

const std::vector<std::string>& result_columns() {
  static const std::vector<std::string> columns = {"row",     "dongle",         "result", "differed",
                                                   "time",    "written",        "unacknowledged",
                                                   "port",    "program",        "verified_in"};
  return columns;
}

ResultRecord::~ResultRecord() {
  if (fd_ >= 0) close(fd_);
}

bool ResultRecord::open(const std::string& path, std::string& note, std::string& error) {
  path_ = path;
  std::string why;
  const bool kept = holds_rows(path);
  for (int run = 2; kept; ++run) {
    path_ = run_path(path, run);
    fd_ = open_written_file(path_, ExistingFile::Refuse, false, made_, why);
    if (fd_ >= 0) {
      note = path + " holds the rows of an earlier run and is kept: this run's rows go to " + path_;
      return true;
    }
    if (why != std::strerror(EEXIST)) break;
  }
  if (!kept) fd_ = open_written_file(path_, ExistingFile::Empty, false, made_, why);
  if (fd_ < 0) error = path_ + ": cannot be written: " + why;
  return fd_ >= 0;
}

bool ResultRecord::writeHeader(std::string& error) {
  if (writeLine(result_columns(), error)) return true;
  if (made_ && std::remove(path_.c_str()) == 0) error += " (the file is removed again)";
  return false;
}

bool ResultRecord::add(const RowResult& row, const std::string& time, std::string& error) {
  return writeLine({std::to_string(row.row), row.dongle, row.result, spaced(row.differed), time, spaced(row.written),
                    spaced(row.unacknowledged), port_, program_, ""},
                   error);
}

bool ResultRecord::carry(const std::vector<std::string>& cells, std::string& error) { return writeLine(cells, error); }

bool ResultRecord::writeLine(const std::vector<std::string>& cells, std::string& error) {
  const std::string line = csv_line(cells);
  if (!write_all(fd_, line)) {
    error = path_ + ": cannot be written: " + std::strerror(errno);
    // Leave whole rows only: a reader must not take half a row for a result.
    if (ftruncate(fd_, complete_) != 0) error += " (and its last row is cut off)";
    return false;
  }
  // Devices and pipes have nothing to sync (EINVAL); a file that cannot be synced is not on disk.
  if (sync_to_disk(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = path_ + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  complete_ += static_cast<int64_t>(line.size());
  return true;
}
