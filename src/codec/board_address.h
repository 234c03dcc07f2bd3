// The address of a board in radio range, as the stick carries it on the wire and as the
// board list shows it ("mmmm-iiiiiiii-vv-tt", lower-case hex, 19 characters).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kBoardAddressBytes = 8;
inline constexpr int kBoardEntryLength = 19;

// Entry text from the 8 address bytes in wire order: manufacturer low, high,
// identification number least significant byte first, version, device type.
std::string board_entry_text(const uint8_t wire[kBoardAddressBytes]);

// The 16 hex digits of the wire order rebuilt from an entry text. Empty when the entry
// is not 19 characters long.
std::string board_entry_wire_digits(const std::string& entry);

// The 8 wire-order bytes of an entry; false (and `wire` untouched) for a malformed entry.
bool board_entry_to_wire(const std::string& entry, uint8_t wire[kBoardAddressBytes]);

// An entry as a user types it ("2ED2-21000001-01-0E"): brought to the list's lower case in
// `normal`; false when it is not four hex groups of 4, 8, 2 and 2 digits joined by dashes.
bool normal_board_entry(const std::string& text, std::string& normal);
