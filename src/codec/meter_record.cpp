/*
 * Turns a Meter tab's texts into the record a Set writes, and a meter's reply back into texts to
 * show. meter_set_record parses the address first, then fills options, addresses, T1, T2 and the
 * two keys, stopping with an error at the first field it cannot use. decode_meter_reply reads the
 * same record offsets after a leading slot byte, plus option-board text and a date whose positions
 * depend on the L field.
 */
#include "codec/meter_record.h"

#include <cstdio>
#include <cstring>

#include "codec/command_codes.h"
#include "codec/command_payload.h"
#include "codec/key_text.h"

const char* const METER_OPTION_LABELS[8] = {"Meter\nenabled",    "2 Way\nradio",     "DSMR\nprotocol",
                                            "No Encryption\non MBUS", "Hydrometer\nMBUS", "TimeDate\nformat F",
                                            "OMS\nprotocol",     "Meter data\nvalid"};

// The options byte of each preset; 0x07 shows as "07", the text meter_form takes as secure.
const MeterPreset METER_PRESETS[METER_PRESET_ITEMS] = {
    {"Set option", 0x00},
    {"1 DSMR unencrypted MBUS ", 0x0f},
    {"2 DSMR encrypted MBUS", 0x07},
    {"3 DSMR unencrypted MBUS, TimeDate F", 0x2f},
    {"4 OMS T1", 0x49},
    {"5 OMS T2 unencryted MBUS", 0x4b},
    {"6 OMS T2 encrypted MBUS", 0x43},
    {"7 HYDROMETER", 0x11},
    {"8 Tuvask C-mode", 0x21},
};

