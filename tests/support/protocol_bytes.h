// Byte strings for protocol tests: hex text to bytes, repeats and concatenation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace protocol_test {

using Bytes = std::vector<uint8_t>;

// "68 09 09" or "680909" to bytes; blanks are skipped.
inline Bytes hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline Bytes repeat(uint8_t byte, int count) { return Bytes(static_cast<size_t>(count), byte); }

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace protocol_test
