#include "cli/result_record.h"

#include "cli/plan_csv.h"

namespace {

std::string spaced(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

}  // namespace

bool ResultRecord::open(const std::string& path, std::string& error) { return file_.open(path, error); }

bool ResultRecord::writeHeader(std::string& error) {
  return writeLine({"row", "dongle", "result", "differed", "time", "written", "unacknowledged"}, error);
}

bool ResultRecord::add(const RowResult& row, const std::string& time, std::string& error) {
  return writeLine({std::to_string(row.row), row.dongle, row.result, spaced(row.differed), time, spaced(row.written),
                    spaced(row.unacknowledged)},
                   error);
}

bool ResultRecord::writeLine(const std::vector<std::string>& cells, std::string& error) {
  return file_.add(csv_line(cells), error);
}
