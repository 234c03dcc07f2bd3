/*
 * Sends M-Bus frames to meters over the window's serial link. Each frame is built by the MBUS
 * builder, taken raw, the parser reset, and written with COMwrite. send_meter_command finds the
 * meter's form from the tab slots by address. For a secure form it echoes the plain data, then
 * encrypts past the header before sending a SND_UD long frame.
 */
#include "app/meter_sender.h"

#include "app/Kelvaro.h"
#include "mbus/mbus_frame.h"
#include "codec/telegram_text.h"

namespace {

// The raw frame is fetched before the builder is reset, then written with its length.
void write_built_frame(Kelvaro& window) {
  uint16_t length = 0;
  uint8_t* frame = MBUS_get_raw_frame(&length);
  MBUS_reset_parser();
  window.COMwrite(reinterpret_cast<const char*>(frame), length);
}

}  // namespace

// Reads each slot's address, options and key text from the tab fields, which are the only store of
// those settings.
MeterSlots meter_slots_of(Kelvaro& window) {
  MeterSlots slots;
  for (int slot = 0; slot < METER_SLOTS; ++slot) {
    const MeterTab& tab = window.meter_tabs[slot];
    slots[slot] = {tab.address_field->getText().text(), tab.options_field->getText().text(),
                   window.keyText(tab.key_field)};
  }
  return slots;
}

DateTimeRecord current_date_time() {
  DateTimeRecord record;
  set_actual_date_time(record.data());
  return record;
}

void send_meter_short_frame(Kelvaro& window, uint8_t address, uint8_t control) {
  MBUS_create_short_frame(address, control);
  write_built_frame(window);
}

void send_meter_long_frame(Kelvaro& window, uint8_t address, const std::vector<uint8_t>& data) {
  // The data length goes as an 8-bit count, so the data must stay within 255 bytes.
  MBUS_create_long_frame(address, CONTROL_SND_UD, data.data(), static_cast<uint8_t>(data.size()));
  write_built_frame(window);
}

void send_meter_command(Kelvaro& window, uint8_t address, const MeterCommand& command) {
  MeterForm form = meter_form(meter_slots_of(window), address);
  std::vector<uint8_t> data = meter_command_data(command, form.secure);
  // The data is shown while still plain; encrypt_after_header then changes the vector that is
  // sent, using the slot's key.
  if (form.secure) {
    window.WriteEncryptDataToDisp(data.data(), static_cast<int>(data.size()), address);
    encrypt_after_header(data, form.key);
  }
  send_meter_long_frame(window, address, data);
}
