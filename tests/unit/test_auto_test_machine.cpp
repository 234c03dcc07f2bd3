// The auto-test machine without a window: the actions of each step for the answers,
// acknowledgements and timer events it is given, and its state line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autotest_test_support.h"
#include "session/auto_test_machine.h"

namespace {

using Kind = AutoTestAction::Kind;
// kNow is the clock meters report by default. kFixedDate matches the test date the date-time step
// sets, as its trace shows (December 24, 2006 18:30:25).
const std::tm kNow = calendar(3, 5, 2026, 14, 20, 0);
const std::tm kFixedDate = calendar(24, 12, 2006, 18, 30, 25);

// Renders each action as one short line, so whole action lists compare as string vectors. value
// and second appear only for the kinds that use them.
std::vector<std::string> describe(const AutoTestActions& actions) {
  std::vector<std::string> lines;
  for (const AutoTestAction& a : actions) {
    const std::string v = std::to_string(a.value), s = std::to_string(a.second);
    switch (a.kind) {
      case Kind::Trace: lines.push_back("trace " + a.text); break;
      case Kind::ReadMeterSlot: lines.push_back("read slot " + v); break;
      case Kind::RequestData: lines.push_back("REQ_UD2 to " + v); break;
      case Kind::SetValve: lines.push_back("valve of " + v + " to " + s); break;
      case Kind::SetClock: lines.push_back("clock of " + v + (a.second ? " to the test date" : " to now")); break;
      case Kind::ArmTimer: lines.push_back("timer " + v); break;
      case Kind::CancelTimer: lines.push_back("cancel timer"); break;
      case Kind::ShowInfo: lines.push_back("info " + a.text); break;
      case Kind::ClearResults: lines.push_back("clear results"); break;
      case Kind::ShowFinished: lines.push_back("finished " + v); break;
      case Kind::ShowValveErrors: lines.push_back("valve errors " + v); break;
      case Kind::ShowDateTimeErrors: lines.push_back("date-time errors " + v); break;
      case Kind::ShowRequd2Statistics: lines.push_back("requd2 " + v + "/" + s); break;
    }
  }
  return lines;
}

// An answer frame from meter 1 carrying its clock, plus a valve position record unless valve is
// negative; a negative valve gives an answer without valve data.
std::vector<uint8_t> meter_answer(const std::tm& clock, int valve = 1) {
  if (valve < 0) return rsp_ud_frame(1, type_i_record(clock));
  return rsp_ud_frame(1, concat({type_i_record(clock), valve_position_record(static_cast<uint8_t>(valve))}));
}

// Wraps the machine together with the time in ms and the sender's period passed with every answer.
// Tests change now and period between calls.
struct Driver {
  AutoTestMachine machine;
  long long now = 0;
  std::optional<long> period = 2;

