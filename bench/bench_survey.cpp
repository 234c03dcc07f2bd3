// The reception survey: a survey of 200 meters over an hour, one poll every 10 s.
//  - in process: feeding one poll (ten entries) into a table of 200 meters, and redrawing the
//    table (sorted strongest first, as CSV), against one frame of a 60 Hz display;
//  - kelvaro-cli survey against kelvaro-sim's 200 moving meters: the processor time the
//    program uses over a minute of polls, as a share of one core (goal below 1 %).
// A benchmark only: nothing here fails on a figure.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "codec/survey_table.h"
#include "sim_process.h"

namespace {

constexpr int METERS = 200;
constexpr int POLLS = 360;  // an hour at one poll every 10 s
constexpr double FRAME_MS = 1000.0 / 60;
constexpr long CLOCK_TICKS = 100;  // of /proc/PID/stat on Linux (USER_HZ)

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The poll p of an hour: ten telegrams, the newest first, of meters taken in turn.
std::array<StatsEntry, STATS_ENTRIES> poll_entries(int p) {
  std::array<StatsEntry, STATS_ENTRIES> entries{};
  for (int e = 0; e < STATS_ENTRIES; ++e) {
    const int telegram = p * 7 + e;  // seven new per poll, three still there from the poll before
    StatsEntry& entry = entries[e];
    entry.time = 1700000000u + static_cast<uint32_t>(telegram);
    entry.address.manufacturer = 0x2C2D;
    entry.address.id = 0x60000000u + static_cast<uint32_t>(telegram % METERS);
    entry.address.version = 0x1B;
    entry.address.media = 0x07;
    entry.raw_rssi = static_cast<uint8_t>(static_cast<int8_t>(-20 - telegram % 60));
    entry.c_field = 0x44;
  }
  return entries;
}

void table_figures() {
  SurveyTable table;
  std::vector<double> feed_ms, redraw_ms;
  for (int p = 0; p < POLLS; ++p) {
    const auto entries = poll_entries(p);
    Clock::time_point start = Clock::now();
    table.feed_poll(entries, 1700000000 + 10 * p);
    feed_ms.push_back(ms_since(start));
    start = Clock::now();
    const std::string csv = survey_csv(table.sorted_rows(SurveyColumn::RssiMedian, true), table);
    redraw_ms.push_back(ms_since(start));
    if (csv.empty()) std::printf("survey: no CSV\n");
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("survey table: feeding a poll into %zu meters: median %.3f ms, worst %.3f ms of %d polls | one frame "
              "%.1f ms\n",
              table.rows().size(), median(feed_ms), worst(feed_ms), POLLS, FRAME_MS);
  std::printf("survey table: sorted strongest first and written as CSV: median %.3f ms, worst %.3f ms | one frame "
              "%.1f ms\n",
              median(redraw_ms), worst(redraw_ms), FRAME_MS);
}

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

void cli_figure() {
  SimProcess sim(SimProcess::wiredOnly(), {"--moving-meters", "200", "--moving-interval", "300", "--seed", "9"});
  if (!sim.ready()) {
    std::printf("kelvaro-cli survey: the simulator did not start\n%s", sim.log().c_str());
    return;
  }
  long ticks = -1;
  double seconds = 0;
  CliResult run = run_cli(sim.dir(), {"survey", "--port", sim.comLink(), "--duration", "10m", "--interval", "10"},
                          [&](pid_t pid, const std::string& out) {
                            // From the first poll's answer to the seventh: six intervals of polling.
                            if (!wait_for_text(out, "poll 1: ", 20000)) return;
                            const long first = cpu_ticks(pid);
                            const Clock::time_point start = Clock::now();
                            if (wait_for_text(out, "poll 7: ", 90000)) {
                              ticks = cpu_ticks(pid) - first;
                              seconds = ms_since(start) / 1000;
                            }
                            kill(pid, SIGINT);
                          });
  if (ticks < 0 || run.exit_code != 130) {
    std::printf("kelvaro-cli survey: FAILED (exit %d) %s\n", run.exit_code, run.err.c_str());
    return;
  }
  std::printf("kelvaro-cli survey of 200 meters, a poll every 10 s: %.2f %% of one core over %.0f s (%ld ticks of "
              "10 ms) | goal below 1 %%\n",
              100.0 * static_cast<double>(ticks) / CLOCK_TICKS / seconds, seconds, ticks);
}

}  // namespace

int main() {
  table_figures();
  cli_figure();
  return 0;
}
