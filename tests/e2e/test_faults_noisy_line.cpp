// Dongle commands over a line that puts one stray byte (0x00 or 0xFF, as a line turning round
// gives) before 30 % of the frames kelvaro-sim sends, and changes nothing else: every reply
// arrives whole, so every command must end with "  ...Done" and fill its tab.
//
// ./test runs 20 commands; KELVARO_NOISE_COMMANDS=N runs more. The counts are printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui_harness.h"
#include "sim_process.h"

namespace {

class NoisyLineTest : public GuiTest {
 protected:
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }

  // Sends the command and runs the event loop until the wait ends; the outcome, or "" when
  // it did not end within 10 s.
  std::string sendAndWait(FXSelector id) {
    window().comm_bar->getStatusLine()->setNormalText("");
    command(id);
    std::string outcome;
    pumpUntil([&] {
      outcome = commText();
      return outcome == "  ...Done" || outcome == "  ...timeout";
    }, 10000);
    return outcome;
  }
};

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

TEST_F(NoisyLineTest, EveryReplyThatArrivedWholeIsReceived) {
  SimProcess::Config config;
  config.stick = false;
  SimProcess sim(config, {"--meter", "1", "--seed", "3", "--stray-byte", "0.3"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  ASSERT_TRUE(connectTo(sim.portsDir())) << traceText();

  const char* n = std::getenv("KELVARO_NOISE_COMMANDS");
  const int commands = n ? std::atoi(n) : 20;
  int received = 0;
  for (int i = 0; i < commands; ++i) {
    FXTextField* filled = i % 2 ? window().meter_tabs[0].id_field : window().dongle_tab.id_field;
    filled->setText(FXString::null);
    const std::string outcome = sendAndWait(i % 2 ? Kelvaro::ID_METER1_GET : Kelvaro::ID_DONGLE_GET);
    if (outcome == "  ...Done" && !filled->getText().empty()) {
      ++received;
    } else {
      ADD_FAILURE() << "command " << i << " ended with \"" << outcome << "\"";
    }
  }
  const int noisy = count_of(sim.log(), "FAULT: stray byte before it");
  std::printf("noisy line: %d commands, %d replies with a stray byte before them, %d replies received\n", commands,
              noisy, received);
  EXPECT_GT(noisy, 0) << "the fault was not injected";
  EXPECT_EQ(received, commands);
}

}  // namespace
