/*
 * Prepares typed hex text for the Convert tab and produces its output and refusal texts.
 * clean_converter_input strips separators first. The error functions then judge the cleaned text
 * or its byte count, each returning an empty text when the input is acceptable. converter_bytes
 * turns the cleaned text into bytes, and the format functions make display text of the results.
 */
#include "codec/converter_core.h"

#include <cctype>
#include <cstdio>

#include "crypto/hex_text.h"

namespace {

void remove_all(std::string& text, const std::string& piece) {
  // The search resumes where the erase happened. A new occurrence that the join creates just
  // before that point is kept: removing "0x" from "00xx" leaves "0x".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

}  // namespace

std::string clean_converter_input(std::string text) {
  // Line breaks go first, so "0\nx" becomes "0x" and is removed in the next step.
  remove_all(text, "\n");
  remove_all(text, "\r");
  remove_all(text, "0x");
  remove_all(text, " ");
  return text;
}

std::vector<uint8_t> converter_bytes(const std::string& cleaned) {
  std::vector<uint8_t> bytes(converter_byte_count(cleaned));
  // An empty text gives an empty vector without converting anything.
  if (!bytes.empty()) convertStringToHex(cleaned.c_str(), bytes.data(), bytes.size());
  return bytes;
}

std::string format_aes_output(const std::vector<uint8_t>& bytes) {
  std::string out;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each item is three characters plus the terminator, so a full line of 32 bytes is 96
    // characters.
    std::snprintf(pair, sizeof pair, "%02X ", bytes[i]);
    out += pair;
    if ((i + 1) % 32 == 0) out += '\n';
  }
  return out;
}

std::string format_crc16(uint16_t crc) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", crc);
  return text;
}

std::string format_checksum(uint8_t checksum) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", checksum);
  return text;
}

std::string converter_capacity_error(std::size_t byte_count, std::size_t capacity, const char* what) {
  // A count equal to the capacity is accepted.
  if (byte_count <= capacity) return {};
  char text[160];
  std::snprintf(text, sizeof text, "Input too long: %zu bytes.\n%s takes at most %zu bytes at a time.",
                byte_count, what, capacity);
  return text;
}

std::string converter_hex_error(const std::string& cleaned) {
  for (char c : cleaned) {
    // The cast keeps characters with the top bit set valid for isxdigit; the first bad character
    // found is the one reported.
    if (std::isxdigit(static_cast<unsigned char>(c))) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Input: '%c' is not a hexadecimal digit.\nType bytes as pairs of 0-9 and A-F, e.g. 0x31 32 0F.", c);
    return text;
  }
  return {};
}

std::string converter_block_error(std::size_t byte_count) {
  // Zero bytes counts as a multiple of 16, so empty input passes this check.
  if (byte_count % 16 == 0) return {};
  char text[160];
  std::snprintf(text, sizeof text, "Input: %zu bytes is not a multiple of 16.\nAES128 works on whole 16-byte blocks.",
                byte_count);
  return text;
}
