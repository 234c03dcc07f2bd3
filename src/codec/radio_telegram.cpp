/*
 * Decodes wireless M-Bus telegrams from two sources into RadioTelegram and checks a key against
 * security mode 5. parse_radio_telegram reads a telegram given from its L field and takes the
 * address from the long header when the CI names one. parse_logged_telegram reads fixed positions
 * of a listening-log frame. Both fill the same struct. security_mode, encrypted_blocks, mode5_iv
 * and mode5_key_fits then read its configuration word, address and payload.
 */
#include "codec/radio_telegram.h"

#include <algorithm>
#include <cstdio>

#include "crypto/aes128.h"
#include "mbus/mbus_frame.h"

namespace {

constexpr size_t LINK_HEADER = 10;  // L C M M A A A A V T
constexpr size_t SHORT_HEADER = 4;  // ACC ST CW CW
constexpr size_t LONG_HEADER = 12;  // ID(4) M M V T ACC ST CW CW

// Little-endian reads; the top byte is widened to uint32_t first so that shifting it into bit 31
// stays unsigned.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string number_text(size_t n) { return std::to_string(n); }

// Positions in a listening-log frame of the stick.
constexpr size_t LOG_MANUFACTURER = 7;
constexpr size_t LOG_ID = 9;
constexpr size_t LOG_VERSION = 13;
constexpr size_t LOG_TYPE = 14;
constexpr size_t LOG_MARKER = 19;
constexpr size_t LOG_CODE = 20;
constexpr size_t LOG_RSSI = 21;
constexpr size_t LOG_C_FIELD = 22;
constexpr size_t LOG_ACCESS = 23;
constexpr size_t LOG_SIGNATURE = 24;
constexpr size_t LOG_DATA = 26;
constexpr uint8_t LOG_TELEGRAM_CODE = 0x16;

}  // namespace

bool parse_radio_telegram(const uint8_t* bytes, size_t size, RadioTelegram& telegram, std::string& problem) {
  // At least L through T plus the CI byte, so indexes 0 to 10 are readable.
  if (size < LINK_HEADER + 1) {
    problem = "too short for a telegram (" + number_text(size) + " bytes)";
    return false;
  }
  const size_t follow = bytes[0];
  // L counts the bytes after itself, so a telegram must be exactly L+1 bytes: an L of 44 needs 45.
  // A longer input is rejected too, usually because CRCs were left in.
  if (follow + 1 > size) {
    problem = "shorter than its L field says (" + number_text(follow) + " bytes should follow, " +
              number_text(size - 1) + " do)";
    return false;
  }
  if (follow + 1 < size) {
    problem = "longer than its L field says (" + number_text(follow) + " bytes should follow, " + number_text(size - 1) +
              " do): give the telegram without its CRCs";
    return false;
  }
  telegram = RadioTelegram{};
  telegram.c_field = bytes[1];
  telegram.address.manufacturer = le16(bytes + 2);
  telegram.address.id = le32(bytes + 4);
  telegram.address.version = bytes[8];
  telegram.address.media = bytes[9];
  const uint8_t ci = bytes[10];
  // `header` starts right after the CI at index 11, and `rest` counts the bytes from there to the
  // end.
  const uint8_t* header = bytes + LINK_HEADER + 1;
  const size_t rest = size - LINK_HEADER - 1;
  const bool short_header = ci == 0x7A || ci == 0x5A;
  const bool long_header = ci == 0x72 || ci == 0x5B;
  char text[96];
  // Only CI 0x7A and 0x5A (short) or 0x72 and 0x5B (long) carry a configuration word; any other CI
  // fails here.
  if (!short_header && !long_header) {
    std::snprintf(text, sizeof text, "CI 0x%02X: no header with a security mode (0x7A or 0x72 expected)", ci);
    problem = text;
    return false;
  }
  if (rest < (short_header ? SHORT_HEADER : LONG_HEADER)) {
    std::snprintf(text, sizeof text, "too short for its CI 0x%02X header", ci);
    problem = text;
    return false;
  }
  // A long header replaces the link-layer address with the meter's own, read in the order ID,
  // manufacturer, version, media. Skipping its 8 bytes lets both header kinds continue at the
  // access number.
  if (long_header) {
    telegram.address.id = le32(header);
    telegram.address.manufacturer = le16(header + 4);
    telegram.address.version = header[6];
    telegram.address.media = header[7];
    header += 8;
  }
  // The access number is at 0 and the configuration word at 2 and 3; the byte at 1 is not kept.
  telegram.access_number = header[0];
  telegram.config_word = le16(header + 2);
  // The payload runs to the end of the input and may be empty.
  telegram.payload.assign(header + 4, bytes + size);
  return true;
}