  std::vector<std::string> answer(const std::vector<uint8_t>& frame, const std::tm& clock = kNow) {
    return describe(machine.answered({frame.data(), static_cast<uint16_t>(frame.size()), clock, period, now}));
  }
  // Start, and the three further slot reads of a first start.
  void start(long rounds = 1) {
    machine.start(1, rounds);
    // The same slot-settings frame answers slots 1 to 3, which brings the machine to the start of
    // a round.
    for (int slot = 1; slot <= 3; ++slot) answer(rsp_ud_frame(0xFB, {0x0F}, 0x0E));
  }
};

TEST(AutoTestMachine, StartClearsResultsAndReadsTheSlotsFirst) {
  Driver d;
  EXPECT_EQ(describe(d.machine.start(1, 2)),
            (std::vector<std::string>{"trace \n", "trace Start Autotest\n", "clear results", "read slot 0"}));
  for (int slot = 1; slot <= 3; ++slot)
    EXPECT_EQ(d.answer(rsp_ud_frame(0xFB, {0x0F}, 0x0E)), std::vector<std::string>{"read slot " + std::to_string(slot)});
  EXPECT_EQ(d.machine.state().step, kAutoTestRoundStart);
  // A second start reads only slot 0: the round begins with its answer.
  d.machine.start(1, 1);
  // The first answer of a round begins by cancelling the timer.
  EXPECT_EQ(d.answer(meter_answer(kNow)).front(), "cancel timer");
}

// With both valve and date-time chosen, the valve test runs first. With nothing chosen, the run
// stops with an info message.
TEST(AutoTestMachine, FirstAnswerOfARoundStartsTheChosenTest) {
  const struct {
    const char* name;
    bool valve, date_time, requd2;
    std::vector<std::string> actions;
    uint8_t step;
  } cases[] = {
      {"valve first", true, true, false,
       {"trace *** VALVE TEST STARTED *** \"Close valve\"\n", "valve of 1 to 0"}, kAutoTestValveClose},
      {"date and time",
       false,
       true,
       false,
       {"trace *** Date and Time test Started *** set date to: December 24, 2006 18:30:25\n",
        "clock of 1 to the test date"},
       kAutoTestFixedDate},
      {"REQ_UD2", false, false, true, {"trace *** REQ_UD2 test Started ***\n", "REQ_UD2 to 1"}, kAutoTestRequd2},
      {"nothing chosen",
       false,
       false,
       false,
       {"cancel timer", "trace Autotest Stopped - no test selected\n", "info Autotest Stopped - no test selected"},
       kAutoTestStopped},
  };
  // A fresh Driver per case keeps the choices of one case out of the next.
  for (const auto& c : cases) {
    Driver d;
    d.machine.chooseValve(c.valve);
    d.machine.chooseDateTime(c.date_time);
    d.machine.chooseRequd2(c.requd2);
    d.start();
    EXPECT_EQ(d.answer(meter_answer(kNow)), c.actions) << c.name;
    EXPECT_EQ(d.machine.state().step, c.step) << c.name;
  }
}

// Choosing REQ_UD2 clears both other tests, so their sum is 0; unchoosing it leaves requd2_on at
// 0.
TEST(AutoTestMachine, Requd2ChoiceClearsTheOtherTwo) {
  AutoTestMachine m;
  m.chooseValve(true);
  m.chooseDateTime(true);
  m.chooseRequd2(true);
  EXPECT_EQ(m.state().valve_on + m.state().time_on, 0);
  m.chooseRequd2(false);
  EXPECT_EQ(m.state().requd2_on, 0);
}

// Worked: at now 5000, the first acknowledgement polls at once. The second arms a 20000 ms timer,
// so the poll is due at 25000. When that timer fires, the countdown trace shows 19 and the meter
// is polled again.
TEST(AutoTestMachine, AcknowledgementPollsAtOnceOnlyForTheFirstCommandOfARun) {
  Driver d;
  d.machine.chooseValve(true);
  d.machine.start(1, 1);
  d.now = 5000;
  EXPECT_EQ(describe(d.machine.acknowledged(d.now)), std::vector<std::string>{"REQ_UD2 to 1"});
  EXPECT_EQ(describe(d.machine.acknowledged(d.now)), std::vector<std::string>{"timer 20000"});
  EXPECT_EQ(d.machine.state().poll_due_ms, 25000);
  EXPECT_EQ(describe(d.machine.timerFired(d.now)),
            (std::vector<std::string>{"trace Timeout, count=19\n", "REQ_UD2 to 1"}));
}

// Twenty answers without the test date: nineteen waits, then the step fails, counts an error
// and goes on with the present time.
TEST(AutoTestMachine, StepThatNeverSucceedsFailsAfterTwentyAnswers) {
  Driver d;
  d.machine.chooseDateTime(true);
  d.start();
  d.answer(meter_answer(kNow));
  ASSERT_EQ(d.machine.state().step, kAutoTestFixedDate);
  // Answers 1 to 19 each trace a wait and rearm the 20000 ms timer; the 20th answer makes the step
  // fail.
  for (int wait = 1; wait < 20; ++wait)
    ASSERT_EQ(d.answer(meter_answer(kNow)), (std::vector<std::string>{"trace Date-Time WAIT 1\n", "timer 20000"}));
  EXPECT_EQ(d.answer(meter_answer(kNow)),
            (std::vector<std::string>{"trace Date Time FAIL state=7, hour=14\n", "date-time errors 1",
                                      "trace Forcing: Date and Time, ACTUEL TIME\n", "clock of 1 to now"}));
  // After the failure the step checks the present time. The next answer carries kNow, so it passes
  // and, with one round, ends the run.
  EXPECT_EQ(d.machine.state().step, kAutoTestPresentDate);
  EXPECT_EQ(d.answer(meter_answer(kNow)),
            (std::vector<std::string>{"trace Date and Time test, ACTUEL TIME OK\n", "finished 1", "trace \n",
                                      "trace ######### EndOfTest ########\n"}));
  EXPECT_FALSE(d.machine.running());
}

// Two rounds of the valve test. An answer without valve data only warns and stays on the step, and
// a repeated position waits. When round 1 finishes, a 1 ms timer is armed and the next answer
// starts round 2.
TEST(AutoTestMachine, ValveStepsFollowThePositionsAndRoundsRepeat) {
  Driver d;
  d.machine.chooseValve(true);
  d.start(2);
  d.answer(meter_answer(kNow, 1));
  const struct {
    int reported;
    std::vector<std::string> actions;
  } steps[] = {
      {-1, {"trace Warning: No valve data found!\n"}},
      {0, {"trace Valve CLOSED - OK\n\"Open valve without waiting for keypress\" Started\n", "valve of 1 to 1"}},
      {0, {"trace Valve WAIT 2\n", "timer 20000"}},
      {1, {"trace \"Open valve without waiting for keypress\" - OK\nClosing for next test\n", "valve of 1 to 0"}},
      {0, {"trace Closed - do next test\n\"Wait for key press to open\" Started\n", "valve of 1 to 2"}},
      {2,
       {"trace \"Now Waiting for key press to open\" - OK\n\"Open valve without waiting for keypress\" Started\n",
        "valve of 1 to 1"}},
      {1,
       {"trace \"Open valve without waiting for keypress\" - OK\n", "finished 1", "timer 1",
        "trace *** Next test round started. Tests rounds remaining: 1 ***\n"}},
      {1, {"trace *** VALVE TEST STARTED *** \"Close valve\"\n", "valve of 1 to 0"}},
  };
  for (const auto& step : steps) EXPECT_EQ(d.answer(meter_answer(kNow, step.reported)), step.actions) << step.reported;
}

// Worked: with a period of 2 s, the next poll is due in 3000 ms. With no period, 900 s is used and
// the timer is 901000 ms, that is the period plus one second. The counts go 0/0, 1/1, 2/1: the
// last clock repeats the previous one, so it is not counted as fresh, and the second round ends
// the run.
TEST(AutoTestMachine, Requd2PollsAfterTheSendersPeriodAndCountsFreshAnswers) {
  Driver d;
  d.machine.chooseRequd2(true);
  d.start(2);
  d.answer(meter_answer(kNow));
  EXPECT_EQ(d.answer(meter_answer(kNow)), (std::vector<std::string>{"requd2 0/0", "finished 0", "timer 3000"}));
  d.period = std::nullopt;
  EXPECT_EQ(d.answer(meter_answer(calendar(3, 5, 2026, 14, 21, 0))),
            (std::vector<std::string>{"requd2 1/1", "finished 1", "trace Meter 1 is in no meter slot: REQ_UD2 period 900 s\n",
                                      "timer 901000"}));
  EXPECT_EQ(d.answer(meter_answer(calendar(3, 5, 2026, 14, 21, 0))),
            (std::vector<std::string>{
                "trace ERROR DateTime NOT changed (msg missed from optionboard to dongle). Tx:2 Rx:1\n", "requd2 2/1",
                "finished 2", "trace \n", "trace ######### EndOfTest ########\n"}));
}

// After stop, an answer yields no actions at all.
TEST(AutoTestMachine, StopCancelsTheTimerAndIgnoresLaterAnswers) {
  Driver d;
  d.machine.chooseValve(true);
  d.start();
  EXPECT_EQ(describe(d.machine.stop()), (std::vector<std::string>{"cancel timer", "trace Autotest STOPPED by user\n"}));
  EXPECT_TRUE(d.answer(meter_answer(kNow)).empty());
}

// Worked: a countdown of 17 of 20 reads "poll 4 of 20" (20 - 17 + 1). Due at 117001 with now at
// 100000 leaves 17001 ms, shown rounded up as 18 s. A due time already past shows 0 s.
TEST(AutoTestMachine, StateLineNamesStepRoundAndWhatComesNext) {
  AutoTestState s;
  s.address = 1;
  s.rounds = 3;
  s.rounds_left = 2;
  s.countdown = 20;
  const struct {
    uint8_t step;
    int32_t countdown;
    AutoTestWait wait;
    long long due_ms;
    const char* line;
  } cases[] = {
      {kAutoTestStopped, 20, AutoTestWait::Nothing, 0, "Stopped"},
      {kAutoTestRoundStart, 20, AutoTestWait::SlotSettings, 0, "Round 2 of 3 | Start of round | next: meter slot settings"},
      {kAutoTestValveClose, 20, AutoTestWait::Acknowledgement, 0,
       "Round 2 of 3 | Valve test: close valve | next: acknowledgement of meter 1"},
      {kAutoTestValveKeyOpen, 17, AutoTestWait::Poll, 117001,
       "Round 2 of 3 | Valve test: wait for key press to open, poll 4 of 20 | next: poll meter 1 in 18 s"},
      {kAutoTestPresentDate, 20, AutoTestWait::Answer, 0, "Round 2 of 3 | Date/Time test: present time | next: answer of meter 1"},
      {kAutoTestRequd2, 20, AutoTestWait::Poll, 99000, "Round 2 of 3 | REQ_UD2 test | next: poll meter 1 in 0 s"},
  };
  for (const auto& c : cases) {
    s.step = c.step;
    s.countdown = c.countdown;
    s.wait = c.wait;
    s.poll_due_ms = c.due_ms;
    // The line is built for a fixed now of 100000 ms.
    EXPECT_EQ(auto_test_state_line(s, 100000), c.line);
  }
}

}  // namespace
