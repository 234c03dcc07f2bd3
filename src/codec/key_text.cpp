/*
 * Converts AES keys between record bytes and the texts the tabs show and accept. A key whose first
 * fourteen bytes are all the mask byte is treated as masked and shown through its stored CRC.
 * classify_key_text tells Set whether a field holds such a CRC text, a hidden key or typed digits.
 * key_bytes_of_text turns the typed digits into the record's key bytes.
 */
#include "codec/key_text.h"

#include <cctype>
#include <cstdio>

#include "crypto/hex_text.h"
#include "codec/command_codes.h"
#include "mbus/crc16.h"

std::string key_display_text(const uint8_t* key, const char* crc_format, bool service_mode) {
  bool masked = true;
  // A masked key is one whose first fourteen bytes all equal the mask byte; bytes 14 and 15 are
  // not checked.
  for (int i = 0; i < KEY_MASK_PREFIX; ++i) masked = masked && key[i] == KEY_MASK_BYTE;
  char text[2 * KEY_SIZE + 1];
  if (masked) {
    // The stored CRC is read least significant byte first, so bytes 2B 1A print as 0x1a2b.
    std::snprintf(text, sizeof text, crc_format, key[14] | (key[15] << 8));
    return text;
  }
  if (!service_mode) return std::string(2 * KEY_SIZE, '*');
  return key_hex_text(key);
}

std::string key_hex_text(const uint8_t* key) {
  char text[2 * KEY_SIZE + 1];
  for (int i = 0; i < KEY_SIZE; ++i) std::snprintf(text + 2 * i, 3, "%02X", key[i]);
  return text;
}

std::string key_fingerprint(const uint8_t* key) {
  bool masked = true;
  for (int i = 0; i < KEY_MASK_PREFIX; ++i) masked = masked && key[i] == KEY_MASK_BYTE;
  // A clear key gets crc16_doCRC over all sixteen bytes; a masked one gives the CRC it carries.
  const unsigned crc = masked ? key[14] | (key[15] << 8) : crc16_doCRC(key, KEY_SIZE);
  char text[16];
  std::snprintf(text, sizeof text, "crc16:%04x", crc);
  return text;
}

KeyTextKind classify_key_text(const std::string& text, const char* crc_marker) {
  // The CRC marker is looked for before '*', so a field containing both is treated as a CRC text.
  if (text.find(crc_marker) != std::string::npos) return KeyTextKind::Crc;
  if (text.find('*') != std::string::npos) return KeyTextKind::Hidden;
  return KeyTextKind::Typed;
}

void key_bytes_of_text(const std::string& text, uint8_t* key) {
  // The bytes are zeroed first, so any byte convertStringToHex leaves unwritten stays zero.
  for (int i = 0; i < KEY_SIZE; ++i) key[i] = 0;
  convertStringToHex(text.c_str(), key, KEY_SIZE);
}

bool is_whole_key_text(const std::string& text) {
  if (text.size() != 2 * KEY_SIZE) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
