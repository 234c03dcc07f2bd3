// The automatic test's step machine, driven by answers handed to it as the reply dispatch
// does, with its timer fired by the test instead of waited for.
#include <string>

#include "autotest_test_support.h"
#include "gui_harness.h"
#include "hex_bytes.h"
#include "wireless_test_support.h"

namespace {

// Written to the configuration by service() before window() is asked for, so the window opened
// there has the service functions these tests use.
constexpr const char* kServiceCode = "@qzr_40293517;\n";
// The date the date-and-time test sets first. The trace shows the argument order as day, month,
// year, hour, minute, second: December 24, 2006 18:30:25.
const std::tm kFixedDate = calendar(24, 12, 2006, 18, 30, 25);

class AutoTestTest : public GuiTest {
 protected:
  AutoTestTest() { open_line = true; }
  Kelvaro& service() {
    writeConfig(kServiceCode);
    return window();
  }
  // Meter 1 as the slot reads fill it: the meter under test with a period of 2 s.
  void fillSlot(const char* address = "1") {
    window().meter_tabs[0].address_field->setText(address);
    window().meter_tabs[0].t1_field->setText("2");
  }
  // Sets the box and then sends its command, as a click does. The handler reads the new check
  // state.
  void check(FXCheckButton* box, FXSelector id, bool on = true) {
    box->setCheck(on ? TRUE : FALSE);
    command(id);
  }
  // Starts the test and answers the reads of the four meter slots that the first start makes.
  void start() {
    command(Kelvaro::ID_AUTO_TEST);
    for (int read = 0; read < 3; ++read) answer(dongle_reply());
    fillSlot();
  }
  static std::vector<uint8_t> dongle_reply() { return rsp_ud_frame(0xFB, {0x0F, 0x0B, 0x00}, 0x0E); }
  // A reply from address 1 carrying a time record for clock, a fixed record and a valve position
  // record. In the valve tests, position 0 is taken as closed, 2 as waiting for a key press, and
  // 1, the default, as neither.
  static std::vector<uint8_t> meter_answer(const std::tm& clock, uint8_t valve = 1) {
    return rsp_ud_frame(1, concat({type_i_record(clock), {0x0C, 0x13, 0x56, 0x34, 0x12, 0x00}, valve_position_record(valve)}));
  }
  // Hands the frame straight to the step machine, as the reply dispatch does. The size is cut to
  // uint16_t.
  void answer(const std::vector<uint8_t>& frame) { window().atst_ongoing(frame.data(), static_cast<uint16_t>(frame.size())); }
  // Fires the autotest timer's handler directly instead of waiting for the timer to run out.
  void poll() { window().onAutoTestTimer(nullptr, 0, nullptr); }
  std::string lastSent() {
    std::vector<std::string> rows = tx_rows(traceText());
    return rows.empty() ? "" : rows.back();
  }
  size_t count(const std::string& text) {
    std::string trace = traceText();
    size_t n = 0;
    // Searching again from at + 1 also counts overlapping occurrences.
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
    return n;
  }
  bool traced(const std::string& text) { return count(text) > 0; }
  std::string field(FXTextField* f) { return f->getText().text(); }
  // True while the window's autotest timer is pending in the application.
  bool timerArmed() { return app()->hasTimeout(&window(), Kelvaro::ID_AUTO_TEST_TIMER); }
};

// Checking REQ_UD2 clears and disables the valve and time boxes and their flags. Unchecking it
// enables them again but leaves them unchecked.
TEST_F(AutoTestTest, ReqUd2CheckExcludesTheOtherTests) {
  Kelvaro& w = service();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  check(w.check_box_time, Kelvaro::ID_CHK_TIME);
  EXPECT_EQ(w.atst_valve_on, 1);
  EXPECT_EQ(w.atst_time_on, 1);
  check(w.check_box_requd2, Kelvaro::ID_CHK_REQUD2);
  EXPECT_EQ(w.atst_requd2_on, 1);
  EXPECT_EQ(w.atst_valve_on, 0);
  EXPECT_EQ(w.atst_time_on, 0);
  EXPECT_FALSE(w.check_box_valve->getCheck());
  EXPECT_FALSE(w.check_box_valve->isEnabled());
  EXPECT_FALSE(w.check_box_time->isEnabled());
  check(w.check_box_requd2, Kelvaro::ID_CHK_REQUD2, false);
  EXPECT_EQ(w.atst_requd2_on, 0);
  EXPECT_TRUE(w.check_box_valve->isEnabled());
  EXPECT_TRUE(w.check_box_time->isEnabled());
  EXPECT_FALSE(w.check_box_time->getCheck());
}

// Each dongle answer sends the next slot read. The meter answer to the fourth read finds no test
// checked, so the machine returns to state 0 and shows one information message.
TEST_F(AutoTestTest, FirstStartReadsTheFourSlotsThenAStartWithoutTestsStops) {
  Kelvaro& w = service();
  command(Kelvaro::ID_AUTO_TEST);
  EXPECT_TRUE(traced("Start Autotest\n"));
  EXPECT_EQ(lastSent(), "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 00 DA 16");
  answer(dongle_reply());
  EXPECT_EQ(lastSent(), "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 01 DB 16");
  answer(dongle_reply());
  answer(dongle_reply());
  EXPECT_EQ(lastSent(), "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 03 DD 16");
  answer(meter_answer(local_time_now()));
  EXPECT_EQ(w.atst_state, 0);
  EXPECT_TRUE(traced("Autotest Stopped - no test selected\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Information);
  EXPECT_EQ(messages[0].text, "Autotest Stopped - no test selected");

  // A second start in the same run begins with the first answer.
  check(w.check_box_requd2, Kelvaro::ID_CHK_REQUD2);
  w.trace_text->setText(FXString::null);
  command(Kelvaro::ID_AUTO_TEST);
  answer(dongle_reply());
  // On a second start no slots are read, so the first answer already starts REQ_UD2 in state 9 and
  // sends the poll.
  EXPECT_EQ(w.atst_state, 9);
  EXPECT_TRUE(traced("*** REQ_UD2 test Started ***\n"));
  EXPECT_EQ(lastSent(), "10 5B 01 5C 16");
}

TEST_F(AutoTestTest, DateAndTimeRoundSetsTheFixedDateThenThePresentTime) {
  Kelvaro& w = service();
  check(w.check_box_time, Kelvaro::ID_CHK_TIME);
  start();
  answer(meter_answer(local_time_now()));
  EXPECT_TRUE(traced("*** Date and Time test Started *** set date to: December 24, 2006 18:30:25\n"));
  // The fixed date is sent and the machine waits in state 7. The acknowledgement arms the timer
  // for more than 15 s, and the poll it leads to traces the countdown of 20.
  EXPECT_EQ(w.atst_state, 7);
  EXPECT_EQ(lastSent(), "68 0B 0B 68 53 01 51 06 6D 19 1E 12 D8 0C 00 45 16");

  w.atst_ack_0xe5();
  EXPECT_TRUE(timerArmed());
  EXPECT_GT(app()->remainingTimeout(&w, Kelvaro::ID_AUTO_TEST_TIMER), 15000u);
  poll();
  EXPECT_TRUE(traced("Timeout, count=20\n"));
  EXPECT_EQ(lastSent(), "10 5B 01 5C 16");

  answer(meter_answer(kFixedDate));
  EXPECT_TRUE(traced("Date and Time TESTTIME OK\n"));
  EXPECT_TRUE(traced("*** Date and Time test, ACTUEL TIME Started ***\n"));
  EXPECT_EQ(w.atst_state, 8);
  std::vector<uint8_t> sent = bytes_from_hex(lastSent());
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(hex_of(sent.data(), 9), "68 0B 0B 68 53 01 51 06 6D");
  // Index 11 of the second clock frame holds the present hour.
  EXPECT_EQ(sent[11], local_time_now().tm_hour);

  w.atst_ack_0xe5();
  poll();
  answer(meter_answer(local_time_now()));
  EXPECT_TRUE(traced("Date and Time test, ACTUEL TIME OK\n"));
  EXPECT_TRUE(traced("######### EndOfTest ########\n"));
  EXPECT_EQ(w.atst_state, 0);
  EXPECT_EQ(field(w.atst_finished_field), "1");
  // One round with the time test checked: one finished round and no time error.
  EXPECT_EQ(field(w.atst_time_errors_field), "0");
}

TEST_F(AutoTestTest, ValveRoundClosesOpensClosesWaitsForKeyAndOpens) {
  Kelvaro& w = service();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  // Two rounds, so the valve round ends by starting the next one rather than the end of the test.
  w.atst_rounds_field->setText("2");
  start();
  answer(meter_answer(local_time_now(), 1));
  EXPECT_TRUE(traced("*** VALVE TEST STARTED *** \"Close valve\"\n"));
  EXPECT_EQ(lastSent(), "68 07 07 68 53 01 51 01 FD 1F 00 C2 16");
  const struct {
    uint8_t position;  // what the meter reports
    const char* line;
    const char* next;  // what is sent then
  } steps[] = {
      {0, "Valve CLOSED - OK\n", "68 07 07 68 53 01 51 01 FD 1F 01 C3 16"},
      {1, "Closing for next test\n", "68 07 07 68 53 01 51 01 FD 1F 00 C2 16"},
      {0, "\"Wait for key press to open\" Started\n", "68 07 07 68 53 01 51 01 FD 1F 02 C4 16"},
      {2, "\"Now Waiting for key press to open\" - OK\n", "68 07 07 68 53 01 51 01 FD 1F 01 C3 16"},
  };
  // Each step is an acknowledgement, then a poll, then the meter's reported position. That
  // position decides the trace line and the next valve command.
  for (const auto& step : steps) {
    w.atst_ack_0xe5();
    poll();
    answer(meter_answer(local_time_now(), step.position));
    EXPECT_TRUE(traced(step.line)) << step.line;
    EXPECT_EQ(lastSent(), step.next) << step.line;
  }
  w.atst_ack_0xe5();
  poll();
  answer(meter_answer(local_time_now(), 1));
  // The open check passes twice in the round: once at the second step's answer and once at this
  // final one.
  EXPECT_EQ(count("\"Open valve without waiting for keypress\" - OK\n"), 2u);
  EXPECT_TRUE(traced("*** Next test round started. Tests rounds remaining: 1 ***\n"));
  EXPECT_EQ(w.atst_state, 1);
  EXPECT_EQ(w.atst_countdown, 20);
  EXPECT_EQ(field(w.atst_finished_field), "1");
  EXPECT_TRUE(timerArmed());
  // The next round's timer is armed to fire at once. Its poll's answer moves the machine from
  // state 1 to state 2.
  EXPECT_LE(app()->remainingTimeout(&w, Kelvaro::ID_AUTO_TEST_TIMER), 1u);
  poll();
  EXPECT_EQ(lastSent(), "10 5B 01 5C 16");
  answer(meter_answer(local_time_now(), 1));
  EXPECT_EQ(w.atst_state, 2) << "the next round starts with the first answer";
}

TEST_F(AutoTestTest, ValveThatNeverClosesIsForcedOnAfterTwentyPolls) {
  Kelvaro& w = service();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  start();
  answer(meter_answer(local_time_now(), 1));
  ASSERT_EQ(w.atst_state, 2);
  // 19 polls each find the valve still at position 1, and each traces a wait line without a
  // failure.
  for (int poll_count = 1; poll_count < 20; ++poll_count) {
    w.atst_ack_0xe5();
    poll();
    answer(meter_answer(local_time_now(), 1));
  }
  EXPECT_EQ(count("Valve WAIT 1\n"), 19u);
  EXPECT_FALSE(traced("Valve FAIL"));
  EXPECT_EQ(w.atst_state, 2);
  // The 20th poll comes without an acknowledgement. Its answer records a failure with the hour of
  // the answer's clock, counts one valve error, forces the open command and restarts the countdown
  // at 20 in state 3.
  poll();
  std::tm clock = local_time_now();
  answer(meter_answer(clock, 1));
  EXPECT_TRUE(traced("Valve FAIL state=2, hour=" + std::to_string(clock.tm_hour) + "\n"));
  EXPECT_TRUE(traced("Forcing: Open valve without waiting for keypress\n"));
  EXPECT_EQ(field(w.atst_valve_errors_field), "1");
  EXPECT_EQ(w.atst_state, 3);
  EXPECT_EQ(w.atst_countdown, 20);
  EXPECT_EQ(lastSent(), "68 07 07 68 53 01 51 01 FD 1F 01 C3 16");
}

TEST_F(AutoTestTest, AnswerWithoutValveDataOnlyWarnsDuringTheValveTest) {
  Kelvaro& w = service();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  start();
  answer(meter_answer(local_time_now(), 1));
  // A meter answer with only the time record warns. The step and the countdown stay as they were.
  answer(rsp_ud_frame(1, type_i_record(local_time_now())));
  EXPECT_TRUE(traced("Warning: No valve data found!\n"));
  EXPECT_EQ(w.atst_state, 2);
  EXPECT_EQ(w.atst_countdown, 20);
}

// One REQ_UD2 round: whether the second answer carries a new time, and the texts the five counter
// fields must show afterwards.
struct Requd2Case {
  const char* name;
  bool fresh;
  const char* requested;
  const char* received;
  const char* missed;
  const char* received_percent;
  const char* missed_percent;
};

TEST_F(AutoTestTest, Requd2RoundCountsFreshAndRepeatedAnswers) {
  // Order matters. The repeated case runs first, through the first start and its slot reads. The
  // fresh case is a second start, which reads no slots, so one dongle reply starts it.
  const Requd2Case cases[] = {
      {"repeated answer", false, "1", "0", "1", "0 %", "100 %"},
      {"fresh answer", true, "1", "1", "0", "100.0 %", "0.0 %"},
  };
  Kelvaro& w = service();
  check(w.check_box_requd2, Kelvaro::ID_CHK_REQUD2);
  for (const Requd2Case& c : cases) {
    w.trace_text->setText(FXString::null);
    if (c.fresh) {
      command(Kelvaro::ID_AUTO_TEST);  // the second start reads no further slots
      fillSlot();
      answer(dongle_reply());
    } else {
      start();
      answer(meter_answer(local_time_now()));
    }
    ASSERT_EQ(w.atst_state, 9) << c.name;
    // The first meter answer only sets the base time: the requested count stays 0 while one
    // REQ_UD2 package is counted as sent.
    std::tm first = calendar(1, 2, 2026, 3, 4, 5);
    answer(meter_answer(first));
    EXPECT_EQ(field(w.requd2_requested_field), "0") << c.name;
    EXPECT_EQ(w.TxRequd2Packages, 1) << c.name;
    FXuint period = app()->remainingTimeout(&w, Kelvaro::ID_AUTO_TEST_TIMER);
    EXPECT_TRUE(period > 2000 && period <= 3000) << c.name << ": polled again after T1 + 1 s, not " << period;
    poll();
    EXPECT_EQ(lastSent(), "10 5B 01 5C 16") << c.name;
    // The fresh case's answer is 15 minutes later. The repeated case returns the same time, which
    // counts as a missed message and traces Tx:1 Rx:0.
    answer(meter_answer(c.fresh ? calendar(1, 2, 2026, 3, 19, 5) : first));
    EXPECT_EQ(traced("ERROR DateTime NOT changed (msg missed from optionboard to dongle). Tx:1 Rx:0\n"), !c.fresh)
        << c.name;
    EXPECT_EQ(field(w.requd2_requested_field), c.requested) << c.name;
    EXPECT_EQ(field(w.requd2_received_field), c.received) << c.name;
    EXPECT_EQ(field(w.requd2_missed_field), c.missed) << c.name;
    EXPECT_EQ(field(w.requd2_received_percent_field), c.received_percent) << c.name;
    EXPECT_EQ(field(w.requd2_missed_percent_field), c.missed_percent) << c.name;
    EXPECT_TRUE(traced("######### EndOfTest ########\n")) << c.name;
    EXPECT_EQ(w.atst_state, 0) << c.name;
  }
}

TEST_F(AutoTestTest, Requd2AgainstAMeterInNoSlotPollsEvery900Seconds) {
  Kelvaro& w = service();
  check(w.check_box_requd2, Kelvaro::ID_CHK_REQUD2);
  w.atst_rounds_field->setText("3");
  start();
  // Slot 1 now holds address 7, so meter 1 is in no slot. The period then becomes 900 s, and the
  // notice is traced once although two answers arrive.
  fillSlot("7");
  answer(meter_answer(local_time_now()));
  answer(meter_answer(local_time_now()));
  EXPECT_EQ(count("Meter 1 is in no meter slot: REQ_UD2 period 900 s\n"), 1u);
  EXPECT_EQ(app()->remainingTimeout(&w, Kelvaro::ID_AUTO_TEST_TIMER) / 1000, 900u);
}

TEST_F(AutoTestTest, ClockCommandsInSecureFormCarryBothDates) {
  Kelvaro& w = service();
  // Meter 1 sits in the third slot with options and a key, so the clock commands go out in secure
  // form, and each call traces two rows.
  w.meter_tabs[2].address_field->setText("1");
  w.meter_tabs[2].options_field->setText("07");
  w.meter_tabs[2].key_field->setText("000102030405060708090A0B0C0D0E0F");
  const std::string fixed = "06 6D 19 1E 12 D8 0C 00";
  // Mode 1 puts the fixed date at offset 19 and the present time at 11. Mode 0 swaps them. The
  // present time's hour is at its index 4.
  for (uint8_t mode : {1, 0}) {
    w.trace_text->setText(FXString::null);
    w.atst_watch_set_fixed_date(mode, 1);
    std::vector<std::string> rows = tx_rows(traceText());
    ASSERT_EQ(rows.size(), 2u);
    std::vector<uint8_t> plain = bytes_from_hex(rows[0]);
    ASSERT_EQ(plain.size(), 27u);
    EXPECT_EQ(hex_of(plain.data() + 6, 5), "5A 00 00 10 04");
    std::string first = hex_of(plain.data() + 11, 8), second = hex_of(plain.data() + 19, 8);
    EXPECT_EQ(mode == 1 ? second : first, fixed) << "mode " << int(mode);
    std::vector<uint8_t> present = bytes_from_hex(mode == 1 ? first : second);
    EXPECT_EQ(present[4], local_time_now().tm_hour) << "mode " << int(mode);
  }
}

// Stopping returns the machine to state 0 and takes away the armed autotest timer.
TEST_F(AutoTestTest, StopTestEndsTheTestAndItsTimer) {
  Kelvaro& w = service();
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  start();
  answer(meter_answer(local_time_now()));
  w.atst_ack_0xe5();
  ASSERT_TRUE(timerArmed());
  command(Kelvaro::ID_AUTO_STOP);
  EXPECT_EQ(w.atst_state, 0);
  EXPECT_FALSE(timerArmed());
  EXPECT_TRUE(traced("Autotest STOPPED by user\n"));
}

// The state line on the tab follows the machine and counts down while the test runs.
TEST_F(AutoTestTest, StateLineShowsStepRoundAndNextAction) {
  Kelvaro& w = service();
  // The state line shows the round, the step and the next action. After the acknowledgement it
  // counts down to the poll, using a second timer that stop also removes.
  auto line = [&] { return std::string(w.atst_state_label->getText().text()); };
  EXPECT_EQ(line(), "Stopped");
  check(w.check_box_valve, Kelvaro::ID_CHK_VALVE);
  start();
  EXPECT_EQ(field(w.atst_valve_errors_field), "0");
  EXPECT_EQ(field(w.atst_time_errors_field), "0");
  answer(meter_answer(local_time_now(), 1));
  EXPECT_EQ(line(), "Round 1 of 1 | Valve test: close valve | next: acknowledgement of meter 1");
  w.atst_ack_0xe5();
  EXPECT_EQ(line(), "Round 1 of 1 | Valve test: close valve | next: poll meter 1 in 20 s");
  EXPECT_TRUE(app()->hasTimeout(&w, Kelvaro::ID_AUTO_TEST_STATE_TIMER));
  command(Kelvaro::ID_AUTO_STOP);
  EXPECT_EQ(line(), "Stopped");
  EXPECT_FALSE(app()->hasTimeout(&w, Kelvaro::ID_AUTO_TEST_STATE_TIMER));
}

}  // namespace
