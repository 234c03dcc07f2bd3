// The automatic test: rounds of valve, date-and-time or REQ_UD2 tests against one meter,
// driven by the frames that come back and by the auto-test timer.
#include <algorithm>
#include <ctime>

#include "app/Kelvaro.h"
#include "autotest/autotest_checks.h"
#include "service/meter_sender.h"

namespace {

// This is how many answers a step may wait for. atst_wait fails the step on the answer that finds
// the countdown at 1, so a step starting at 20 writes 19 wait lines and fails on the 20th answer
// without its expected value.
constexpr int32_t kWaits = 20;
// Milliseconds before the next poll once a command is acknowledged or a step waits.
constexpr FXuint kPollDelayMs = 20000;
constexpr long kUnknownMeterPeriod = 900;  // T1 of an erased meter slot
// These are only selectors for print_errors: the first two count an error, and the third refreshes
// the REQ_UD2 statistics.
constexpr int kValveErrorCode = 125, kDateTimeErrorCode = 126, kRequd2StatisticsCode = 127;

// Valve steps use the whole range 2 to 6, and their index into kValveSteps is the state minus
// STATE_VALVE_FIRST.
enum : uint8_t {
  STATE_STOPPED = 0,
  STATE_ROUND_START = 1,
  STATE_VALVE_FIRST = 2,
  STATE_VALVE_LAST = 6,
  STATE_FIXED_DATE = 7,
  STATE_CURRENT_DATE = 8,
  STATE_REQUD2 = 9,
};

// Valve steps 2..6: the position each expects, its trace lines and the command that follows.
struct ValveStep {
  uint8_t expected;
  const char* ok_lines;
  const char* wait_line;
  const char* forcing_line;  // null: the valve test ends
  uint8_t next_position;
};
// The entries stand in state order, five of them for states 2 to 6. Only the last has no forcing
// line, which ends the valve test whether or not its position came.
constexpr ValveStep kValveSteps[] = {
    {0, "Valve CLOSED - OK\n\"Open valve without waiting for keypress\" Started\n", "Valve WAIT 1\n",
     "Forcing: Open valve without waiting for keypress\n", 1},
    {1, "\"Open valve without waiting for keypress\" - OK\nClosing for next test\n", "Valve WAIT 2\n",
     "Forcing: Closing for next test\n", 0},
    {0, "Closed - do next test\n\"Wait for key press to open\" Started\n", "Valve WAIT 3\n",
     "Forcing: Wait for key press to open\n", 2},
    {2, "\"Now Waiting for key press to open\" - OK\n\"Open valve without waiting for keypress\" Started\n",
     "Valve WAIT 4\n", "Forcing: Open valve without waiting for keypress\n", 1},
    {1, "\"Open valve without waiting for keypress\" - OK\n", "Valve WAIT 5\n", nullptr, 0},
};

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// Resets the counters and result fields, then reads meter slot 0; while the countdown stays full,
// answers read further slots before the first round starts. The rounds count is the leading number
// of the field's text.
long Kelvaro::onCmdAutoTest(FXObject*, FXSelector, void*) {
  atst_address = txCmdsAddress();
  atst_state = STATE_ROUND_START;
  atst_countdown = kWaits;
  writeToRS232IN("\n");
  writeToRS232IN("Start Autotest\n");
  atst_rounds_left = static_cast<int32_t>(leading_number(atst_rounds_field->getText().text()));
  for (FXTextField* field : {atst_finished_field, atst_valve_errors_field, atst_time_errors_field,
                             requd2_requested_field, requd2_received_field, requd2_received_percent_field,
                             requd2_missed_field, requd2_missed_percent_field})
    field->setText(FXString::null);
  ValveErrors = DateTimeErrors = TxRequd2Packages = RxRequd2Packages = 0;
  get_meter_data(0);
  return 1;
}

long Kelvaro::onCmdAutoStop(FXObject*, FXSelector, void*) {
  atst_state = STATE_STOPPED;
  // Removing the timeout keeps a pending poll from reaching the meter after the stop.
  getApp()->removeTimeout(this, ID_AUTO_TEST_TIMER);
  writeToRS232IN("Autotest STOPPED by user\n");
  return 1;
}

long Kelvaro::onAutoTestTimer(FXObject*, FXSelector, void*) {
  // Each timeout polls once; the answer comes back through atst_ongoing, which decides the step.
  writeToRS232IN(FXStringFormat("Timeout, count=%u\n", static_cast<unsigned>(atst_countdown)).text());
  atst_data_req(atst_address);
  return 1;
}

// After every test command the meter is polled 20 s after it acknowledged.
void Kelvaro::atst_ack_0xe5() {
  // A full countdown at the round start marks the first acknowledgment, so the meter is polled at
  // once. The lowered countdown also ends the slot reads in atst_ongoing. Every other
  // acknowledgment waits the poll delay.
  if (atst_state == STATE_ROUND_START && atst_countdown == kWaits) {
    atst_countdown = kWaits - 1;
    atst_data_req(atst_address);
  } else {
    getApp()->addTimeout(this, ID_AUTO_TEST_TIMER, kPollDelayMs);
  }
}

void Kelvaro::atst_data_req(uint8_t address) { send_meter_short_frame(*this, address, CONTROL_REQ_UD2); }

// Mode 1 sets the fixed test date, mode 0 the present time; the secure block carries the
// other of the two first.
void Kelvaro::atst_watch_set_fixed_date(uint8_t mode, uint8_t address) {
  DateTimeRecord now = current_date_time();
  const DateTimeRecord& wanted = mode == 1 ? ATST_FIXED_DATE : now;
  const DateTimeRecord& other = mode == 1 ? now : ATST_FIXED_DATE;
  std::vector<uint8_t> record(wanted.begin(), wanted.end());
  send_meter_command(*this, address, {record, other, record, false});
}

// Error counters rise before they are shown, so the first valve error shows 1; any code other than
// the three does nothing.
void Kelvaro::print_errors(int code) {
  if (code == kValveErrorCode) {
    atst_valve_errors_field->setText(FXStringFormat("%d", ++ValveErrors));
  } else if (code == kDateTimeErrorCode) {
    atst_time_errors_field->setText(FXStringFormat("%d", ++DateTimeErrors));
  } else if (code == kRequd2StatisticsCode) {
    Requd2Statistics s = atst_requd2_statistics(TxRequd2Packages, RxRequd2Packages);
    requd2_requested_field->setText(s.requested.c_str());
    requd2_received_field->setText(s.received.c_str());
    requd2_missed_field->setText(s.missed.c_str());
    requd2_received_percent_field->setText(s.received_percent.c_str());
    requd2_missed_percent_field->setText(s.missed_percent.c_str());
  }
}

void Kelvaro::atst_ongoing(const uint8_t* frame, uint16_t length) {
  // While read4meters is 2 or less, each answer asks for the next slot; the answer after that
  // falls through and starts the round.
  if (atst_state == STATE_ROUND_START && atst_countdown == kWaits && read4meters <= 2) {
    get_meter_data(++read4meters);
    return;
  }
  int valve = atst_valve_position(frame, length);
  // With the valve test chosen, every state but the round start needs valve data in the answer,
  // the date-time states included.
  bool valve_test = (atst_state >= STATE_VALVE_FIRST && atst_state <= STATE_VALVE_LAST) ||
                    (atst_state != STATE_ROUND_START && atst_valve_on == 1);
  // Such an answer is dropped before any step runs, so neither the countdown nor the timer
  // changes.
  if (valve < 0 && valve_test) {
    writeToRS232IN("Warning: No valve data found!\n");
    return;
  }
  if (atst_state == STATE_ROUND_START) {
    atst_start_round();
  } else if (atst_state >= STATE_VALVE_FIRST && atst_state <= STATE_VALVE_LAST) {
    atst_valve_step(valve, frame, length);
  } else if (atst_state == STATE_FIXED_DATE) {
    atst_fixed_date_step(frame, length);
  } else if (atst_state == STATE_CURRENT_DATE) {
    if (atst_has_current_date(frame, length, local_now())) {
      writeToRS232IN("Date and Time test, ACTUEL TIME OK\n");
      atst_end_of_round();
    } else if (atst_wait("Date-Time WAIT 2\n", frame, length)) {
      atst_end_of_round();
    }
  } else if (atst_state == STATE_REQUD2) {
    atst_requd2_step(frame, length);
  }
}

// Starts the first chosen test in the order valve, date-time, REQ_UD2. The valve test hands on to
// the date-time test, while REQ_UD2 only starts alone; each command's acknowledgment arms the next
// poll.
void Kelvaro::atst_start_round() {
  if (atst_valve_on) {
    writeToRS232IN("*** VALVE TEST STARTED *** \"Close valve\"\n");
    atst_state = STATE_VALVE_FIRST;
    atst_valve_output(0, atst_address);
  } else if (atst_time_on) {
    writeToRS232IN("*** Date and Time test Started *** set date to: December 24, 2006 18:30:25\n");
    atst_state = STATE_FIXED_DATE;
    atst_watch_set_fixed_date(1, atst_address);
  } else if (atst_requd2_on) {
    writeToRS232IN("*** REQ_UD2 test Started ***\n");
    atst_state = STATE_REQUD2;
    atst_data_req(atst_address);
  } else {
    atst_state = STATE_STOPPED;
    getApp()->removeTimeout(this, ID_AUTO_TEST_TIMER);
    writeToRS232IN("Autotest Stopped - no test selected\n");
    showInfo(app_title, "Autotest Stopped - no test selected");
  }
}

// One wait of the current step: true when the step has run out of waits, after its fail line
// and error count.
bool Kelvaro::atst_wait(const char* wait_line, const uint8_t* frame, uint16_t length) {
  // The countdown is compared before it drops, so 2 gives one more wait and 1 gives the fail.
  if (atst_countdown-- != 1) {
    writeToRS232IN(wait_line);
    getApp()->addTimeout(this, ID_AUTO_TEST_TIMER, kPollDelayMs);
    return false;
  }
  // This is called only from valve and date-time steps, so states up to 6 count as valve errors
  // and states 7 and 8 as date-time errors.
  bool valve_step = atst_state <= STATE_VALVE_LAST;
  unsigned hour = length > 23 ? frame[23] : 0;  // the hour of a date-time record opening the data
  writeToRS232IN(FXStringFormat(valve_step ? "Valve FAIL state=%u, hour=%u\n" : "Date Time FAIL state=%u, hour=%u\n",
                                static_cast<unsigned>(atst_state), hour)
                     .text());
  print_errors(valve_step ? kValveErrorCode : kDateTimeErrorCode);
  // The countdown is full again, so the step the caller forces next gets its own 20 answers.
  atst_countdown = kWaits;
  return true;
}

void Kelvaro::atst_valve_step(int valve, const uint8_t* frame, uint16_t length) {
  // Example: state 3 takes entry 1, which expects 1; on a 1 it moves to state 4 and sends position
  // 0.
  const ValveStep& step = kValveSteps[atst_state - STATE_VALVE_FIRST];
  if (valve == step.expected) {
    writeToRS232IN(step.ok_lines);
    if (!step.forcing_line) return atst_end_of_valve_test();
    ++atst_state;
    atst_countdown = kWaits;
    atst_valve_output(step.next_position, atst_address);
  } else if (atst_wait(step.wait_line, frame, length)) {
    if (!step.forcing_line) return atst_end_of_valve_test();
    writeToRS232IN(step.forcing_line);
    ++atst_state;
    atst_valve_output(step.next_position, atst_address);
  }
}

void Kelvaro::atst_end_of_valve_test() {
  // Without the date-time test the round ends here; otherwise the same fixed date as at a round
  // start is set.
  if (!atst_time_on) return atst_end_of_round();
  writeToRS232IN("\"*** Date and Time test TESTTIME Started ***\" set date to: December 24, 2006 18:30:25\n");
  atst_state = STATE_FIXED_DATE;
  atst_watch_set_fixed_date(1, atst_address);
}

void Kelvaro::atst_fixed_date_step(const uint8_t* frame, uint16_t length) {
  // Seeing the fixed date moves on to setting the present time; running out of waits forces the
  // same move after the error is counted.
  if (atst_has_fixed_date(frame, length)) {
    writeToRS232IN("Date and Time TESTTIME OK\n");
    atst_state = STATE_CURRENT_DATE;
    atst_countdown = kWaits;
    atst_watch_set_fixed_date(0, atst_address);
    writeToRS232IN("*** Date and Time test, ACTUEL TIME Started ***\n");
  } else if (atst_wait("Date-Time WAIT 1\n", frame, length)) {
    writeToRS232IN("Forcing: Date and Time, ACTUEL TIME\n");
    atst_state = STATE_CURRENT_DATE;
    atst_watch_set_fixed_date(0, atst_address);
  }
}

void Kelvaro::atst_end_of_round() {
  // The check follows the decrement, so a rounds count of 0 still runs one round; with 3, the
  // third ended round stops the test.
  --atst_rounds_left;
  atst_show_finished();
  if (atst_rounds_left <= 0) {
    atst_state = STATE_STOPPED;
    writeToRS232IN("\n");
    writeToRS232IN("######### EndOfTest ########\n");
    return;
  }
  atst_countdown = kWaits;
  // A one-millisecond timeout polls at once, and the answer meets STATE_ROUND_START with a full
  // countdown.
  getApp()->addTimeout(this, ID_AUTO_TEST_TIMER, 1);
  atst_state = STATE_ROUND_START;
  writeToRS232IN(FXStringFormat("*** Next test round started. Tests rounds remaining: %u ***\n",
                                static_cast<unsigned>(atst_rounds_left))
                     .text());
}

void Kelvaro::atst_show_finished() {
  // The rounds field is read again here, so the shown count follows its present text: 5 rounds
  // with 3 left show 2.
  long rounds = leading_number(atst_rounds_field->getText().text());
  atst_finished_field->setText(FXStringFormat("%u", static_cast<unsigned>(rounds - atst_rounds_left)));
}

// Each answer of the REQ_UD2 test; the meter is polled again after its transmit period.
void Kelvaro::atst_requd2_step(const uint8_t* frame, uint16_t length) {
  // atst_requd2_fresh judges the answer together with the three packet counters; a stale answer is
  // only traced.
  if (!atst_requd2_fresh(frame, length, TxRequd2Packages, RxRequd2Packages, DateTimeRequd2Packages))
    writeToRS232IN(FXStringFormat("ERROR DateTime NOT changed (msg missed from optionboard to dongle). Tx:%d Rx:%d\n",
                                  TxRequd2Packages, RxRequd2Packages)
                       .text());
  print_errors(kRequd2StatisticsCode);
  atst_show_finished();
  // The decrement comes before the test against -1, so with 2 rounds the third answer ends the
  // test.
  if (--atst_rounds_left < 0) {
    atst_state = STATE_STOPPED;
    writeToRS232IN("\n");
    writeToRS232IN("######### EndOfTest ########\n");
    return;
  }
  // The next poll waits the sender's T1 plus one second, with byte 5 of the answer taken as the
  // address; a T1 of 60 gives 61000 ms. Tx then counts that coming request.
  getApp()->addTimeout(this, ID_AUTO_TEST_TIMER, static_cast<FXuint>((atst_period(frame[5]) + 1) * 1000));
  ++TxRequd2Packages;
}

// Transmit period of the meter at `address` from its slot's T1 field.
long Kelvaro::atst_period(uint8_t address) {
  // A negative T1 counts as 0, so the poll never comes sooner than one second; an address in no
  // slot uses 900 s.
  int slot = meter_slot_of_address(meter_slots_of(*this), address);
  if (slot >= 0) return std::max(0L, leading_number(meter_tabs[slot].t1_field->getText().text()));
  writeToRS232IN(FXStringFormat("Meter %u is in no meter slot: REQ_UD2 period %ld s\n", static_cast<unsigned>(address),
                                kUnknownMeterPeriod)
                     .text());
  return kUnknownMeterPeriod;
}
