// kelvaro-cli against kelvaro-sim on a line paced at 2400 baud, each figure beside its line
// floor. A benchmark only: nothing here fails on a figure.
//
// Floor of an exchange: the request's and the answer's wire time (11 bits a byte) and the
// dongle's answer time (the simulator answers 5 ms after the request's last byte). For a
// batch, the installer's part is added as the simulator plays it: after a dongle's last
// write it stays connected for the swap pause (its read-back runs inside it), then the line
// is empty for the swap gap. The questions "who is there" that a done dongle answers while
// it waits to be unplugged are not part of the floor.
//
// Through the radio stick the floor of an exchange is its wire time on the stick's line
// (1 000 000 baud) and the air time as the simulator's stick plays it: a relayed answer
// RELAY_MS after the request, the board selection acknowledged after SELECT_MS, the key after
// KEY_MS.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim_process.h"

namespace {

constexpr int BAUD = 2400;
constexpr double ANSWER_MS = 5;
constexpr int SWAP_PAUSE_MS = 1500, SWAP_GAP_MS = 500, DONGLES = 10;
constexpr int STICK_BAUD = 1000000;
constexpr double RELAY_MS = 60, SELECT_MS = 20, KEY_MS = 5;
constexpr int CMD_STICK_SELECT = 0x81, CMD_STICK_SET_KEY = 0x82;

struct Exchange {
  int request_bytes = 0, answer_bytes = 0;
  int code = -1;  // command code of a plain dongle command
  int segment = 0;  // which dongle of a sequence was on the line
  double wire_ms(int baud) const { return (request_bytes + answer_bytes) * 11000.0 / baud; }
  double floor_ms() const { return wire_ms(BAUD) + ANSWER_MS; }
  double stick_floor_ms() const {
    return wire_ms(STICK_BAUD) + (code == CMD_STICK_SELECT ? SELECT_MS : code == CMD_STICK_SET_KEY ? KEY_MS : RELAY_MS);
  }
};

// The answered exchanges of the simulator's log on one link ("pty" or "stick").
std::vector<Exchange> exchanges_of(const std::string& log, const std::string& link = "pty") {
  const std::string request = " " + link + " <- ", answer = " " + link + " -> ";
  std::vector<Exchange> exchanges;
  Exchange pending;
  bool have_request = false;
  int segment = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("sequence: dongle") != std::string::npos && line.find("connected") != std::string::npos) ++segment;
    const bool in = line.find(request) != std::string::npos, out = line.find(answer) != std::string::npos;
    if (!in && !out) continue;
    const size_t from = line.find(in ? request : answer) + request.size();
    const std::string hex = line.substr(from, line.find("  [") - from);
    const int bytes = static_cast<int>((hex.size() + 1) / 3);
    if (in) {
      pending = Exchange{};
      pending.request_bytes = bytes;
      pending.segment = segment;
      if (bytes > 13 && hex.substr(27, 5) == "00 00") pending.code = std::stoi(hex.substr(36, 2), nullptr, 16);
      have_request = true;
    } else if (have_request) {
      pending.answer_bytes = bytes;
      exchanges.push_back(pending);
      have_request = false;
    }
  }
  return exchanges;
}

double apply_floor_ms(const std::vector<Exchange>& exchanges) {
  double floor = 0;
  for (const Exchange& e : exchanges) floor += e.floor_ms();
  return floor;
}

double batch_floor_ms(const std::vector<Exchange>& exchanges, int dongles) {
  double floor = 0;
  for (int segment = 0; segment < dongles; ++segment) {
    size_t last_write = 0;
    for (size_t i = 0; i < exchanges.size(); ++i)
      if (exchanges[i].segment == segment && (exchanges[i].code == 0x02 || exchanges[i].code == 0x04)) last_write = i;
    const bool last = segment == dongles - 1;
    for (size_t i = 0; i < exchanges.size(); ++i) {
      const Exchange& e = exchanges[i];
      if (e.segment != segment) continue;
      if (i <= last_write || (last && e.code != 0x01)) floor += e.floor_ms();
    }
    if (!last) floor += SWAP_PAUSE_MS + SWAP_GAP_MS;
  }
  return floor;
}

