/*
 * Runs the automatic test as a state machine over state_. Each public event builds an Emitter
 * whose helpers append actions and record in state_.wait (and poll_due_ms) what comes next, and
 * the collected actions are returned for the caller to carry out. A run begins with meter slot
 * reads, then each round takes the chosen tests in the order valve, then date and time; REQ_UD2
 * runs only when neither of those is chosen. A typical step goes: a command, its acknowledgement,
 * a timer 20 s later, a data request, and the answer that either passes the step or spends one of
 * its waits. auto_test_state_line renders the same state as one status line.
 */
#include "session/auto_test_machine.h"

#include <algorithm>
#include <cstdio>

#include "codec/autotest_checks.h"

namespace {

constexpr int32_t kWaits = 20;           // polls of one step before it fails
constexpr long kPollDelayMs = 20000;     // a poll 20 s after a command was acknowledged
constexpr long kUnknownMeterPeriod = 900;  // T1 of an erased meter slot
// Delay in ms before the first poll of the next round, so that poll comes practically at once.
constexpr long kNextRoundDelayMs = 1;

// Valve steps: the position each expects, its trace lines and the command that follows.
struct ValveStep {
  uint8_t expected;
  const char* ok_lines;
  const char* wait_line;
  const char* forcing_line;  // null: the valve test ends
  // Position commanded next, whether this step passed or was forced.
  uint8_t next_position;
};
// One entry per valve step, in AutoTestStep order from kAutoTestValveClose, so valveStep indexes
// it by step - kAutoTestValveClose; the expected positions run 0, 1, 0, 2, 1, which the traces
// name closed, open, closed, waiting for a key press, open.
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

// Steps 2 to 6, the five valve steps.
bool is_valve_step(uint8_t step) { return step >= kAutoTestValveClose && step <= kAutoTestValveOpenAgain; }

// Formats into a 160-byte buffer; snprintf cuts a longer line to 159 characters before the string
// is built from the buffer.
template <typename... Args>
std::string format(const char* format, Args... args) {
  char line[160];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

}  // namespace

// Collects the actions of one event and notes what the test waits for after them.
struct AutoTestMachine::Emitter {
  AutoTestState& state;
  // Time of the event; only armTimer reads it, so start and stop, which never arm a timer, pass 0.
  long long now_ms;
  AutoTestActions actions;

