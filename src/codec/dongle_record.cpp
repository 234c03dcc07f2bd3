/*
 * Builds the 33-byte dongle settings record from the Dongle tab texts, and turns a received record
 * back into tab texts. dongle_set_record checks the address texts first and reads the options
 * byte. It then decides encryption on the unmodified options, fills the key from what the key
 * field holds, and writes the options and both address orders. dongle_set_summary and
 * dongle_set_error_text turn its result into the outcome line or the error box.
 * decode_dongle_record reads the same layout back.
 */
#include "codec/dongle_record.h"

#include <cstdio>
#include <cstring>

#include "codec/command_codes.h"
#include "codec/command_payload.h"
#include "codec/key_text.h"

const char* const DONGLE_OPTION_LABELS[8] = {"MBUS\nenabled", "Radio\nenabled", "Encryption\nMBUS", "spare\nbit 3",
                                             "spare\nbit 4",  "spare\nbit 5",   "spare\nbit 6",     "Dongle\ninitiated"};

DongleSetRecord dongle_set_record(const DongleTabTexts& tab, bool remove_encryption, int wired_mode) {
  DongleSetRecord result;
  AddressBlock block;
  AddressError address_error = parse_address_texts(tab.address, block);
  if (address_error != AddressError::None) {
    // Only a manufacturer error is named as such; every other address error is reported as a media
    // error.
    result.error = address_error == AddressError::Manufacturer ? DongleSetError::Manufacturer : DongleSetError::Media;
    return result;
  }
  uint8_t options = options_byte_of_text(tab.options.c_str());
  result.encrypted = encryption_rule(options, wired_mode);
  uint8_t* key = result.record + DONGLE_RECORD_KEY;
  // A CRC text means "keep the dongle's key": the record carries the mask bytes instead of a key.
  // An encrypted record refuses this because it needs the real key. A hidden key is refused
  // outright.
  switch (classify_key_text(tab.key, DONGLE_KEY_CRC_MARKER)) {
    case KeyTextKind::Crc:
      if (result.encrypted) {
        result.error = DongleSetError::KeyNeeded;
        return result;
      }
      std::memset(key, KEY_MASK_BYTE, KEY_SIZE);
      break;
    case KeyTextKind::Hidden:
      result.error = DongleSetError::KeyHidden;
      return result;
    case KeyTextKind::Typed:
      key_bytes_of_text(tab.key, key);
      break;
  }
  // Remove Encryption clears only bit 2, so options 0x07 are sent as 0x03. The `encrypted` flag
  // above was already decided on 0x07.
  result.record[0] = remove_encryption ? static_cast<uint8_t>(options & ~0x04) : options;
  put_wired_order(result.record + 1, block);
  put_radio_order(result.record + 9, block);
  return result;
}

std::string dongle_set_summary(const DongleTabTexts& tab, const DongleSetRecord& set, bool remove_encryption) {
  char options[3];
  std::snprintf(options, sizeof options, "%02X", set.record[0]);
  return std::string(remove_encryption ? "Dongle Remove Encryption sent" : "Dongle Set sent") + ": id " +
         tab.address.id + ", manufacturer " + tab.address.manufacturer + ", options " + options +
         (remove_encryption ? " (encryption off)" : "");
}

const char* dongle_set_error_text(DongleSetError error) {
  switch (error) {
    case DongleSetError::Manufacturer:
      return "Input error\nManufacturer code must be in hex with leading 0x, ex: 0x2ed2";
    case DongleSetError::Media:
      return "Input error\nMedia code must be in hex with leading 0x, ex: 0x0E";
    case DongleSetError::KeyNeeded:
      return "Please key in the Dongle AES key";
    case DongleSetError::KeyHidden:
      return "The Dongle AES key is hidden (shown as '*') and cannot be written back\n"
             "Please key in the Dongle AES key";
    case DongleSetError::None:
      break;
  }
  // DongleSetError::None has no message and gives the empty string.
  return "";
}

std::optional<DongleView> decode_dongle_record(const uint8_t* p, int size, bool service_mode) {
  if (size < DONGLE_RECORD_SIZE) return std::nullopt;
  DongleView view;
  view.options = p[0];
  char text[3];
  std::snprintf(text, sizeof text, "%02X", p[0]);
  view.options_text = text;
  // The view's address comes from the radio-order copy, bytes 9 to 16; the wired-order copy at
  // offset 1 is not read.
  view.address = address_texts(p + 9, p + 11, p[15], p[16]);
  view.key = key_display_text(p + DONGLE_RECORD_KEY, DONGLE_KEY_CRC_FORMAT, service_mode);
  view.key_hex = key_hex_text(p + DONGLE_RECORD_KEY);
  return view;
}
