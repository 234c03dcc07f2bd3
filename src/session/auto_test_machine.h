// The automatic test over time: rounds of valve, date-and-time or REQ_UD2 tests against one
// meter, driven by the meter's answers, the acknowledgements of the commands and the poll
// timer. Events in, actions out: the caller sends the commands, traces, fills the fields and
// arms the timer.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

enum AutoTestStep : uint8_t {
  kAutoTestStopped = 0,
  kAutoTestRoundStart = 1,  // the first answer of a round starts its tests
  kAutoTestValveClose = 2,
  kAutoTestValveOpen = 3,
  kAutoTestValveCloseAgain = 4,
  kAutoTestValveKeyOpen = 5,  // the valve waits for a key press to open
  kAutoTestValveOpenAgain = 6,
  kAutoTestFixedDate = 7,
  kAutoTestPresentDate = 8,
  kAutoTestRequd2 = 9,
};

// What the test waits for next (for the state line).
enum class AutoTestWait : uint8_t { Nothing, SlotSettings, Acknowledgement, Poll, Answer };

struct AutoTestAction {
  enum class Kind : uint8_t {
    Trace,            // text: one trace entry
    ReadMeterSlot,    // value: slot 0-3
    RequestData,      // value: meter address (REQ_UD2)
    SetValve,         // value: meter address, second: position
    SetClock,         // value: meter address, second: 1 the fixed test date, 0 the present time
    ArmTimer,         // value: delay in ms
    CancelTimer,
    ShowInfo,         // text
    ClearResults,     // error counters to 0, the other result fields empty
    ShowFinished,     // value: rounds finished
    ShowValveErrors,  // value
    ShowDateTimeErrors,     // value
    ShowRequd2Statistics,   // value: requested, second: received
  };
  Kind kind;
  std::string text;
  long value = 0;
  long second = 0;
};
using AutoTestActions = std::vector<AutoTestAction>;

// One long frame handed to the test, with what the window knows around it.
struct AutoTestAnswer {
  const uint8_t* frame;
  uint16_t length;
  std::tm local_now;
  std::optional<long> sender_period_s;  // T1 of the meter slot holding the frame's sender
  long long now_ms;
};

struct AutoTestState {
  uint8_t step = kAutoTestStopped;  // an AutoTestStep
  int32_t countdown = 0;            // polls left in the present step
  uint8_t address = 0;
  int32_t rounds = 0, rounds_left = 0;
  uint8_t valve_on = 0, time_on = 0, requd2_on = 0;  // the chosen tests
  int32_t valve_errors = 0, date_time_errors = 0;
  int32_t requested = 0, received = 0;  // REQ_UD2 answers asked for and fresh ones seen
  uint8_t reference[6] = {0};           // date-time value of the last REQ_UD2 answer
  uint8_t slots_read = 0;  // further meter slots read at a start; kept from one start to the next
  AutoTestWait wait = AutoTestWait::Nothing;
  long long poll_due_ms = 0;
};

class AutoTestMachine {
 public:
  void chooseValve(bool on) { state_.valve_on = on; }
  void chooseDateTime(bool on) { state_.time_on = on; }
  // The REQ_UD2 test never runs together with the other two.
  void chooseRequd2(bool on);

  AutoTestActions start(uint8_t address, long rounds);
  AutoTestActions stop();
  AutoTestActions timerFired(long long now_ms);
  AutoTestActions acknowledged(long long now_ms);
  AutoTestActions answered(const AutoTestAnswer& answer);

  bool running() const { return state_.step != kAutoTestStopped; }
  const AutoTestState& state() const { return state_; }

 private:
  AutoTestState state_;

  struct Emitter;
  void startRound(Emitter& out);
  bool waitOnce(Emitter& out, const char* wait_line, const AutoTestAnswer& answer);
  void valveStep(Emitter& out, int valve, const AutoTestAnswer& answer);
  void endOfValveTest(Emitter& out);
  void fixedDateStep(Emitter& out, const AutoTestAnswer& answer);
  void endOfRound(Emitter& out);
  void requd2Step(Emitter& out, const AutoTestAnswer& answer);
  void endOfTest(Emitter& out);
};

// "Round 1 of 2 | Valve test: close valve, poll 3 of 20 | next: poll meter 1 in 17 s".
std::string auto_test_state_line(const AutoTestState& state, long long now_ms);
