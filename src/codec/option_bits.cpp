/*
 * Converts between option bytes and check-box states; bit 7 is flipped both ways, so
 * option_box_checked reads back what apply_option_box wrote.
 */
#include "codec/option_bits.h"

#include <cstdio>

uint8_t apply_option_box(uint8_t options, uint8_t bit, bool checked) {
  bool set = bit == INVERTED_OPTION_BIT ? !checked : checked;
  return static_cast<uint8_t>(set ? options | bit : options & ~bit);
}

bool option_box_checked(uint8_t options, uint8_t bit) {
  bool set = (options & bit) != 0;
  return bit == INVERTED_OPTION_BIT ? !set : set;
}

// Any value that is not one of 0x01 to 0x40, such as 0 or several bits, also gives 7.
int option_bit_index(uint8_t bit) {
  int index = 0;
  while (index < 7 && (1 << index) != bit) ++index;
  return index;
}

std::string options_text(uint8_t options) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", options);
  return text;
}
