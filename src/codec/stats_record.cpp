/*
 * Decodes the statistics reply: ten 14-byte entries. Each entry holds a little-endian time, a
 * two-byte manufacturer, the identification number, version and media in one of two orders, a raw
 * RSSI byte and a C field. decode_stats_fields gives the numbers and decode_stats_entry the
 * display texts; decode_statistics runs decode_stats_entry over all ten entries.
 */
#include "codec/stats_record.h"

#include <cstdio>

#include "mbus/mbus_frame.h"
#include "codec/address_block.h"
#include "codec/telegram_text.h"

std::string c_field_mode_tag(uint8_t c_field) {
  switch (c_field) {
    case 0x44: return "T1";
    case 0x46: return "T1_U";
    case 0x48: return "T2";
    case 0x06: return "T2_U";
    default: return "";
  }
}

// Tags are padded to four characters, so 0x44 gives "0x44:T1  " and 0x46 gives "0x46:T1_U"; an
// untagged C field gives "0x12:" alone.
std::string c_field_text(uint8_t c_field) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x:", c_field);
  const std::string tag = c_field_mode_tag(c_field);
  return tag.empty() ? text : text + tag + std::string(4 - tag.size(), ' ');
}

namespace {

// The hydrometer layout applies only to these three manufacturer codes, and only when cnv_hyd is
// set.
bool is_hydrometer_maker(uint16_t manufacturer) {
  return manufacturer == 0x2324 || manufacturer == 0x16F4 || manufacturer == 0x1EE6;
}

}  // namespace

StatsEntry decode_stats_fields(const uint8_t* e, bool cnv_hyd) {
  StatsEntry entry;
  entry.time = e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
  entry.address.manufacturer = static_cast<uint16_t>(e[4] | (e[5] << 8));
  const bool hydrometer = cnv_hyd && is_hydrometer_maker(entry.address.manufacturer);
  // In the standard layout the identification number is at bytes 6..9, version at 10 and media at
  // 11. In the hydrometer layout version is at 6, media at 7 and the identification number at
  // 8..11.
  const uint8_t* id = hydrometer ? e + 8 : e + 6;
  entry.address.id = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<uint32_t>(id[3]) << 24);
  entry.address.version = hydrometer ? e[6] : e[10];
  entry.address.media = hydrometer ? e[7] : e[11];
  entry.raw_rssi = e[12];
  entry.c_field = e[13];
  return entry;
}

StatsRow decode_stats_entry(const uint8_t* e, bool cnv_hyd) {
  StatsRow row;
  uint32_t seconds = e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
  uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // secondtime_to_data gives the year as an offset, so 2000 is added for the text.
  secondtime_to_data(seconds, &year, &month, &day, &hour, &minute, &second);
  char time_text[32];
  std::snprintf(time_text, sizeof time_text, "%04d-%02d-%02d %02d:%02d:%02d", year + 2000, month, day, hour, minute,
                second);
  row.time = time_text;
  row.c_field = c_field_text(e[13]);
  bool hydrometer = cnv_hyd && is_hydrometer_maker(static_cast<uint16_t>(e[4] | (e[5] << 8)));
  AddressTexts address = hydrometer ? address_texts(e + 4, e + 8, e[6], e[7]) : address_texts(e + 4, e + 6, e[10], e[11]);
  row.manufacturer = address.manufacturer;
  row.id = address.id;
  row.version = address.version;
  row.media = address.media;
  row.rssi = std::to_string(convert_RSSI(e[12]));
  return row;
}

std::optional<std::array<StatsRow, STATS_ENTRIES>> decode_statistics(const uint8_t* data, int size, bool cnv_hyd) {
  // Bytes past the 140 needed are ignored.
  if (size < STATS_DATA_SIZE) return std::nullopt;
  std::array<StatsRow, STATS_ENTRIES> rows;
  for (int r = 0; r < STATS_ENTRIES; ++r) rows[r] = decode_stats_entry(data + STATS_ENTRY_SIZE * r, cnv_hyd);
  return rows;
}
