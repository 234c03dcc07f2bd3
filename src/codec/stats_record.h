// The statistics reply: the last ten telegrams the dongle heard, 14 bytes each, as the
// texts of the realtime list's rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "codec/address_block.h"

constexpr int STATS_ENTRY_SIZE = 14;
constexpr int STATS_ENTRIES = 10;
constexpr int STATS_DATA_SIZE = STATS_ENTRY_SIZE * STATS_ENTRIES;

inline constexpr const char* CNV_HYD_INFO =
    "Convert special HYDROMETER format (HYD EWT GWF):\nCI:0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA7, 0xB2\nto MBUS format!";

struct StatsRow {
  std::string time;
  std::string c_field;
  std::string manufacturer;
  std::string id;
  std::string version;
  std::string media;
  std::string rssi;
};

// The radio mode tag of the C fields 0x44, 0x46, 0x48 and 0x06 ("T1", "T1_U", "T2", "T2_U");
// empty for any other.
std::string c_field_mode_tag(uint8_t c_field);

// "0x%02x:" and the radio mode tag of the C fields 0x44, 0x46, 0x48 and 0x06.
std::string c_field_text(uint8_t c_field);

// One entry in numbers, for the reception survey.
struct StatsEntry {
  uint32_t time = 0;  // as the dongle stamped it: seconds since 1970-01-01 00:00 UTC
  AddressBlock address;
  uint8_t raw_rssi = 0;  // convert_RSSI gives dBm
  uint8_t c_field = 0;
};

// The entry's fields; with cnv_hyd in the hydrometer layout as below.
StatsEntry decode_stats_fields(const uint8_t* entry, bool cnv_hyd);

// One entry; with cnv_hyd, entries of the makers HYD, EWT and GWF carry version, type and
// identification number in the hydrometer order.
StatsRow decode_stats_entry(const uint8_t* entry, bool cnv_hyd);

// All ten rows; nothing when size is below the ten entries.
std::optional<std::array<StatsRow, STATS_ENTRIES>> decode_statistics(const uint8_t* data, int size, bool cnv_hyd);
