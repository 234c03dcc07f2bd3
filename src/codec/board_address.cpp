/*
 * Converts between the eight wire bytes of a board address and its 19-character dashed text, and
 * normalizes typed entries. board_entry_to_wire goes through board_entry_wire_digits, which picks
 * the digit pairs out of the text in wire order before they are converted to bytes.
 */
#include "codec/board_address.h"

#include <cctype>
#include <cstdio>

#include "crypto/hex_text.h"

std::string board_entry_text(const uint8_t wire[kBoardAddressBytes]) {
  char text[kBoardEntryLength + 1];
  // Wire bytes 1, 0 and 5..2 are printed in reverse, so the manufacturer and id read most
  // significant first.
  std::snprintf(text, sizeof text, "%02x%02x-%02x%02x%02x%02x-%02x-%02x", wire[1], wire[0], wire[5], wire[4],
                wire[3], wire[2], wire[6], wire[7]);
  return text;
}

std::string board_entry_wire_digits(const std::string& entry) {
  if (entry.size() != kBoardEntryLength) return {};
  // Character positions of each wire byte's two digits in the entry text.
  static constexpr int kDigitPairs[kBoardAddressBytes] = {2, 0, 11, 9, 7, 5, 14, 17};
  std::string digits;
  for (int start : kDigitPairs) digits += entry.substr(start, 2);
  return digits;
}

bool board_entry_to_wire(const std::string& entry, uint8_t wire[kBoardAddressBytes]) {
  const std::string digits = board_entry_wire_digits(entry);
  // Only the length is checked here, not the characters, which go to the conversion as they are.
  if (digits.empty()) return false;
  convertStringToHex(digits.c_str(), wire, kBoardAddressBytes);
  return true;
}

bool normal_board_entry(const std::string& text, std::string& normal) {
  if (text.size() != static_cast<size_t>(kBoardEntryLength)) return false;
  std::string lower = text;
  for (size_t i = 0; i < lower.size(); ++i) {
    // Dashes must sit at 4, 13 and 16; every other character must be a hex digit. normal is
    // written only on success.
    const bool dash = i == 4 || i == 13 || i == 16;
    const auto c = static_cast<unsigned char>(lower[i]);
    if (dash ? c != '-' : !std::isxdigit(c)) return false;
    lower[i] = static_cast<char>(std::tolower(c));
  }
  normal = lower;
  return true;
}
