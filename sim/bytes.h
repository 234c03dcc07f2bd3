// Byte strings and their hexadecimal text, as the simulator logs and stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "68 09 09 68" (upper case, one blank between bytes).
std::string hex_text(const uint8_t* data, size_t length);
inline std::string hex_text(const Bytes& b) { return hex_text(b.data(), b.size()); }

// "000102..." without blanks.
std::string hex_compact(const Bytes& b);

// Reads hexadecimal digits, ignoring blanks; false on any other character or an odd count.
bool parse_hex(const std::string& text, Bytes& out);

void put_le16(Bytes& b, uint16_t v);
void put_le32(Bytes& b, uint32_t v);
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
