// The automatic test against the option board of kelvaro-sim on the wired link. The 20-second
// and transmit-period waits are cut short: the test fires the auto-test timer itself as soon
// as the program has armed it.
#include <unistd.h>

#include <chrono>
#include <string>

#include "service_sim_fixture.h"

namespace {

constexpr const char* kWrongKey = "0F0E0D0C0B0A09080706050403020100";

class AutoTestOnSimulator : public ServiceOnSimulator {
 protected:
  void check(FXCheckButton* box, FXSelector id) {
    box->setCheck(TRUE);
    command(id);
  }

  bool timerArmed() { return app()->hasTimeout(&window(), Kelvaro::ID_AUTO_TEST_TIMER); }

  // Waits for the program to arm its auto-test timer and fires it at once.
  bool firePoll() {
    if (!pumpUntil([this] { return timerArmed(); })) return false;
    app()->removeTimeout(&window(), Kelvaro::ID_AUTO_TEST_TIMER);
    window().onAutoTestTimer(nullptr, 0, nullptr);
    return true;
  }

  // Fires every poll until the trace shows `text` or the test stops; false if it stalls.
  bool runUntil(const std::string& text, int max_polls = 40) {
    for (int polls = 0; polls <= max_polls; ++polls) {
      if (!pumpUntil([&] { return traced(text) || timerArmed() || window().atst_state == 0; })) return false;
      if (traced(text)) return true;
      if (window().atst_state == 0 || !firePoll()) return false;
    }
    return false;
  }

