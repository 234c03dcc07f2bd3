// Test helpers: byte strings written as hex text ("68 03 03 68"), and back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Blanks are dropped, then each pair of digits is read as one hex byte: "68 03 0" gives 68 03,
// because a last odd digit is ignored. A pair that is not hex makes stoul throw.
inline std::vector<uint8_t> bytes_from_hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// pair holds a blank, two digits and the terminator. Only the first byte has no leading blank:
// {0x68, 0x03} gives "68 03".
inline std::string hex_of(const uint8_t* bytes, std::size_t length) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

inline std::string hex_of(const std::vector<uint8_t>& bytes) {
  return hex_of(bytes.data(), bytes.size());
}
