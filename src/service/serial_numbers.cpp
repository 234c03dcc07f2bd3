// Handlers of the production commands: hardware and serial numbers of the dongle and of a
// meter's radio part, the dongle's version, and the carrier test.
#include "app/Kelvaro.h"
#include "app/meter_sender.h"
#include "codec/serial_commands.h"

namespace {

std::string text_of(FXTextField* field) { return field->getText().text(); }

}  // namespace

// Slot index of the meter whose address field reads exactly as the "Address " field; -1 after
// telling the user that there is none.
int Kelvaro::radioSlotOfTxAddress() {
  // A slot is found only when a meter's address field reads exactly as typed. Text such as "5 "
  // against "5" finds no slot and shows the warning.
  int slot = meter_slot_of_address_text(meter_slots_of(*this), text_of(tx_address_field));
  if (slot < 0) showError(app_title, "Warning Meter Not found");
  return slot;
}

// The two numbers as command data; empty after telling the user that a length is wrong.
std::vector<uint8_t> Kelvaro::serialNumberData(FXTextField* hardware_no, FXTextField* serial_no) {
  // When the lengths are wrong, error is non-empty and the data returned is empty. Callers test
  // emptiness and send nothing.
  SerialNumbers numbers = serial_number_data(text_of(hardware_no), text_of(serial_no));
  if (!numbers.error.empty()) showError(app_title, numbers.error.c_str());
  return numbers.data;
}

long Kelvaro::onCmdSetRadioSerialNo(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  int slot = radioSlotOfTxAddress();
  if (slot < 0) return 1;
  std::vector<uint8_t> numbers = serialNumberData(radio_hw_no_field, radio_serial_no_field);
  if (numbers.empty()) return 1;
  // The slot goes in front of the numbers, so the dongle learns which meter's radio part to set.
  // For slot 2 the data becomes 2 followed by the numbers.
  numbers.insert(numbers.begin(), static_cast<uint8_t>(slot));
  sendDongleCommand(CMD_SET_RADIO_SERIAL, numbers.data(), static_cast<int>(numbers.size()), ENCRYPT_TWO_BLOCKS);
  return 1;
}

// The numbers go to the dongle itself over the serial line: no slot is looked up or prepended, and
// nothing is encrypted.
long Kelvaro::onCmdSetRadioSerNo_direct(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  std::vector<uint8_t> numbers = serialNumberData(radio_hw_no_field, radio_serial_no_field);
  if (numbers.empty()) return 1;
  writeToRS232IN("--- Set Radio S/N, RS232 ---\n");
  sendDongleCommand(CMD_SET_RADIO_SERIAL, numbers.data(), static_cast<int>(numbers.size()), ENCRYPT_NONE);
  return 1;
}

long Kelvaro::onCmdGetRadioSerialNo(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  int slot = radioSlotOfTxAddress();
  if (slot < 0) return 1;
  writeToRS232IN("--- Get Radio S/N ---\n");
  uint8_t slot_byte = static_cast<uint8_t>(slot);
  // The request carries only the one slot byte, encrypted as one block.
  sendDongleCommand(CMD_GET_RADIO_SERIAL, &slot_byte, 1, ENCRYPT_ONE_BLOCK);
  return 1;
}

long Kelvaro::onCmdGetRadioSerNo_direct(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  writeToRS232IN("--- Get Radio S/N, RS232 ---\n");
  sendDongleCommand(CMD_GET_RADIO_SERIAL, nullptr, 0, ENCRYPT_NONE);
  return 1;
}

long Kelvaro::onCmdSetDongleSerialNo(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  std::vector<uint8_t> numbers = serialNumberData(dongle_hw_no_field, dongle_serial_no_field);
  if (numbers.empty()) return 1;
  writeToRS232IN("--- Set Dongle HW no and Serial no ---\n");
  sendDongleCommand(CMD_SET_DONGLE_SERIAL, numbers.data(), static_cast<int>(numbers.size()), ENCRYPT_TWO_BLOCKS);
  return 1;
}

long Kelvaro::onCmdGetDongleSerialNo(FXObject*, FXSelector, void*) {
  // This needs only a selected board rather than an open link. It builds the frame itself so it
  // can register the awaited reply before sending.
  if (!chk_board_selected()) return 1;
  writeToRS232IN("--- Get Dongle HW no and Serial no ---\n");
  OutgoingFrame frame = buildDongleCommand(CMD_GET_DONGLE_SERIAL, nullptr, 0, ENCRYPT_ONE_BLOCK);
  // A frame that failed to build leaves no reply awaited and the old version text untouched.
  if (frame.bytes.empty()) return 1;
  // The pending reply is set before sending, so the answer is routed to handleDongleVer. The field
  // is cleared first so a stale version is not shown.
  awaitReply(PENDING_DONGLE_VERSION);
  dongle_tab.version_text_field->setText(FXString::null);
  sendFrame(frame);
  return 1;
}

void Kelvaro::handleDongleVer(const uint8_t* data, int len) {
  // dongle_version_text turns the reply bytes into the text shown in the Dongle tab's version
  // field.
  dongle_tab.version_text_field->setText(dongle_version_text(data, len).c_str());
}

long Kelvaro::onCmdSetCarrier(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  writeToRS232IN("--- Set Carrier ---\n");
  // Carrier set and clear send no data, each encrypted as two blocks.
  sendDongleCommand(CMD_SET_CARRIER, nullptr, 0, ENCRYPT_TWO_BLOCKS);
  return 1;
}

long Kelvaro::onCmdClrCarrier(FXObject*, FXSelector, void*) {
  if (!chk_link_open()) return 1;
  writeToRS232IN("--- Clr Carrier ---\n");
  sendDongleCommand(CMD_CLEAR_CARRIER, nullptr, 0, ENCRYPT_TWO_BLOCKS);
  return 1;
}
