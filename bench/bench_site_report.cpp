// The site report of a batch of 100 dongles: the record of the job (each dongle read, its four
// slots read, two slots written, acknowledged and read back, each slot meter's reception and
// the batch row) made into the HTML page and the JSON beside it, files written and synced.
// Goal: under a second. A benchmark only: nothing here fails on a figure.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sample_records.h"
#include "session/job_record.h"

namespace {

constexpr int DONGLES = 100;
constexpr int RUNS = 9;

// The record a batch of DONGLES leaves.
void record_batch(JobRecord& record) {
  for (int d = 1; d <= DONGLES; ++d) {
    record.step({RecordStep::Kind::Read, -1, sample_dongle_record(0x40000000u + d)});
    for (int slot = 0; slot < 4; ++slot) record.step({RecordStep::Kind::Read, slot, sample_meter_record(0x31000000u + d * 4 + slot, 900)});
    for (int slot = 0; slot < 2; ++slot) {
      const Bytes written = sample_meter_record(0x31000000u + d * 4 + slot, 600);
      record.step({RecordStep::Kind::WriteSent, slot, written});
      record.step({RecordStep::Kind::Acknowledged, slot, {}});
      record.step({RecordStep::Kind::Read, slot, written});
    }
    for (int slot = 0; slot < 4; ++slot) {
      char id[9];
      std::snprintf(id, sizeof id, "%08x", 0x31000000u + d * 4 + slot);
      record.reception(id, {slot != 3, -60 - 10 * slot, 12, slot < 2 ? "good" : "fair"});
    }
    RowResult row;
    row.row = d + 1;
    row.dongle = std::to_string(0x40000000 + d);
    row.verified = true;
    row.result = "verified";
    record.rowEnded(row);
  }
  record.end(std::to_string(DONGLES) + " of " + std::to_string(DONGLES) + " dongle(s) verified");
}

}  // namespace

int main() {
  char folder[] = "/tmp/kelvaro-bench-report-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const ReportPaths paths = report_paths(std::string(folder) + "/site.html");
  JobRecord record;
  std::string error;
  if (!record.open(paths.journal, {"Bench", "bench", "pc", "kelvaro-cli", ""}, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  record_batch(record);
  std::vector<double> ms;
  for (int run = 0; run < RUNS; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (!write_site_report(paths.journal, paths, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("site report of %d dongles (record to HTML and JSON, synced): median of %d %.1f ms | goal below 1000 ms\n",
              DONGLES, RUNS, ms[RUNS / 2]);
  for (const char* name : {paths.html.c_str(), paths.json.c_str(), paths.journal.c_str()}) unlink(name);
  rmdir(folder);
  return 0;
}
