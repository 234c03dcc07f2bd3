/*
 * Turns byte strings into upper-case hexadecimal text and back, and appends 16- and 32-bit values
 * low byte first, the order le16 and le32 read them in.
 */
#include "bytes.h"

#include <cctype>
#include <cstdio>

std::string hex_text(const uint8_t* data, size_t length) {
  std::string s;
  s.reserve(length * 3);
  char two[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02X", data[i]);
    if (i) s += ' ';
    s += two;
  }
  return s;
}

std::string hex_compact(const Bytes& b) {
  std::string s;
  char two[4];
  for (uint8_t v : b) {
    std::snprintf(two, sizeof two, "%02X", v);
    s += two;
  }
  return s;
}

bool parse_hex(const std::string& text, Bytes& out) {
  out.clear();
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
    // high holds a pending first digit, -1 while none is pending; blanks may even sit between a
    // byte's two digits, so "0 A" gives 0x0A.
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  // An odd digit count leaves a digit pending and fails, with out keeping the bytes completed so
  // far.
  return high < 0;
}

void put_le16(Bytes& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}

void put_le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
