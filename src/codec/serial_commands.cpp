/*
 * Turns a hardware and a serial number into command data, and the dongle's version reply into
 * text.
 */
#include "codec/serial_commands.h"

#include <cstdio>
#include <cstring>

SerialNumbers serial_number_data(const std::string& hardware_no, const std::string& serial_no) {
  SerialNumbers numbers;
  // Any other length, empty included, gives no data, only the message with both lengths.
  if (hardware_no.size() != SERIAL_NUMBER_LENGTH || serial_no.size() != SERIAL_NUMBER_LENGTH) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Wrong length: HW no=%u Serial No=%u\nHW no and serial no MUST both be 8 digit!",
                  static_cast<unsigned>(hardware_no.size()), static_cast<unsigned>(serial_no.size()));
    numbers.error = text;
    return numbers;
  }
  std::string both = hardware_no + serial_no;
  numbers.data.assign(both.begin(), both.end());
  return numbers;
}

std::string dongle_version_text(const uint8_t* data, int length) {
  char t[DONGLE_VERSION_LENGTH + 1] = {0};
  // At most 23 bytes are copied. The zeroed rest ends each %.Ns field early on a short reply, and
  // a zero or negative length leaves every field empty.
  if (length > 0) std::memcpy(t, data, length < static_cast<int>(DONGLE_VERSION_LENGTH) ? length : DONGLE_VERSION_LENGTH);
  char text[40];
  // The fields start at offsets 0, 3, 4, 6, 7 and 15 of the reply.
  std::snprintf(text, sizeof text, "%.3s-%.1s.%.2s-%.1s-%.8s-%.8s", t, t + 3, t + 4, t + 6, t + 7, t + 15);
  return text;
}