bool parse_logged_telegram(const uint8_t* frame, size_t size, RadioTelegram& telegram, int& rssi_dbm) {
  // The frame ends with its checksum and stop byte.
  if (size < LOG_DATA + 2 || frame[LOG_MARKER] != 0x0F || frame[LOG_CODE] != LOG_TELEGRAM_CODE) return false;
  telegram = RadioTelegram{};
  telegram.address.manufacturer = le16(frame + LOG_MANUFACTURER);
  telegram.address.id = le32(frame + LOG_ID);
  telegram.address.version = frame[LOG_VERSION];
  telegram.address.media = frame[LOG_TYPE];
  telegram.c_field = frame[LOG_C_FIELD];
  telegram.access_number = frame[LOG_ACCESS];
  telegram.config_word = le16(frame + LOG_SIGNATURE);
  // The last two bytes, checksum and stop byte, are left out of the payload.
  telegram.payload.assign(frame + LOG_DATA, frame + size - 2);
  rssi_dbm = convert_RSSI(frame[LOG_RSSI]);
  return true;
}

// Example: configuration word 0x0530 gives mode 5 here and 3 encrypted blocks below.
uint8_t security_mode(const RadioTelegram& telegram) { return (telegram.config_word >> 8) & 0x1F; }

int encrypted_blocks(const RadioTelegram& telegram) { return (telegram.config_word >> 4) & 0x0F; }

std::array<uint8_t, 16> mode5_iv(const RadioTelegram& telegram) {
  std::array<uint8_t, 16> iv{};
  // The first eight bytes come from put_radio_order; bytes 8 to 15 all take the access number.
  put_radio_order(iv.data(), telegram.address);
  for (int i = 8; i < 16; ++i) iv[i] = telegram.access_number;
  return iv;
}

KeyFit mode5_key_fits(const RadioTelegram& telegram, const std::array<uint8_t, 16>& key, std::string& problem) {
  const uint8_t mode = security_mode(telegram);
  if (mode == 0) return KeyFit::NotEncrypted;
  if (mode != 5) {
    problem = "security mode " + std::to_string(mode) + ": only mode 5 (AES-128-CBC) is checked";
    return KeyFit::Unchecked;
  }
  const int blocks = encrypted_blocks(telegram);
  if (blocks == 0) {
    problem = "mode 5 without encrypted blocks";
    return KeyFit::Unchecked;
  }
  // Only the first block is decrypted, but every block the header names must be present before the
  // key is checked.
  if (telegram.payload.size() < static_cast<size_t>(blocks) * AES_BLOCK_SIZE) {
    problem = "shorter than the " + std::to_string(blocks) + " encrypted block" + (blocks == 1 ? "" : "s") +
              " its header names (" + std::to_string(telegram.payload.size()) + " bytes)";
    return KeyFit::Unchecked;
  }
  // The first block tells: CBC's first plaintext block is its decryption XOR the IV.
  uint8_t expanded[AES_EXPANDED_KEY_SIZE];
  // The expanded key and the decrypted block are zeroed before returning.
  TI_aes_expand_key(key.data(), expanded);
  uint8_t block[AES_BLOCK_SIZE];
  std::copy(telegram.payload.begin(), telegram.payload.begin() + AES_BLOCK_SIZE, block);
  TI_aes_decr(block, expanded);
  const std::array<uint8_t, 16> iv = mode5_iv(telegram);
  // Only two bytes are compared, so a wrong key passes about once in 65,536 tries.
  const bool fits = (block[0] ^ iv[0]) == 0x2F && (block[1] ^ iv[1]) == 0x2F;
  std::fill(std::begin(expanded), std::end(expanded), 0);
  std::fill(std::begin(block), std::end(block), 0);
  return fits ? KeyFit::Fits : KeyFit::DoesNotFit;
}
