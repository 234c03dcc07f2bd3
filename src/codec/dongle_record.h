// The dongle settings record (33 bytes) of CMD_SET_DONGLE_SETTINGS and RSP_DONGLE_SETTINGS:
// options, the address block in wired order (offset 1) and radio order (offset 9), the key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/address_block.h"

constexpr int DONGLE_RECORD_SIZE = 33;
constexpr int DONGLE_RECORD_KEY = 17;

extern const char* const DONGLE_OPTION_LABELS[8];

// What the Dongle tab holds when Set or Remove Encryption is pressed.
struct DongleTabTexts {
  AddressTexts address;
  std::string options;
  std::string key;
};

enum class DongleSetError { None, Manufacturer, Media, KeyNeeded, KeyHidden };

struct DongleSetRecord {
  DongleSetError error = DongleSetError::None;
  uint8_t record[DONGLE_RECORD_SIZE] = {};
  bool encrypted = false;  // decided on the options before Remove Encryption clears bit 2
};

// Validates the tab texts and fills the record. The key of a CRC text is sent as sixteen
// 0x2A (unchanged), which an encrypted command cannot use; a hidden key is never sent.
DongleSetRecord dongle_set_record(const DongleTabTexts& tab, bool remove_encryption, int wired_mode);

// The outcome line of a Set (or Remove Encryption) sent with `set`'s record.
std::string dongle_set_summary(const DongleTabTexts& tab, const DongleSetRecord& set, bool remove_encryption);

// The error box text of a refused Set.
const char* dongle_set_error_text(DongleSetError error);

struct DongleView {
  uint8_t options = 0;
  std::string options_text;  // "%02X"
  AddressTexts address;      // from the radio-order copy
  std::string key;
  std::string key_hex;       // the key itself, for memory when `key` hides it
};

// The Dongle tab's texts for a record at p with size readable bytes; nothing when the
// record is incomplete.
std::optional<DongleView> decode_dongle_record(const uint8_t* p, int size, bool service_mode);