  std::string field(FXTextField* f) { return f->getText().text(); }
};

TEST_F(AutoTestOnSimulator, ValveAndDateTimeRoundCompletes) {
  Kelvaro& w = window();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  check(w.check_box_time, Kelvaro::ID_CHK_TIME);
  command(Kelvaro::ID_AUTO_TEST);
  ASSERT_TRUE(runUntil("######### EndOfTest ########\n")) << traceText() << sim->log();
  for (const char* line : {"*** VALVE TEST STARTED *** \"Close valve\"\n", "Valve CLOSED - OK\n",
                           "Closed - do next test\n", "\"Now Waiting for key press to open\" - OK\n",
                           "\"*** Date and Time test TESTTIME Started ***\" set date to: December 24, 2006 18:30:25\n",
                           "Date and Time TESTTIME OK\n", "Date and Time test, ACTUEL TIME OK\n"})
    EXPECT_TRUE(traced(line)) << line;
  EXPECT_EQ(traceCount("\"Open valve without waiting for keypress\" - OK\n"), 2u);
  EXPECT_FALSE(traced("FAIL"));
  EXPECT_FALSE(traced("WAIT"));
  EXPECT_EQ(field(w.atst_finished_field), "1");
  EXPECT_EQ(field(w.atst_valve_errors_field), "0");
  EXPECT_EQ(field(w.atst_time_errors_field), "0");
  EXPECT_TRUE(sim->waitForLog("valve := 2")) << sim->log();
  EXPECT_TRUE(sim->waitForLog("clock set (type I)")) << sim->log();
  EXPECT_EQ(w.meter_tabs[0].address_field->getText(), "1") << "the test read the meter slots";
}

// The close command goes secure with a key the option board does not have, so the valve
// stays open: twenty polls, then the step fails and the test forces the next step.
TEST_F(AutoTestOnSimulator, ValveThatNeverClosesFailsAfterTwentyPolls) {
  Kelvaro& w = window();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  command(Kelvaro::ID_AUTO_TEST);
  ASSERT_TRUE(pumpUntil([&] { return w.meter_tabs[0].address_field->getText() == "1"; })) << traceText();
  w.meter_tabs[0].options_field->setText("07");
  w.meter_tabs[0].key_field->setText(kWrongKey);
  ASSERT_TRUE(pumpUntil([&] { return w.atst_state == 2; })) << traceText();
  // The board ignores the command and sends no acknowledgement, so nothing arms the first
  // poll: the test sends it itself.
  pump(300);
  EXPECT_FALSE(timerArmed());
  w.onAutoTestTimer(nullptr, 0, nullptr);
  ASSERT_TRUE(runUntil("Forcing: Open valve without waiting for keypress\n")) << traceText() << sim->log();
  EXPECT_EQ(traceCount("Valve WAIT 1\n"), 19u);
  EXPECT_TRUE(traced("Valve FAIL state=2, hour="));
  EXPECT_EQ(field(w.atst_valve_errors_field), "1");
  EXPECT_EQ(w.atst_state, 3);
  EXPECT_TRUE(sim->waitForLog("does not decrypt with the slot KEY")) << sim->log();
  command(Kelvaro::ID_AUTO_STOP);
}

TEST_F(AutoTestOnSimulator, ReqUd2RoundWithAFreshThenARepeatedAnswer) {
  Kelvaro& w = window();
  check(w.check_box_requd2, Kelvaro::ID_CHK_REQUD2);

  // Fresh: the second answer comes more than a second after the first.
  command(Kelvaro::ID_AUTO_TEST);
  ASSERT_TRUE(pumpUntil([&] { return w.TxRequd2Packages == 1; })) << traceText();
  EXPECT_EQ(app()->remainingTimeout(&w, Kelvaro::ID_AUTO_TEST_TIMER) / 1000, 900u) << "T1 900 s of Meter 1, plus 1 s";
  pump(1100);
  ASSERT_TRUE(firePoll());
  ASSERT_TRUE(pumpUntil([&] { return w.atst_state == 0; })) << traceText();
  EXPECT_FALSE(traced("ERROR DateTime NOT changed"));
  EXPECT_EQ(field(w.requd2_requested_field), "1");
  EXPECT_EQ(field(w.requd2_received_field), "1");
  EXPECT_EQ(field(w.requd2_missed_field), "0");
  EXPECT_EQ(field(w.requd2_received_percent_field), "100.0 %");
  EXPECT_EQ(field(w.requd2_missed_percent_field), "0.0 %");

  // Repeated: both answers within one second of the board's clock (the second start reads no
  // further slots, so the three exchanges take a few hundred milliseconds).
  while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) > std::chrono::milliseconds(20))
    usleep(1000);
  command(Kelvaro::ID_AUTO_TEST);
  ASSERT_TRUE(pumpUntil([&] { return w.TxRequd2Packages == 1; })) << traceText();
  ASSERT_TRUE(firePoll());
  ASSERT_TRUE(pumpUntil([&] { return w.atst_state == 0; })) << traceText();
  EXPECT_TRUE(traced("ERROR DateTime NOT changed (msg missed from optionboard to dongle). Tx:1 Rx:0\n"));
  EXPECT_EQ(field(w.requd2_requested_field), "1");
  EXPECT_EQ(field(w.requd2_received_field), "0");
  EXPECT_EQ(field(w.requd2_missed_field), "1");
  EXPECT_EQ(field(w.requd2_received_percent_field), "0 %");
  EXPECT_EQ(field(w.requd2_missed_percent_field), "100 %");
  EXPECT_EQ(traceCount("######### EndOfTest ########\n"), 2u);
}

TEST_F(AutoTestOnSimulator, StopTestEndsTheTestWhileItWaits) {
  Kelvaro& w = window();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  command(Kelvaro::ID_AUTO_TEST);
  ASSERT_TRUE(pumpUntil([this] { return timerArmed(); })) << traceText();
  command(Kelvaro::ID_AUTO_STOP);
  EXPECT_EQ(w.atst_state, 0);
  EXPECT_FALSE(timerArmed());
  EXPECT_TRUE(traced("Autotest STOPPED by user\n"));
  size_t polls = traceCount("Timeout, count=");
  pump(300);
  EXPECT_EQ(traceCount("Timeout, count="), polls);
}

}  // namespace
