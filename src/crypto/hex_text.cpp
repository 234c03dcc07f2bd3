/*
 * Converts typed hexadecimal text to bytes, two characters per byte.
 */
#include "crypto/hex_text.h"

uint8_t valtohex(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

int convertStringToHex(const char* text, uint8_t* out, std::size_t out_size) {
  std::size_t written = 0;
  // Checking text[1] as well stops before an odd last character: "ABC" gives the one byte 0xAB,
  // and the function returns 1.
  for (; written < out_size && text[0] != '\0' && text[1] != '\0'; text += 2, ++written)
    out[written] = static_cast<uint8_t>(valtohex(text[0]) << 4 | valtohex(text[1]));
  return static_cast<int>(written);
}
