/*
 * Writes a batch's result CSV through SyncedLines. open picks the file: the given path, or a
 * "-runN" name beside it when the path already holds rows. writeHeader writes the column names,
 * add writes each finished dongle, and carry writes a row taken over from an earlier run. Each
 * line is made by csv_line and given the system's line ends. open comes before any write.
 */
#include "cli/result_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/plan_csv.h"
#include "platform/text_lines.h"
#include "platform/written_file.h"

namespace {

// The names joined by single spaces; an empty list gives "".
std::string spaced(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

// True when the file at `path` holds a row below its line of column names (anything after
// the first line that is not blank).
bool holds_rows(const std::string& path) {
  struct stat st {};
  // A path that does not exist gives false, so open uses the path itself.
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
  // "out/plan.csv" gives "out/plan-run2.csv". A dot before the last slash, or right after it, is
  // no extension: "out.d/plan" gives "out.d/plan-run2".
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

bool ResultRecord::open(const std::string& path, std::string& note, std::string& error) {
  std::string why;
  const bool kept = holds_rows(path);
  // Tries run 2, 3 and so on, with an existing file refused. The loop goes on only while the
  // failure is "file exists"; any other failure ends it.
  for (int run = 2; kept; ++run) {
    if (file_.open(run_path(path, run), ExistingFile::Refuse, made_, why)) {
      note = path + " holds the rows of an earlier run and is kept: this run's rows go to " + file_.path();
      return true;
    }
    if (why != std::strerror(EEXIST)) break;
  }
  if (!kept && file_.open(path, ExistingFile::Empty, made_, why)) return true;
  error = file_.path() + ": cannot be written: " + why;
  return false;
}

bool ResultRecord::writeHeader(std::string& error) {
  if (writeLine(result_columns(), error)) return true;
  // made_ is set by the open. Only a file this run created is removed; a file that existed and was
  // emptied stays.
  if (made_ && std::remove(file_.path().c_str()) == 0) error += " (the file is removed again)";
  return false;
}

bool ResultRecord::add(const RowResult& row, const std::string& time, std::string& error) {
  // verified_in stays empty for a row done in this run; read_verified_rows fills it with the
  // file's path when the file is read back.
  return writeLine({std::to_string(row.row), row.dongle, row.result, spaced(row.differed), time, spaced(row.written),
                    spaced(row.unacknowledged), port_, program_, ""},
                   error);
}

bool ResultRecord::carry(const std::vector<std::string>& cells, std::string& error) { return writeLine(cells, error); }

bool ResultRecord::writeLine(const std::vector<std::string>& cells, std::string& error) {
  return file_.add(with_system_line_ends(csv_line(cells)), error);
}
