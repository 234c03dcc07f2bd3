/*
 * Turns the four typed address fields into a numeric block and lays that block out as eight bytes
 * in either wired or radio order. It also rebuilds the field texts from the separate bytes a
 * record carries. parse_address_texts fills the AddressBlock that put_wired_order and
 * put_radio_order then serialize. slot_of_address and decimal_of_text are small lookups used
 * alongside them.
 */
#include "codec/address_block.h"

#include <cstdio>

#include "crypto/hex_text.h"
#include "codec/telegram_text.h"

namespace {

// Hex digits at positions first .. first + count - 1 of text, missing ones counting as 0.
uint32_t hex_digits_at(const std::string& text, size_t first, size_t count) {
  uint32_t value = 0;
  // A text shorter than count is padded on the right, so the digits it has shift up: two digits
  // read with count 4 end in the high byte.
  for (size_t i = first; i < first + count; ++i) value = value * 16 + (i < text.size() ? valtohex(text[i]) : 0);
  return value;
}

// Only a lower-case "0x" passes; "0X", a lone "0" and an empty text fail.
bool has_hex_prefix(const std::string& text) { return text.compare(0, 2, "0x") == 0; }

}  // namespace

AddressError parse_address_texts(const AddressTexts& texts, AddressBlock& block) {
  // Manufacturer is checked before media, so when both are wrong the error names the manufacturer.
  // The block is left untouched on either error.
  if (!has_hex_prefix(texts.manufacturer)) return AddressError::Manufacturer;
  if (!has_hex_prefix(texts.media)) return AddressError::Media;
  // Reading starts at index 2, past "0x". For "0x2324:HYD" the digits 2324 give 0x2324, and the
  // ":HYD" tail is never read.
  block.manufacturer = static_cast<uint16_t>(hex_digits_at(texts.manufacturer, 2, 4));
  // The id has no prefix check and is read as eight hex digits from index 0, so "12345678" becomes
  // 0x12345678.
  block.id = hex_digits_at(texts.id, 0, 8);
  block.version = static_cast<uint8_t>(hex_digits_at(texts.version, 0, 2));
  block.media = static_cast<uint8_t>(hex_digits_at(texts.media, 2, 2));
  return AddressError::None;
}

namespace {

// Least significant byte first: 0x12345678 is written as 78 56 34 12.
void put_id(uint8_t* p, uint32_t id) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(id >> (8 * i));
}

// Low byte first: 0x2324 is written as 24 23.
void put_manufacturer(uint8_t* p, uint16_t manufacturer) {
  p[0] = static_cast<uint8_t>(manufacturer);
  p[1] = static_cast<uint8_t>(manufacturer >> 8);
}

}  // namespace

// p must hold 8 bytes: the id at 0..3, the manufacturer at 4..5, then version and media.
void put_wired_order(uint8_t* p, const AddressBlock& block) {
  put_id(p, block.id);
  put_manufacturer(p + 4, block.manufacturer);
  p[6] = block.version;
  p[7] = block.media;
}

// Only the first six bytes swap places against the wired order; bytes 6 and 7 are the same in
// both.
void put_radio_order(uint8_t* p, const AddressBlock& block) {
  put_manufacturer(p, block.manufacturer);
  put_id(p + 2, block.id);
  p[6] = block.version;
  p[7] = block.media;
}

AddressTexts address_texts(const uint8_t* manufacturer, const uint8_t* id, uint8_t version, uint8_t media) {
  AddressTexts texts;
  char buffer[MANUFACTURER_TEXT_SIZE];
  manufacturer_code(manufacturer, buffer);
  texts.manufacturer = buffer;
  char id_text[9];
  // The bytes are printed from id[3] down to id[0], so the text reads most significant first. That
  // is the order parse_address_texts reads back.
  std::snprintf(id_text, sizeof id_text, "%02x%02x%02x%02x", id[3], id[2], id[1], id[0]);
  texts.id = id_text;
  char version_text[3];
  std::snprintf(version_text, sizeof version_text, "%02x", version);
  texts.version = version_text;
  char media_buffer[DEV_TYPE_TEXT_SIZE];
  // The returned text is stored in texts.media at once, while media_buffer still exists.
  texts.media = dev_type_id(media, media_buffer);
  return texts;
}

// The scan returns the first match, so a duplicate slot address always resolves to the lower slot;
// zero slots give -1.
int slot_of_address(const uint8_t* slot_addresses, int slots, uint8_t address) {
  for (int slot = 0; slot < slots; ++slot)
    if (slot_addresses[slot] == address) return slot;
  return -1;
}

unsigned long decimal_of_text(const char* text) {
  unsigned long value = 0;
  // Reading stops at the first non-digit: "42ab" gives 42, and "" or "x1" give 0.
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned long>(*text - '0');
  return value;
}
