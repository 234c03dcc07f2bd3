// AES keys in the Dongle and Meter tabs: how a key from a record is shown, and how the
// typed text becomes the 16 key bytes of a record.
#pragma once

#include <cstdint>
#include <string>

constexpr int KEY_SIZE = 16;
constexpr int KEY_MASK_PREFIX = 14;  // a masked key: fourteen 0x2A bytes, then its CRC-16

// Formats of the masked-key texts, and the markers that Set looks for in a field.
inline constexpr const char* DONGLE_KEY_CRC_FORMAT = "Crc16 for AES: 0x%04x ";
inline constexpr const char* IEK_CRC_FORMAT = "Crc16 for IEK: 0x%04x ";
inline constexpr const char* METER_KEY_CRC_FORMAT = "Crc16 for key: 0x%04x ";
inline constexpr const char* DONGLE_KEY_CRC_MARKER = "Crc16 for AES:";
inline constexpr const char* IEK_CRC_MARKER = "Crc16 for IEK:";
inline constexpr const char* METER_KEY_CRC_MARKER = "Crc16 for key:";

// A masked key shows its CRC-16 (least significant byte first in the record); a clear key
// shows as 32 upper-case hex digits in service mode, else as 32 '*'.
std::string key_display_text(const uint8_t* key, const char* crc_format, bool service_mode);
// The key as 32 upper-case hex digits.
std::string key_hex_text(const uint8_t* key);
// What a record or report may say of a key: its CRC-16, "crc16:1a2b", the CRC a dongle shows
// for the key masked (a masked key gives the CRC it carries). Never the key itself.
std::string key_fingerprint(const uint8_t* key);

enum class KeyTextKind {
  Crc,     // the CRC text of a masked key: the key is to be left unchanged
  Hidden,  // a clear key shown as '*': its value is not known here
  Typed,   // hex digits typed by the user
};
KeyTextKind classify_key_text(const std::string& text, const char* crc_marker);

// True for a whole typed key: exactly 32 hexadecimal digits.
bool is_whole_key_text(const std::string& text);

// Typed key text to 16 bytes (missing digits give zero bytes; more than 32 are ignored).
void key_bytes_of_text(const std::string& text, uint8_t* key);