namespace {

// IEK or KEY from its field: CRC text -> unchanged (sixteen 0x2A), typed hex -> its bytes.
bool fill_meter_key(const std::string& text, const char* crc_marker, bool encrypted, bool dongle_key_is_crc,
                    uint8_t* key, MeterSetError hidden_error, MeterSetError& error) {
  switch (classify_key_text(text, crc_marker)) {
    case KeyTextKind::Crc:
      // Leaving a key unchanged is refused for an encrypted meter when the dongle key field is a
      // CRC text as well.
      if (encrypted && dongle_key_is_crc) {
        error = MeterSetError::DongleKeyNeeded;
        return false;
      }
      std::memset(key, KEY_MASK_BYTE, KEY_SIZE);
      return true;
    case KeyTextKind::Hidden:
      error = hidden_error;
      return false;
    case KeyTextKind::Typed:
      key_bytes_of_text(text, key);
      return true;
  }
  // Reached only for a value outside the three kinds.
  return false;
}

void put_u16(uint8_t* p, unsigned long value) {
  p[0] = static_cast<uint8_t>(value);
  // Low byte first, with bits above 16 dropped: 70000 (0x11170) is stored as 70 11.
  p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

MeterSetRecord meter_set_record(const MeterTabTexts& tab, bool cnv_hyd, bool encrypted, bool dongle_key_is_crc) {
  MeterSetRecord result;
  uint8_t* r = result.record;
  AddressBlock block;
  AddressError address_error = parse_address_texts(tab.address, block);
  if (address_error != AddressError::None) {
    // Any address error other than the manufacturer's is reported as the media's.
    result.error = address_error == AddressError::Manufacturer ? MeterSetError::Manufacturer : MeterSetError::Media;
    return result;
  }
  r[0] = options_byte_of_text(tab.options.c_str());
  r[1] = static_cast<uint8_t>(decimal_of_text(tab.install_state.c_str()));
  r[2] = static_cast<uint8_t>(decimal_of_text(tab.mbus_address.c_str()));
  r[3] = 0x00;
  // The address goes in twice, at bytes 4 to 11 and 12 to 19, in the two orders these functions
  // write.
  put_wired_order(r + 4, block);
  put_radio_order(r + 12, block);
  if (r[0] & METER_OPTION_HYDROMETER) {
    uint8_t id[4];
    // Saved first because the wired branch overwrites bytes 4 to 7.
    std::memcpy(id, r + 4, 4);  // least significant first, from the wired-order copy
    if (cnv_hyd) {
      // radio copy: manufacturer, version, type, identification number
      r[14] = block.version;
      r[15] = block.media;
      std::memcpy(r + 16, id, 4);
    } else {
      // wired copy: id bytes 2 and 3, version, type, manufacturer, id bytes 0 and 1
      r[4] = id[2];
      r[5] = id[3];
      r[6] = block.version;
      r[7] = block.media;
      put_u16(r + 8, block.manufacturer);
      r[10] = id[0];
      r[11] = id[1];
    }
  }
  put_u16(r + 20, decimal_of_text(tab.t1.c_str()));
  put_u16(r + 22, decimal_of_text(tab.t2.c_str()));
  // The IEK is filled first; the first key that fails leaves its error in result and the rest of
  // the record unfilled.
  if (!fill_meter_key(tab.iek, IEK_CRC_MARKER, encrypted, dongle_key_is_crc, r + METER_RECORD_IEK,
                      MeterSetError::IekHidden, result.error) ||
      !fill_meter_key(tab.key, METER_KEY_CRC_MARKER, encrypted, dongle_key_is_crc, r + METER_RECORD_KEY,
                      MeterSetError::KeyHidden, result.error))
    return result;
  // Bytes 56 to 72 are 0x30 and byte 73 is 0xFF, as in the meter lines of the login store.
  std::memset(r + 56, 0x30, 17);
  r[73] = 0xFF;
  return result;
}

const char* meter_set_error_text(MeterSetError error) {
  switch (error) {
    case MeterSetError::Manufacturer:
      return "Input error\nManufacturer code must be in hex with leading 0x,  ";
    case MeterSetError::Media:
      return "Input error\nMedia code must be in hex with leading 0x, ex: 0x03";
    case MeterSetError::DongleKeyNeeded:
      return "Please key in the Dongle AES key";
    case MeterSetError::IekHidden:
      return "The IEK is hidden (shown as '*') and cannot be written back\nPlease key in the IEK";
    case MeterSetError::KeyHidden:
      return "The KEY is hidden (shown as '*') and cannot be written back\nPlease key in the KEY";
    case MeterSetError::None:
      break;
  }
  return "";
}

namespace {

// Where a reply's option board data stand (record offsets), by the L field.
struct BoardLayout {
  bool present;
  int text;
  int seconds;
  int date;
};

BoardLayout board_layout(int l_field) {
  // With L 107 or more, the text runs from 75 up to the seconds byte at 100, and the date is at
  // 101 to 104. With L 75 to 106, the text is at 57 to 80, the seconds at 81 and the date at 82 to
  // 85. Below 75 there is no board data.
  if (l_field >= 107) return {true, 75, 100, 101};
  if (l_field >= 75) return {true, 57, 81, 82};
  return {false, 0, 0, 0};
}

std::string decimal_text(unsigned value) { return std::to_string(value); }

}  // namespace

int meter_reply_size_needed(int l_field) {
  BoardLayout layout = board_layout(l_field);
  // One byte for the slot before the record, then the record up to its last byte: L 107 needs 1 +
  // 101 + 4 = 106 bytes.
  return 1 + (layout.present ? layout.date + 4 : METER_RECORD_KEY + KEY_SIZE);
}

std::string option_board_date(const uint8_t* date, uint8_t seconds) {
  // Four bytes, low first. Example 1E 0E 3E 16: minute 30, hour 14, day 0x3E & 0x1F = 30, month 6,
  // year 2000 + 1 * 8 + 1 = 2009, shown as "30/06 2009 14:30:ss". All zero gives an empty text.
  uint32_t m = date[0] | (date[1] << 8) | (date[2] << 16) | (static_cast<uint32_t>(date[3]) << 24);
  if (m == 0) return "";
  unsigned day = (m >> 16) & 0x1F;
  unsigned month = (m >> 24) & 0x0F;
  unsigned year = 2000 + ((m >> 28) & 0x0F) * 8 + ((m >> 21) & 0x07);
  unsigned hour = (m >> 8) & 0x1F;
  unsigned minute = m & 0x3F;
  char text[40];
  std::snprintf(text, sizeof text, "%02u/%02u %04u %02u:%02u:%02u", day, month, year, hour, minute, seconds & 0x3Fu);
  return text;
}

std::string option_board_text(const char* text, int max_length, bool formatted_layout) {
  // Stops at the first NUL or after max_length bytes.
  std::string board(text, strnlen(text, static_cast<size_t>(max_length)));
  // Only a text of exactly 23 characters is split 3-1-2-1-8-8: "ABCDEFGHIJKLMNOPQRSTUVW" becomes
  // "ABC-D.EF-G-HIJKLMNO-PQRSTUVW".
  if (!formatted_layout || board.size() != 23) return board;
  return board.substr(0, 3) + "-" + board.substr(3, 1) + "." + board.substr(4, 2) + "-" + board.substr(6, 1) + "-" +
         board.substr(7, 8) + "-" + board.substr(15, 8);
}

std::optional<MeterView> decode_meter_reply(const uint8_t* p, int l_field, int size, bool service_mode) {
  if (size < meter_reply_size_needed(l_field)) return std::nullopt;
  MeterView view;
  // p[0] is the slot number; r puts offset 0 on the options byte, as in meter_set_record.
  const uint8_t* r = p + 1;
  view.slot = p[0];
  view.options = r[0];
  char text[3];
  std::snprintf(text, sizeof text, "%02x", r[0]);
  view.options_text = text;
  view.install_state = decimal_text(r[1]);
  view.mbus_address = decimal_text(r[2]);
  view.address = address_texts(r + 8, r + 4, r[10], r[11]);
  view.t1 = decimal_text(r[20] | (r[21] << 8));
  view.t2 = decimal_text(r[22] | (r[23] << 8));
  view.iek = key_display_text(r + METER_RECORD_IEK, IEK_CRC_FORMAT, service_mode);
  view.key = key_display_text(r + METER_RECORD_KEY, METER_KEY_CRC_FORMAT, service_mode);
  view.iek_hex = key_hex_text(r + METER_RECORD_IEK);
  view.key_hex = key_hex_text(r + METER_RECORD_KEY);
  BoardLayout layout = board_layout(l_field);
  if (layout.present) {
    view.has_board_data = true;
    // The split applies only to the long layout when byte 74 is 0.
    bool formatted = l_field >= 107 && r[74] == 0;
    view.board_text = option_board_text(reinterpret_cast<const char*>(r + layout.text), layout.seconds - layout.text,
                                        formatted);
    view.board_date = option_board_date(r + layout.date, r[layout.seconds]);
  }
  return view;
}

namespace {
// Empty, or only spaces and tabs.
bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

std::string empty_meter_set_fields(const MeterTabTexts& tab) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"Install state", &tab.install_state}, {"T1", &tab.t1}, {"T2", &tab.t2}, {"IEK", &tab.iek}, {"KEY", &tab.key}};
  std::string names;
  for (const auto& field : fields)
    if (blank(*field.second)) names += (names.empty() ? "" : ", ") + std::string(field.first);
  return names;
}

std::string meter_set_summary(int slot, const MeterTabTexts& tab) {
  // The slot is shown counted from 1.
  return "Meter " + std::to_string(slot + 1) + " Set sent: id " + tab.address.id + ", M-Bus address " +
         tab.mbus_address + ", install state " + tab.install_state + ", T1 " + tab.t1 + ", T2 " + tab.t2 +
         ", options " + tab.options;
}
