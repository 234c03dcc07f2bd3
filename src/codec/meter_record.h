// The meter slot record of CMD_SET_METER_SETTINGS and RSP_METER_SETTINGS, the option
// presets of the Meter tabs, and the option board data that a reply adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/address_block.h"

constexpr int METER_RECORD_SIZE = 74;
constexpr int METER_RECORD_IEK = 24;
constexpr int METER_RECORD_KEY = 40;
constexpr uint8_t METER_OPTION_HYDROMETER = 0x10;
constexpr uint8_t METER_OPTION_TIMEDATE_F = 0x20;
constexpr int METER_PRESET_ITEMS = 9;  // item 0 "Set option" and eight presets

extern const char* const METER_OPTION_LABELS[8];

struct MeterPreset {
  const char* text;
  uint8_t options;
};
extern const MeterPreset METER_PRESETS[METER_PRESET_ITEMS];

inline constexpr const char* TIMEDATE_F_INFO =
    "This option is only supported in DSMR unencrypted mode (HEX:2f)\nFrom Dongle: Converts DateTime from format I->F\n"
    "To Dongle: Converts DateTime from format F->I ";

// What a Meter tab holds when Set is pressed.
struct MeterTabTexts {
  AddressTexts address;
  std::string options;
  std::string install_state;
  std::string mbus_address;
  std::string t1;
  std::string t2;
  std::string iek;
  std::string key;
};

// Names of the fields that a Set would write as zero because they are empty ("Install state",
// "T1", "T2", "IEK", "KEY"), joined with ", "; empty when every one holds something.
std::string empty_meter_set_fields(const MeterTabTexts& tab);

// The status line after a Set: what was sent to which slot.
std::string meter_set_summary(int slot, const MeterTabTexts& tab);

enum class MeterSetError { None, Manufacturer, Media, DongleKeyNeeded, IekHidden, KeyHidden };

struct MeterSetRecord {
  MeterSetError error = MeterSetError::None;
  uint8_t record[METER_RECORD_SIZE] = {};
};

// Validates the tab texts and fills the record. encrypted: the command goes encrypted;
// dongle_key_is_crc: the Dongle tab's key field still shows its CRC text. cnv_hyd: the
// realtime list's "Cnv HYD" box, which picks the hydrometer layout of the address copies.
MeterSetRecord meter_set_record(const MeterTabTexts& tab, bool cnv_hyd, bool encrypted, bool dongle_key_is_crc);

const char* meter_set_error_text(MeterSetError error);

// The tab's texts for a reply. The L field picks where the option board data stand.
struct MeterView {
  int slot = 0;
  uint8_t options = 0;
  std::string options_text;
  std::string install_state;
  std::string mbus_address;
  AddressTexts address;  // from the wired-order copy
  std::string t1;
  std::string t2;
  std::string iek;
  std::string key;
  std::string iek_hex;  // the keys themselves, for memory when iek and key hide them
  std::string key_hex;
  bool has_board_data = false;  // false: the option board fields stay as they are
  std::string board_text;
  std::string board_date;
};

// Bytes (slot byte included) that a reply with this L field must hold.
int meter_reply_size_needed(int l_field);

// p: slot byte then record, size bytes readable; nothing when size is below
// meter_reply_size_needed.
std::optional<MeterView> decode_meter_reply(const uint8_t* p, int l_field, int size, bool service_mode);

// "%02u/%02u %04u %02u:%02u:%02u" of a type F date-time (4 bytes) and a seconds byte;
// empty when the four bytes are zero.
std::string option_board_date(const uint8_t* date, uint8_t seconds);

// The option board's identification: a 23-character text after a zero byte is shown as
// "ABC-D.EF-G-HIJKLMNO-PQRSTUVW", any other text as it stands.
std::string option_board_text(const char* text, int max_length, bool formatted_layout);
