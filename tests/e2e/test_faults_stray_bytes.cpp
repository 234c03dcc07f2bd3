// The wired receiver on kelvaro-sim's line paced at 2400 baud, as a dongle's bytes arrive:
//  - one stray byte of a given value before every frame the simulator sends: every reply is
//    still shown (the window) and read (kelvaro-cli);
//  - a Get sent again while the reply to the first is still arriving: both replies arrive.
//
// ./test runs a few values and rounds; bench/stray_bytes measures the long table with
// KELVARO_STRAY_VALUES (hex values, comma separated, or "all"), KELVARO_STRAY_GETS (Gets per
// value) and KELVARO_CUTOFF_ROUNDS. The counts are printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "gui_harness.h"
#include "sim_process.h"

namespace {

int env_number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

// The values: noise a line turning round gives, start bytes, the acknowledgement,
// and bytes that can neither start nor end a frame.
std::vector<int> stray_values() {
  const char* text = std::getenv("KELVARO_STRAY_VALUES");
  std::vector<int> values;
  if (text && std::string(text) == "all") {
    for (int v = 0; v < 256; ++v) values.push_back(v);
    return values;
  }
  std::istringstream list(text ? text : "FE,41,16,68,10,E5,00,FF");
  for (std::string item; std::getline(list, item, ',');) values.push_back(std::stoi(item, nullptr, 16));
  return values;
}

// The settings replies the trace shows, decoded (a reply filled in or not).
int settings_replies(const std::string& trace) {
  return count_of(trace, "Rx  dongle settings:") + count_of(trace, "Rx  meter 1 settings:");
}

std::vector<std::string> paced_sim_args(std::vector<std::string> extra) {
  std::vector<std::string> args = {"--meter", "1", "--baud", "2400"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}


class PacedLineTest : public GuiTest {
 protected:
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }

  bool waitEnded(std::string& outcome, int limit_ms = 10000) {
    return pumpUntil([&] {
      outcome = commText();
      return outcome.rfind("  ...", 0) == 0;
    }, limit_ms);
  }

  // Sends a Get (the dongle's, or meter 1's) and waits for the end of its wait: true when it
  // ended with "  ...Done" and its tab shows the settings.
  bool getShown(bool meter) {
    FXTextField* filled = meter ? window().meter_tabs[0].id_field : window().dongle_tab.id_field;
    filled->setText(FXString::null);
    window().comm_bar->getStatusLine()->setNormalText("");
    command(meter ? Kelvaro::ID_METER1_GET : Kelvaro::ID_DONGLE_GET);
    std::string outcome;
    return waitEnded(outcome) && outcome == "  ...Done" && !filled->getText().empty();
  }
};

}  // namespace

TEST_F(PacedLineTest, EveryReplyBehindAStrayByteIsShown) {
  const int gets = env_number("KELVARO_STRAY_GETS", 2);
  for (int value : stray_values()) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%d", value);
    SimProcess sim(SimProcess::wiredOnly(), paced_sim_args({"--stray-byte", "1", "--stray-value", hex}));
    ASSERT_TRUE(sim.ready()) << sim.log();
    ASSERT_TRUE(connectTo(sim.portsDir())) << traceText();
    int shown = 0;
    for (int i = 0; i < gets; ++i) shown += getShown(i % 2 == 1);
    command(Kelvaro::ID_DISCONNECT);
    std::printf("stray byte 0x%02X before each reply: %d of %d replies shown\n", value, shown, gets);
    EXPECT_EQ(shown, gets) << "stray byte " << value << "\n" << sim.log();
    EXPECT_GE(count_of(sim.log(), "FAULT: stray byte before it"), gets);
  }
}

// A Get sent again while the reply to the first is on the line: the first reply fills the
// tab and the second is received whole (shown in the trace, not filled after its wait).
TEST_F(PacedLineTest, AReplyCutOffByANewRequestDoesNotPoisonTheNext) {
  const int rounds = env_number("KELVARO_CUTOFF_ROUNDS", 2);
  SimProcess sim(SimProcess::wiredOnly(), paced_sim_args({}));
  ASSERT_TRUE(sim.ready()) << sim.log();
  ASSERT_TRUE(connectTo(sim.portsDir())) << traceText();
  int both = 0, filled = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool meter = round % 2 == 1;
    window().dongle_tab.id_field->setText(FXString::null);
    window().comm_bar->getStatusLine()->setNormalText("");
    window().onCmdrs232INClear(nullptr, 0, nullptr);
    command(Kelvaro::ID_DONGLE_GET);
    pump(150);
    command(meter ? Kelvaro::ID_METER1_GET : Kelvaro::ID_DONGLE_GET);
    pumpUntil([&] { return settings_replies(traceText()) >= 2; }, 6000);
    std::string outcome;
    waitEnded(outcome);
    both += settings_replies(traceText()) >= 2;
    filled += !window().dongle_tab.id_field->getText().empty();
  }
  std::printf("Get, then Get %s 150 ms later: both replies received %d of %d, dongle tab filled %d of %d\n",
              rounds > 1 ? "again or meter 1" : "again", both, rounds, filled, rounds);
  EXPECT_EQ(both, rounds) << traceText();
  EXPECT_EQ(filled, rounds);
}

// Get, then the same Get once the first reply has begun: that reply began before the second
// request could reach the dongle, so it is the first request's; both fill the tab and the
// second ends the wait. (The simulator's pty takes no line time, so a reply that begins after
// the second request went out counts as its reply here; on a real line the request's own
// line time also counts.)
TEST_F(PacedLineTest, AGetSentAgainSoonAfterShowsBothReplies) {
  SimProcess sim(SimProcess::wiredOnly(), paced_sim_args({}));
  ASSERT_TRUE(sim.ready()) << sim.log();
  ASSERT_TRUE(connectTo(sim.portsDir())) << traceText();
  for (int gap_ms : {120, 180}) {
    window().comm_bar->getStatusLine()->setNormalText("");
    window().onCmdrs232INClear(nullptr, 0, nullptr);
    command(Kelvaro::ID_DONGLE_GET);
    pump(gap_ms);
    command(Kelvaro::ID_DONGLE_GET);
    std::string outcome;
    ASSERT_TRUE(waitEnded(outcome)) << gap_ms;
    EXPECT_EQ(outcome, "  ...Done") << gap_ms << traceText();
    EXPECT_EQ(settings_replies(traceText()), 2) << gap_ms << traceText();
    EXPECT_EQ(count_of(traceText(), "after its wait had ended"), 0) << gap_ms << traceText();
    EXPECT_NE(window().dongle_tab.id_field->getText(), "");
  }
}

// kelvaro-cli reads a dongle whose every reply comes behind a byte that starts a frame.
TEST(CliOnPacedLine, ReadsThroughAStartByteBeforeEachReply) {
  for (const char* value : {"104", "16"}) {  // 0x68 and 0x10
    SimProcess sim(SimProcess::wiredOnly(), paced_sim_args({"--stray-byte", "1", "--stray-value", value}));
    ASSERT_TRUE(sim.ready()) << sim.log();
    const CliResult read = run_cli(sim.dir(), {"read", "--port", sim.comLink()});
    EXPECT_EQ(read.exit_code, 0) << "stray byte " << value << ": " << read.err << sim.log();
    EXPECT_NE(read.out.find("\"meters\""), std::string::npos) << read.out;
  }
}
