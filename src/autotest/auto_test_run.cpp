// The automatic test in the window: the buttons, the timer, acknowledgements and answers go to
// the auto-test machine; its commands are sent to the meter and its results shown on the tab.
#include <ctime>

#include "app/Kelvaro.h"
#include "platform/steady_clock.h"
#include "codec/autotest_checks.h"
#include "app/meter_sender.h"

namespace {

// Period of the state line's own timer, which runs only while the test does.
constexpr FXuint kStateLineRefreshMs = 1000;

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void show_number(FXTextField* field, long value) { field->setText(FXStringFormat("%ld", value)); }

}  // namespace

long Kelvaro::onCmdAutoTest(FXObject*, FXSelector, void*) {
  // Nothing starts without an open link; the rounds count is the leading number of the field's
  // text.
  if (!chk_link_open()) return 1;
  applyAutoTestActions(auto_test.start(txCmdsAddress(), leading_number(atst_rounds_field->getText().text())));
  return 1;
}

long Kelvaro::onCmdAutoStop(FXObject*, FXSelector, void*) {
  applyAutoTestActions(auto_test.stop());
  return 1;
}

long Kelvaro::onAutoTestTimer(FXObject*, FXSelector, void*) {
  // Every input to the machine carries the steady clock in milliseconds, so its timing does not
  // follow changes of the wall clock.
  applyAutoTestActions(auto_test.timerFired(steady_now_ms()));
  return 1;
}

long Kelvaro::onAutoTestStateTimer(FXObject*, FXSelector, void*) {
  showAutoTestState();
  return 1;
}

void Kelvaro::atst_ack_0xe5() { applyAutoTestActions(auto_test.acknowledged(steady_now_ms())); }

void Kelvaro::atst_ongoing(const uint8_t* frame, uint16_t length) {
  // The sender's T1 goes along only when the frame reaches byte 5 and that address is in a meter
  // slot; otherwise it stays empty.
  std::optional<long> sender_period;
  if (length > 5) {
    int slot = meter_slot_of_address(meter_slots_of(*this), frame[5]);
    if (slot >= 0) sender_period = leading_number(meter_tabs[slot].t1_field->getText().text());
  }
  applyAutoTestActions(auto_test.answered({frame, length, local_now(), sender_period, steady_now_ms()}));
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

// Runs the machine's actions in the order given, then refreshes the state line. Depending on the
// kind, value is an address, slot, delay, count or Tx count, and second is a valve position, clock
// mode or Rx count.
void Kelvaro::applyAutoTestActions(const AutoTestActions& actions) {
  using Kind = AutoTestAction::Kind;
  for (const AutoTestAction& a : actions) {
    // Only the low eight bits are kept, so 0x1FE becomes address 0xFE; kinds without an address
    // ignore it.
    const auto address = static_cast<uint8_t>(a.value);
    switch (a.kind) {
      case Kind::Trace: writeToRS232IN(a.text.c_str()); break;
      case Kind::ReadMeterSlot: get_meter_data(static_cast<int>(a.value)); break;
      case Kind::RequestData: atst_data_req(address); break;
      case Kind::SetValve: atst_valve_output(static_cast<uint8_t>(a.second), address); break;
      case Kind::SetClock: atst_watch_set_fixed_date(static_cast<uint8_t>(a.second), address); break;
      // For ArmTimer, value is the delay in milliseconds.
      case Kind::ArmTimer: getApp()->addTimeout(this, ID_AUTO_TEST_TIMER, static_cast<FXuint>(a.value)); break;
      case Kind::CancelTimer: getApp()->removeTimeout(this, ID_AUTO_TEST_TIMER); break;
      case Kind::ShowInfo: showInfo(app_title, a.text.c_str()); break;
      // Statistics and finished rounds are blanked, while the two error counts show 0.
      case Kind::ClearResults:
        for (FXTextField* field : {atst_finished_field, requd2_requested_field, requd2_received_field,
                                   requd2_received_percent_field, requd2_missed_field, requd2_missed_percent_field})
          field->setText(FXString::null);
        for (FXTextField* field : {atst_valve_errors_field, atst_time_errors_field}) show_number(field, 0);
        break;
      case Kind::ShowFinished: show_number(atst_finished_field, a.value); break;
      case Kind::ShowValveErrors: show_number(atst_valve_errors_field, a.value); break;
      case Kind::ShowDateTimeErrors: show_number(atst_time_errors_field, a.value); break;
      case Kind::ShowRequd2Statistics: {
        Requd2Statistics s = atst_requd2_statistics(static_cast<int32_t>(a.value), static_cast<int32_t>(a.second));
        requd2_requested_field->setText(s.requested.c_str());
        requd2_received_field->setText(s.received.c_str());
        requd2_missed_field->setText(s.missed.c_str());
        requd2_received_percent_field->setText(s.received_percent.c_str());
        requd2_missed_percent_field->setText(s.missed_percent.c_str());
        break;
      }
    }
  }
  // This also runs after an empty action list, so every input refreshes the line.
  showAutoTestState();
}

// The state line counts down to the next poll once a second while the test runs.
void Kelvaro::showAutoTestState() {
  // Re-armed on each call through onAutoTestStateTimer while the machine runs; once it stops, the
  // pending refresh is removed and the line stays as last written.
  atst_state_label->setText(auto_test_state_line(auto_test.state(), steady_now_ms()).c_str());
  if (auto_test.running())
    getApp()->addTimeout(this, ID_AUTO_TEST_STATE_TIMER, kStateLineRefreshMs);
  else
    getApp()->removeTimeout(this, ID_AUTO_TEST_STATE_TIMER);
}
