// Hexadecimal text to bytes, for keys, identities and payloads typed by the user.
#pragma once

#include <cstddef>
#include <cstdint>

// '0'-'9', 'A'-'F', 'a'-'f' to 0..15; any other character is 0.
uint8_t valtohex(char c);

// Converts pairs of characters (first one the high nibble) into bytes; an odd last character
// is ignored. The text must hold only digits (strip blanks and "0x" first). Writes at most
// out_size bytes and returns the number written.
int convertStringToHex(const char* text, uint8_t* out, std::size_t out_size);
