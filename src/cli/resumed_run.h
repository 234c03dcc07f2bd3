// kelvaro-cli batch --resume RESULT.csv: the dongles an earlier run verified are not done again.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "session/dongle_batch.h"

// The rows of an earlier result file whose result is "verified", by the dongle they name
// (dongle_key), each in result_columns() order (columns the file lacks are empty; the
// "verified_in" of a row done in that run names `path`). False with `error` when the text
// is not a result file of kelvaro-cli.
bool read_verified_rows(const std::string& text, const std::string& path,
                        std::map<std::string, std::vector<std::string>>& rows, std::string& error);

// How a result file's "dongle" cell, or a plan row, names its dongle for the comparison:
// the identification number in lower case, or "serial S0000001".
std::string dongle_key(const std::string& dongle_cell);
std::string dongle_key(const PlanRow& row);

struct CarriedRow {
  PlanRow row;
  std::vector<std::string> cells;  // the earlier result, in result_columns() order, with this plan's row number
};
// Marks the rows of `plan` that an earlier run verified (verified_earlier), and returns them
// with that run's result.
std::vector<CarriedRow> take_verified(std::vector<PlanRow>& plan,
                                      const std::map<std::string, std::vector<std::string>>& verified);

// "row 3 dongle 40000001: verified in an earlier run (plan-result.csv, 2026-12-14T10:31:07+01:00): not done again"
std::string carried_text(const CarriedRow& carried);
