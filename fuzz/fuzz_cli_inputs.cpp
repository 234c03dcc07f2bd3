// Arbitrary bytes as kelvaro-cli's input files: the site document (JSON) and the batch plan
// (CSV). Each either reads into values that pass the field checks again or is refused with a
// message of one line; nothing may abort.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/plan_csv.h"
#include "cli/site_document.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_read_values(SiteValues values) {
  std::string error;
  require(normalize_site_values(values, error));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  SiteValues values;
  std::string error;
  if (parse_site_document(text, values, error)) {
    check_read_values(values);
  } else {
    require(!error.empty() && error.find('\n') == std::string::npos);
  }

  std::vector<PlanRow> rows;
  error.clear();
  if (read_plan(text, values, rows, error)) {
    require(!rows.empty());
    for (const PlanRow& row : rows) {
      require(row.dongle_id.size() == 8 || row.serial.size() == 8);
      check_read_values(row.wanted);
    }
  } else {
    require(!error.empty() && error.find('\n') == std::string::npos);
  }
  return 0;
}
