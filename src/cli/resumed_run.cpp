/*
 * Lets a batch skip dongles that an earlier result file shows as verified. read_verified_rows
 * lines each row of that file up with result_columns() and keeps the "verified" ones by
 * dongle_key. take_verified then marks the plan rows that match and returns them with the earlier
 * cells, renumbered to this plan's rows. carried_text is the message for each carried row.
 */
#include "cli/resumed_run.h"

#include <algorithm>
#include <cctype>

#include "cli/plan_csv.h"
#include "cli/result_record.h"

namespace {

const char* const VERIFIED = "verified";
const char* const SERIAL_PREFIX = "serial ";

// Where the column `name` is in result_columns().
size_t column(const char* name) {
  // A name not in the list gives columns.size(); the names used in this file are all in it.
  const std::vector<std::string>& columns = result_columns();
  return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
}

}  // namespace

std::string dongle_key(const std::string& dongle_cell) {
  // A serial number is compared as written. An identification number is compared in lower case, so
  // "4000000A" matches "4000000a".
  if (dongle_cell.rfind(SERIAL_PREFIX, 0) == 0) return dongle_cell;
  std::string key = dongle_cell;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

std::string dongle_key(const PlanRow& row) { return row.serial.empty() ? row.dongle_id : SERIAL_PREFIX + row.serial; }

bool read_verified_rows(const std::string& text, const std::string& path,
                        std::map<std::string, std::vector<std::string>>& rows, std::string& error) {
  std::vector<CsvRow> csv;
  if (!parse_csv(text, csv, error)) return false;
  const std::vector<std::string>& columns = result_columns();
  // Where each of today's columns is in the file's rows (-1: not there).
  std::vector<int> at(columns.size(), -1);
  if (!csv.empty())
    for (size_t c = 0; c < csv[0].cells.size(); ++c) {
      // Header names must match exactly, with no trimming. The file may order its columns
      // differently, and columns it has that are unknown are dropped.
      const auto known = std::find(columns.begin(), columns.end(), csv[0].cells[c]);
      if (known != columns.end()) at[static_cast<size_t>(known - columns.begin())] = static_cast<int>(c);
    }
  const size_t dongle = column("dongle"), result = column("result"), verified_in = column("verified_in");
  if (at[dongle] < 0 || at[result] < 0) {
    error = "is not a result file of kelvaro-cli (its first line names no \"dongle\" and \"result\" columns)";
    return false;
  }
  for (size_t r = 1; r < csv.size(); ++r) {
    std::vector<std::string> cells(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
      if (at[c] >= 0 && static_cast<size_t>(at[c]) < csv[r].cells.size()) cells[c] = csv[r].cells[static_cast<size_t>(at[c])];
    if (cells[result] != VERIFIED) continue;
    // A row that was carried into that file already names the file it was verified in; a row done
    // in that file names `path`.
    if (cells[verified_in].empty()) cells[verified_in] = path;
    // A later row for the same dongle replaces an earlier one.
    rows[dongle_key(cells[dongle])] = cells;
  }
  return true;
}

std::vector<CarriedRow> take_verified(std::vector<PlanRow>& plan,
                                      const std::map<std::string, std::vector<std::string>>& verified) {
  std::vector<CarriedRow> carried;
  for (PlanRow& row : plan) {
    const auto earlier = verified.find(dongle_key(row));
    if (earlier == verified.end()) continue;
    row.verified_earlier = true;
    std::vector<std::string> cells = earlier->second;
    // Only the row number becomes this plan's; every other cell stays as the earlier run wrote it.
    cells[column("row")] = std::to_string(row.row);
    carried.push_back({row, cells});
  }
  return carried;
}

std::string carried_text(const CarriedRow& carried) {
  return "row " + std::to_string(carried.row.row) + " dongle " + carried.row.dongle() + ": verified in an earlier run (" +
         carried.cells[column("verified_in")] + ", " + carried.cells[column("time")] + "): not done again";
}
