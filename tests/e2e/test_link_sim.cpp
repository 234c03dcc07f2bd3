// The links against kelvaro-sim: its dongle polls the program as a meter over the pty, and
// its virtual USB stick is opened and asked for its version over the socket. The real poll
// timer runs here.
#include <chrono>
#include <functional>
#include <memory>

#include "gui_harness.h"
#include "platform/stick_connection.h"
#include "sim_process.h"

namespace {

class LinkOnSimulator : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    setenv("KELVARO_STICK_PREFIX", "PL", 1);
  }
  void TearDown() override {
    GuiTest::TearDown();
    sim.reset();
    unsetenv("KELVARO_STICK_PREFIX");
  }


  std::unique_ptr<SimProcess> sim;
};

}  // namespace

TEST_F(LinkOnSimulator, TheDonglesMeterPollsAreAnswered) {
  SimProcess::Config config;
  config.stick = false;
  sim = std::make_unique<SimProcess>(config, std::vector<std::string>{"--poll-meter", "1"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  ASSERT_TRUE(connectTo(sim->portsDir())) << traceText();

  EXPECT_TRUE(pumpUntil([this] { return sim->log().find("round OK") != std::string::npos; }, 15000))
      << sim->log() << traceText();
  EXPECT_EQ(sim->log().find("round FAILED"), std::string::npos) << sim->log();
  EXPECT_NE(traceText().find("Rx: 10 5B FE 59 16 \n"), std::string::npos);
}

TEST_F(LinkOnSimulator, TheVirtualStickOpensAnswersItsVersionAndCloses) {
  sim = std::make_unique<SimProcess>(std::vector<std::string>{"--stick-version", "2.7"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  setenv("KELVARO_STICK", sim->stickLocation().c_str(), 1);

  ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1) << traceText() << sim->log();
  EXPECT_TRUE(pumpUntil([this] { return traceText().find("USB-Stick Ver 2.7\n") != std::string::npos; }, 5000))
      << traceText() << sim->log();
  EXPECT_EQ(window().pending_reply, 0);

  command(Kelvaro::ID_SEL_WIRED);
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
  EXPECT_TRUE(sim->waitForLog("stick: client disconnected")) << sim->log();

  // Switching again finds and opens the stick anew.
  ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1) << traceText() << sim->log();
  command(Kelvaro::ID_SEL_WIRED);
}
