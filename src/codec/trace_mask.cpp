/*
 * Builds the hex rows of the trace console and finds which bytes of a received frame hold keys.
 * reply_key_positions returns positions in the frame, and those are passed as masked to
 * hex_dump_rows, which prints "**" for them.
 */
#include "codec/trace_mask.h"

#include <algorithm>
#include <cstdio>

#include "codec/command_codes.h"

std::vector<std::string> hex_dump_rows(const char* prefix, const char* byte_format, const uint8_t* data,
                                       int length, const std::vector<int>& masked) {
  std::vector<std::string> rows;
  for (int start = 0; start < length; start += TRACE_ROW_BYTES) {
    std::string row = prefix;
    int end = std::min(length, start + TRACE_ROW_BYTES);
    for (int i = start; i < end; ++i) {
      // A linear search for each byte; indices in masked that lie outside the data simply never
      // match.
      if (std::find(masked.begin(), masked.end(), i) != masked.end()) {
        row += "** ";
      } else {
        // Two hex digits, a space and the NUL fill exactly four chars.
        char hex[4];
        std::snprintf(hex, sizeof hex, byte_format, data[i]);
        row += hex;
      }
    }
    row += "\n";
    rows.push_back(row);
  }
  return rows;
}

namespace {

constexpr int DONGLE_KEY_POSITION = 38;  // frame position of the record's key (21 + 17)
constexpr int METER_IEK_POSITION = 46;   // 21 + slot byte + record offset 24
constexpr int KEY_BYTES = 16;

// Only the part of the range that the frame holds.
void add_range(std::vector<int>& positions, int first, int count, int length) {
  // Stops at length, so a short frame yields only the positions it really holds.
  for (int i = first; i < first + count && i < length; ++i) positions.push_back(i);
}

}  // namespace

std::vector<int> reply_key_positions(const uint8_t* frame, int length, bool decrypted) {
  std::vector<int> positions;
  // Only a frame with this start byte, CI field and manufacturer-specific marker at these fixed
  // positions can carry keys; any other frame gives none.
  if (length < 21 || frame[0] != 0x68 || frame[6] != CI_LONG_HEADER || frame[19] != MANUFACTURER_SPECIFIC)
    return positions;
  // While the payload is still encrypted the key bytes are not in clear, so nothing is masked.
  if (!decrypted && frame[18] == ENCRYPTION_MODE_AES_CBC) return positions;
  if (frame[20] == RSP_DONGLE_SETTINGS) add_range(positions, DONGLE_KEY_POSITION, KEY_BYTES, length);
  if (frame[20] == RSP_METER_SETTINGS) add_range(positions, METER_IEK_POSITION, 2 * KEY_BYTES, length);
  return positions;
}