SimProcess::Config wired_only() {
  SimProcess::Config config;
  config.stick = false;
  return config;
}

void report(const char* what, const CliResult& run, double floor_ms) {
  if (run.exit_code != 0) {
    std::printf("%s: FAILED (exit %d) %s\n", what, run.exit_code, run.err.c_str());
    return;
  }
  std::printf("%s: %.0f ms | floor %.0f ms | ratio %.3f (goal within 1.1)\n", what, run.wall_ms, floor_ms,
              run.wall_ms / floor_ms);
}

void apply_dongle_and_four_slots() {
  SimProcess sim(wired_only(), {"--baud", "2400", "--meter", "1", "2"});
  if (!sim.ready()) {
    std::printf("kelvaro-cli apply: the simulator did not start\n%s", sim.log().c_str());
    return;
  }
  const std::string site = sim.dir() + "/site.json";
  write_file(site, R"({"format": "kelvaro-site", "version": 1,
    "dongle": {"version": "02"},
    "meters": [{"slot": 1, "t1": 600}, {"slot": 2, "t2": 8}, {"slot": 3, "mbus_address": 3, "options": "0f"},
               {"slot": 4, "mbus_address": 4, "key": "FFEEDDCCBBAA99887766554433221100"}]})");
  const CliResult run = run_cli(sim.dir(), {"apply", site, "--port", sim.comLink()});
  report("kelvaro-cli apply, dongle and four slots, 2400 baud", run, apply_floor_ms(exchanges_of(sim.log())));
}

void batch_of_ten() {
  SimProcess sim(wired_only(), {"--baud", "2400", "--meter", "1", "--dongle-sequence", std::to_string(DONGLES),
                                "--swap-pause", std::to_string(SWAP_PAUSE_MS), "--swap-gap", std::to_string(SWAP_GAP_MS)});
  if (!sim.ready()) {
    std::printf("kelvaro-cli batch: the simulator did not start\n%s", sim.log().c_str());
    return;
  }
  std::string plan = "dongle,meter1.t1\n";
  for (int k = 1; k <= DONGLES; ++k) {
    char row[40];
    std::snprintf(row, sizeof row, "%08x,%d\n", 0x40000000 + k, 60 * k);
    plan += row;
  }
  write_file(sim.dir() + "/plan.csv", plan);
  const CliResult run =
      run_cli(sim.dir(), {"batch", sim.dir() + "/plan.csv", "--port", sim.comLink(), "--poll-interval", "400"});
  report("kelvaro-cli batch of 10 dongles, 2400 baud", run, batch_floor_ms(exchanges_of(sim.log()), DONGLES));
}

void apply_through_the_stick() {
  SimProcess sim({"--boards", "1"});
  if (!sim.ready()) {
    std::printf("kelvaro-cli apply through the stick: the simulator did not start\n%s", sim.log().c_str());
    return;
  }
  setenv("KELVARO_STICK", sim.stickLocation().c_str(), 1);
  const std::string site = sim.dir() + "/site.json";
  write_file(site, R"({"format": "kelvaro-site", "version": 1,
    "dongle": {"version": "02"},
    "meters": [{"slot": 1, "t1": 600}, {"slot": 2, "t2": 8}, {"slot": 3, "mbus_address": 3, "options": "0f"},
               {"slot": 4, "mbus_address": 4, "key": "FFEEDDCCBBAA99887766554433221100"}]})");
  const CliResult run = run_cli(sim.dir(), {"apply", site, "--stick", "--board", "2ed2-21000001-01-0e"});
  unsetenv("KELVARO_STICK");
  double floor = 0;
  for (const Exchange& e : exchanges_of(sim.log(), "stick")) floor += e.stick_floor_ms();
  report("kelvaro-cli apply through the radio stick, dongle and four slots", run, floor);
}

}  // namespace

int main() {
  apply_dongle_and_four_slots();
  apply_through_the_stick();
  batch_of_ten();
  return 0;
}
