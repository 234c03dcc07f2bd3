/*
 * Turns a decimal page number into its EEPROM byte address. Also formats a read reply, two address
 * bytes and a 128-byte page, as eight lines of sixteen hex bytes.
 */
#include "codec/eeprom_dump.h"

#include <cstdio>

#include "codec/address_block.h"

uint16_t eeprom_page_address(const char* page_text) {
  // The product wraps in 16 bits: page "3" gives 384, but page "512" gives 0.
  return static_cast<uint16_t>(decimal_of_text(page_text) * EEPROM_PAGE_SIZE);
}

std::optional<std::string> eeprom_dump_text(const uint8_t* data, int size) {
  if (size < EEPROM_REPLY_SIZE) return std::nullopt;
  // The reply's page address comes least significant byte first, and each line is labelled with it
  // plus 16 per line.
  unsigned address = data[0] | (data[1] << 8);
  std::string text = "\n";
  char item[16];
  for (int line = 0; line < 8; ++line) {
    std::snprintf(item, sizeof item, "0x%04X: ", address + 16 * line);
    text += item;
    for (int j = 0; j < 16; ++j) {
      std::snprintf(item, sizeof item, "%02X ", data[2 + 16 * line + j]);
      text += item;
    }
    text += "\n";
  }
  return text;
}
