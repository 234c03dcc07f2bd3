// Handlers of the "Extra buttons" group: single commands to the option board of the meter
// whose M-Bus primary address is in the "Address " field.
#include "app/Kelvaro.h"
#include "codec/telegram_text.h"
#include "app/meter_sender.h"

namespace {

// Gives the text of the entry the list box currently shows; list_item_value or list_item_hex_value
// then turns that text into the byte that is sent.
std::string current_item(FXListBox* list) { return list->getItemText(list->getCurrentItem()).text(); }

// Most commands: the same record in both forms, after the present time in the secure block.
MeterCommand record_command(const std::vector<uint8_t>& record, bool access_02fd = false) {
  // The first field is the plain record and the third holds the same record again; between them
  // sits the computer's present time for the secure block. Only the valve and read-out commands
  // pass true for access_02fd.
  return {record, current_date_time(), record, access_02fd};
}

}  // namespace

// The cast keeps only the low eight bits of the number read, so typing 300 addresses 44 (300 −
// 256).
uint8_t Kelvaro::txCmdsAddress() { return static_cast<uint8_t>(leading_number(tx_address_field->getText().text())); }

// Every handler first checks the link, and returns 1 either way so that FOX treats the message as
// handled.
long Kelvaro::onCmdTxSND_NKE(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  send_meter_short_frame(*this, txCmdsAddress(), CONTROL_SND_NKE);
  return 1;
}

long Kelvaro::onCmdTxDataReq(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  send_meter_short_frame(*this, txCmdsAddress(), CONTROL_REQ_UD2);
  return 1;
}

long Kelvaro::onCmdTxAlarmReq(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  send_meter_short_frame(*this, txCmdsAddress(), CONTROL_REQ_UD1);
  return 1;
}

long Kelvaro::onCmdTxResetApp(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  send_meter_long_frame(*this, txCmdsAddress(), {CI_APPLICATION_RESET});
  return 1;
}

// Sends the computer's present time as the new meter time.
long Kelvaro::onCmdTxWatchSet(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  uint8_t address = txCmdsAddress();
  DateTimeRecord now = current_date_time();
  MeterCommand command{{now.begin(), now.end()}, now, {now.begin(), now.end()}, false};
  if (meter_form(meter_slots_of(*this), address).date_type_f) {
    // cnv_date_I_to_F converts in place, so it works on a copy to leave `now` untouched for the
    // other fields.
    DateTimeRecord type_f = now;
    cnv_date_I_to_F(type_f.data());
    command.plain_record.assign(type_f.begin(), type_f.begin() + 6);
  }
  send_meter_command(*this, address, command);
  return 1;
}

long Kelvaro::onCmdTxAlarmRst(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  // The record combines two choices: the action from one list and the alarm from the other.
  std::vector<uint8_t> record =
      alarm_reset_record(list_item_value(current_item(alarm_action_list)), list_item_value(current_item(alarm_list)));
  send_meter_command(*this, txCmdsAddress(), record_command(record));
  return 1;
}

long Kelvaro::onCmdValveCtrl(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  // Passes the current address on, so the same send path can also be reached with another address.
  atst_valve_output(list_item_value(current_item(valve_list)), txCmdsAddress());
  return 1;
}

void Kelvaro::atst_valve_output(uint8_t position, uint8_t address) {
  send_meter_command(*this, address, record_command(valve_record(position), true));
}

long Kelvaro::onCmdNewAddr(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  // The new address is read and truncated just as the target address is, from its own field.
  auto new_address = static_cast<uint8_t>(leading_number(new_address_field->getText().text()));
  send_meter_command(*this, txCmdsAddress(), record_command(new_address_record(new_address)));
  return 1;
}

long Kelvaro::onCmdDevice(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  std::string text = device_field->getText().text();
  // This is empty when the text holds neither 8 nor 16 characters. The message then gives the
  // length typed, for example Length=7 for seven characters.
  std::optional<std::vector<uint8_t>> data = device_selection_data(text);
  if (!data) {
    showInfo(app_title, FXStringFormat("Input must be 8 or 16 char. Length=%u", static_cast<unsigned>(text.size())));
    return 1;
  }
  // The bytes go out as a plain long frame, not as a secure meter command.
  send_meter_long_frame(*this, txCmdsAddress(), *data);
  return 1;
}

long Kelvaro::onCmdBattDays(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  // The text is checked before any record is built, so an invalid entry sends nothing.
  if (!battery_days_text_valid(batt_days_field->getText().text())) {
    showError(app_title, "Days left before battery change: type exactly 8 digits, e.g. 00000365 for 365 days.\n"
                         "Nothing was sent.");
    return 1;
  }
  std::vector<uint8_t> record =
      battery_days_record(list_item_value(current_item(batt_action_list)), batt_days_field->getText().text());
  send_meter_command(*this, txCmdsAddress(), record_command(record));
  return 1;
}

long Kelvaro::onCmdReadOut(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  // This list's entries are read as hex, unlike the decimal lists above.
  atst_read_out(list_item_hex_value(current_item(read_out_list)), txCmdsAddress());
  return 1;
}

void Kelvaro::atst_read_out(uint8_t item, uint8_t address) {
  send_meter_command(*this, address, record_command(read_out_record(item), true));
}

long Kelvaro::onCmdTxNewWatchSet(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  // Whether the meter is secure decides if the first (actual time) field must be valid too.
  const bool secure = meter_form(meter_slots_of(*this), txCmdsAddress()).secure;
  // The new time is checked first. If both fields are wrong, only the new time is named, and the
  // actual time is checked only for a secure meter.
  const char* wrong_field = !date_time_text_valid(new_time_field->getText().text()) ? "new time (second field)"
                            : secure && !date_time_text_valid(actual_time_field->getText().text())
                                ? "actual time (first field, needed for a secure meter)"
                                : nullptr;
  if (wrong_field) {
    showError(app_title, FXStringFormat("Set Date/Time: the %s must hold day/month-year hour:minute as in "
                                        "\"30/06-09 14:30\".\nNothing was sent.",
                                        wrong_field));
    return 1;
  }
  // Unlike onCmdTxWatchSet, the secure block's time comes from the actual time the user typed, not
  // from the computer's clock.
  DateTimeRecord actual = date_time_record_of_text(actual_time_field->getText().text());
  DateTimeRecord wanted = date_time_record_of_text(new_time_field->getText().text());
  // The typed new time fills both the plain record and the third field.
  std::vector<uint8_t> record(wanted.begin(), wanted.end());
  send_meter_command(*this, txCmdsAddress(), {record, actual, record, false});
  return 1;
}