  void add(AutoTestAction::Kind kind, std::string text = {}, long value = 0, long second = 0) {
    actions.push_back({kind, std::move(text), value, second});
  }
  void trace(std::string text) { add(AutoTestAction::Kind::Trace, std::move(text)); }
  void readSlot(int slot) {
    add(AutoTestAction::Kind::ReadMeterSlot, {}, slot);
    state.wait = AutoTestWait::SlotSettings;
  }
  void requestData() {
    add(AutoTestAction::Kind::RequestData, {}, state.address);
    state.wait = AutoTestWait::Answer;
  }
  void setValve(uint8_t position) {
    add(AutoTestAction::Kind::SetValve, {}, state.address, position);
    state.wait = AutoTestWait::Acknowledgement;
  }
  void setClock(bool fixed_date) {
    add(AutoTestAction::Kind::SetClock, {}, state.address, fixed_date ? 1 : 0);
    state.wait = AutoTestWait::Acknowledgement;
  }
  void armTimer(long delay_ms) {
    add(AutoTestAction::Kind::ArmTimer, {}, delay_ms);
    state.wait = AutoTestWait::Poll;
    // poll_due_ms feeds the seconds-left count in the state line.
    state.poll_due_ms = now_ms + delay_ms;
  }
  void cancelTimer() {
    add(AutoTestAction::Kind::CancelTimer);
    state.wait = AutoTestWait::Nothing;
  }
};

// Switching REQ_UD2 on clears the other two choices; switching it off leaves them as they are.
void AutoTestMachine::chooseRequd2(bool on) {
  if (on) state_.valve_on = state_.time_on = 0;
  state_.requd2_on = on;
}

// Resets the counters of a run but not slots_read, so slots beyond slot 0 are read only until
// three of them have been read. countdown at kWaits with step kAutoTestRoundStart marks a round
// not yet begun, which answered and acknowledged both test.
AutoTestActions AutoTestMachine::start(uint8_t address, long rounds) {
  Emitter out{state_, 0, {}};
  state_.address = address;
  state_.step = kAutoTestRoundStart;
  state_.countdown = kWaits;
  out.trace("\n");
  out.trace("Start Autotest\n");
  state_.rounds = state_.rounds_left = static_cast<int32_t>(rounds);
  out.add(AutoTestAction::Kind::ClearResults);
  state_.valve_errors = state_.date_time_errors = state_.requested = state_.received = 0;
  out.readSlot(0);
  return out.actions;
}

// Answers that come after this are dropped by the early return in answered.
AutoTestActions AutoTestMachine::stop() {
  Emitter out{state_, 0, {}};
  state_.step = kAutoTestStopped;
  out.cancelTimer();
  out.trace("Autotest STOPPED by user\n");
  return out.actions;
}

// Every expiry of the poll timer traces the countdown left and requests data from the meter,
// whatever the step.
AutoTestActions AutoTestMachine::timerFired(long long now_ms) {
  Emitter out{state_, now_ms, {}};
  out.trace(format("Timeout, count=%u\n", static_cast<unsigned>(state_.countdown)));
  out.requestData();
  return out.actions;
}

// After every test command the meter is polled 20 s after it acknowledged; the first command
// of a test run is polled at once.
AutoTestActions AutoTestMachine::acknowledged(long long now_ms) {
  Emitter out{state_, now_ms, {}};
  // Lowering countdown to kWaits - 1 also closes the slot-reading branch of answered, so the
  // answer to this request starts the round.
  if (state_.step == kAutoTestRoundStart && state_.countdown == kWaits) {
    state_.countdown = kWaits - 1;
    out.requestData();
  } else {
    out.armTimer(kPollDelayMs);
  }
  return out.actions;
}

AutoTestActions AutoTestMachine::answered(const AutoTestAnswer& answer) {
  Emitter out{state_, answer.now_ms, {}};
  const uint8_t step = state_.step;
  if (step == kAutoTestStopped) return out.actions;
  // Before the round begins, each answer reads the next meter slot (1, 2, then 3), counted in
  // slots_read.
  if (step == kAutoTestRoundStart && state_.countdown == kWaits && state_.slots_read <= 2) {
    out.readSlot(++state_.slots_read);
    return out.actions;
  }
  const int valve = atst_valve_position(answer.frame, answer.length);
  // Valve data is required in a valve step, and in any later step of a round while the valve test
  // is chosen; an answer without it is dropped with a warning, spending no wait and arming no
  // timer.
  const bool valve_test = is_valve_step(step) || (step != kAutoTestRoundStart && state_.valve_on);
  if (valve < 0 && valve_test) {
    out.trace("Warning: No valve data found!\n");
    return out.actions;
  }
  if (step == kAutoTestRoundStart) {
    startRound(out);
  } else if (is_valve_step(step)) {
    valveStep(out, valve, answer);
  } else if (step == kAutoTestFixedDate) {
    fixedDateStep(out, answer);
  } else if (step == kAutoTestPresentDate) {
    // A present-time pass and an exhausted wait both end the round.
    if (atst_has_current_date(answer.frame, answer.length, answer.local_now)) {
      out.trace("Date and Time test, ACTUEL TIME OK\n");
      endOfRound(out);
    } else if (waitOnce(out, "Date-Time WAIT 2\n", answer)) {
      endOfRound(out);
    }
  } else if (step == kAutoTestRequd2) {
    requd2Step(out, answer);
  }
  return out.actions;
}

void AutoTestMachine::startRound(Emitter& out) {
  // Starts the first chosen test in the order valve, date and time, REQ_UD2; with none chosen the
  // run stops and the user is told.
  if (state_.valve_on) {
    out.trace("*** VALVE TEST STARTED *** \"Close valve\"\n");
    state_.step = kAutoTestValveClose;
    out.setValve(0);
  } else if (state_.time_on) {
    out.trace("*** Date and Time test Started *** set date to: December 24, 2006 18:30:25\n");
    state_.step = kAutoTestFixedDate;
    out.setClock(true);
  } else if (state_.requd2_on) {
    out.trace("*** REQ_UD2 test Started ***\n");
    state_.step = kAutoTestRequd2;
    out.requestData();
  } else {
    state_.step = kAutoTestStopped;
    out.cancelTimer();
    out.trace("Autotest Stopped - no test selected\n");
    out.add(AutoTestAction::Kind::ShowInfo, "Autotest Stopped - no test selected");
  }
}

// One wait of the present step: true when the step has run out of waits, after its fail line
// and error count.
bool AutoTestMachine::waitOnce(Emitter& out, const char* wait_line, const AutoTestAnswer& answer) {
  // countdown drops after the comparison, so a step entered with countdown 20 traces 19 wait lines
  // (countdown 20 down to 2) and fails on the 20th unmatched answer, when countdown is 1.
  if (state_.countdown-- != 1) {
    out.trace(wait_line);
    out.armTimer(kPollDelayMs);
    return false;
  }
  // Only reached from valve and date steps, so steps up to kAutoTestValveOpenAgain count as valve
  // failures and the rest as date-time failures.
  const bool valve_step = state_.step <= kAutoTestValveOpenAgain;
  const unsigned hour = answer.length > 23 ? answer.frame[23] : 0;  // hour of a date-time record opening the data
  out.trace(format(valve_step ? "Valve FAIL state=%u, hour=%u\n" : "Date Time FAIL state=%u, hour=%u\n",
                   static_cast<unsigned>(state_.step), hour));
  if (valve_step)
    out.add(AutoTestAction::Kind::ShowValveErrors, {}, ++state_.valve_errors);
  else
    out.add(AutoTestAction::Kind::ShowDateTimeErrors, {}, ++state_.date_time_errors);
  // Reset here so that the forced next step gets a full set of waits.
  state_.countdown = kWaits;
  return true;
}

void AutoTestMachine::valveStep(Emitter& out, int valve, const AutoTestAnswer& answer) {
  // For example step kAutoTestValveCloseAgain (4) uses entry 2, which expects position 0 and then
  // commands position 2.
  const ValveStep& step = kValveSteps[state_.step - kAutoTestValveClose];
  if (valve == step.expected) {
    out.trace(step.ok_lines);
    if (!step.forcing_line) return endOfValveTest(out);
    ++state_.step;
    state_.countdown = kWaits;
    out.setValve(step.next_position);
  } else if (waitOnce(out, step.wait_line, answer)) {
    if (!step.forcing_line) return endOfValveTest(out);
    out.trace(step.forcing_line);
    ++state_.step;
    out.setValve(step.next_position);
  }
}

void AutoTestMachine::endOfValveTest(Emitter& out) {
  if (!state_.time_on) return endOfRound(out);
  out.trace("\"*** Date and Time test TESTTIME Started ***\" set date to: December 24, 2006 18:30:25\n");
  state_.step = kAutoTestFixedDate;
  out.setClock(true);
}

// Passes when the answer carries the fixed test date; either way the present time is set next and
// checked in kAutoTestPresentDate.
void AutoTestMachine::fixedDateStep(Emitter& out, const AutoTestAnswer& answer) {
  if (atst_has_fixed_date(answer.frame, answer.length)) {
    out.trace("Date and Time TESTTIME OK\n");
    state_.step = kAutoTestPresentDate;
    state_.countdown = kWaits;
    out.setClock(false);
    out.trace("*** Date and Time test, ACTUEL TIME Started ***\n");
  } else if (waitOnce(out, "Date-Time WAIT 1\n", answer)) {
    out.trace("Forcing: Date and Time, ACTUEL TIME\n");
    state_.step = kAutoTestPresentDate;
    out.setClock(false);
  }
}

// With rounds 3, the first round end leaves rounds_left 2 and shows 1 finished, and the third
// shows 3 and ends the test. Otherwise the next round restarts from kAutoTestRoundStart after a 1
// ms timer with a full countdown.
void AutoTestMachine::endOfRound(Emitter& out) {
  --state_.rounds_left;
  out.add(AutoTestAction::Kind::ShowFinished, {}, state_.rounds - state_.rounds_left);
  if (state_.rounds_left <= 0) return endOfTest(out);
  state_.countdown = kWaits;
  out.armTimer(kNextRoundDelayMs);
  state_.step = kAutoTestRoundStart;
  out.trace(format("*** Next test round started. Tests rounds remaining: %u ***\n",
                   static_cast<unsigned>(state_.rounds_left)));
}

// Each answer of the REQ_UD2 test; the meter is polled again after its transmit period.
void AutoTestMachine::requd2Step(Emitter& out, const AutoTestAnswer& answer) {
  // The frame is checked together with requested, received and the stored reference; a false
  // result is traced as a message missed between option board and dongle.
  if (!atst_requd2_fresh(answer.frame, answer.length, state_.requested, state_.received, state_.reference))
    out.trace(format("ERROR DateTime NOT changed (msg missed from optionboard to dongle). Tx:%d Rx:%d\n",
                     state_.requested, state_.received));
  out.add(AutoTestAction::Kind::ShowRequd2Statistics, {}, state_.requested, state_.received);
  out.add(AutoTestAction::Kind::ShowFinished, {}, state_.rounds - state_.rounds_left);
  if (--state_.rounds_left < 0) return endOfTest(out);
  // A negative slot period counts as 0; a sender in no slot gets 900 s, which is traced. The next
  // poll comes one second after the period: 60 s gives 61000 ms.
  long period = kUnknownMeterPeriod;
  if (answer.sender_period_s) {
    period = std::max(0L, *answer.sender_period_s);
  } else {
    out.trace(format("Meter %u is in no meter slot: REQ_UD2 period %ld s\n", static_cast<unsigned>(answer.frame[5]),
                     kUnknownMeterPeriod));
  }
  out.armTimer((period + 1) * 1000);
  // Counts the request that the poll just armed will make.
  ++state_.requested;
}

void AutoTestMachine::endOfTest(Emitter& out) {
  state_.step = kAutoTestStopped;
  state_.wait = AutoTestWait::Nothing;
  out.trace("\n");
  out.trace("######### EndOfTest ########\n");
}

namespace {

// Names each step for the state line; Stopped and unknown values give an empty string.
const char* step_text(uint8_t step) {
  switch (step) {
    case kAutoTestRoundStart: return "Start of round";
    case kAutoTestValveClose: return "Valve test: close valve";
    case kAutoTestValveOpen: return "Valve test: open valve";
    case kAutoTestValveCloseAgain: return "Valve test: close for next test";
    case kAutoTestValveKeyOpen: return "Valve test: wait for key press to open";
    case kAutoTestValveOpenAgain: return "Valve test: open valve again";
    case kAutoTestFixedDate: return "Date/Time test: test date";
    case kAutoTestPresentDate: return "Date/Time test: present time";
    case kAutoTestRequd2: return "REQ_UD2 test";
    default: return "";
  }
}

std::string next_text(const AutoTestState& state, long long now_ms) {
  const unsigned meter = state.address;
  switch (state.wait) {
    case AutoTestWait::SlotSettings: return "meter slot settings";
    case AutoTestWait::Acknowledgement: return format("acknowledgement of meter %u", meter);
    case AutoTestWait::Answer: return format("answer of meter %u", meter);
    case AutoTestWait::Poll: {
      // Seconds left, rounded up and never negative: 16001 ms gives 17 s, and an overdue poll
      // gives 0 s.
      const long long left_s = (std::max(0LL, state.poll_due_ms - now_ms) + 999) / 1000;
      return format("poll meter %u in %lld s", meter, left_s);
    }
    default: return "nothing";
  }
}

}  // namespace

std::string auto_test_state_line(const AutoTestState& state, long long now_ms) {
  if (state.step == kAutoTestStopped) return "Stopped";
  // The round under way, one past those finished but at most rounds: rounds 2 with rounds_left 0,
  // while the last REQ_UD2 answer is awaited, gives 3, which is capped to 2.
  const int32_t round = std::min(state.rounds, state.rounds - state.rounds_left + 1);
  std::string step = step_text(state.step);
  // The poll count appears only in valve and date steps once a wait has been spent: countdown 18
  // gives poll 3 of 20.
  if (state.step >= kAutoTestValveClose && state.step <= kAutoTestPresentDate && state.countdown < kWaits)
    step += format(", poll %d of %d", kWaits - state.countdown + 1, kWaits);
  // The max with 1 makes a run of 0 rounds read Round 1 of 1.
  return format("Round %d of %d | ", std::max(round, 1), std::max(state.rounds, 1)) + step + " | next: " +
         next_text(state, now_ms);
}
