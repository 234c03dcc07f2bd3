// Option bytes of the dongle and of meter slots and their check boxes: bit 7 is shown
// inverted (its box is checked when the bit is 0), every other bit as it is.
#pragma once

#include <cstdint>
#include <string>

constexpr uint8_t INVERTED_OPTION_BIT = 0x80;

// The options byte after the box of `bit` (a bit value, 0x01 .. 0x80) became `checked`.
uint8_t apply_option_box(uint8_t options, uint8_t bit, bool checked);

// Whether the box of `bit` is checked for these options.
bool option_box_checked(uint8_t options, uint8_t bit);

// 0 .. 7 for the bit values 0x01 .. 0x80.
int option_bit_index(uint8_t bit);

// "%02x" of the options, as the boxes write it back.
std::string options_text(uint8_t options);
