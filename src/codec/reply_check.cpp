#include "codec/reply_check.h"

#include "codec/command_codes.h"
#include "codec/reply_dispatch.h"

namespace {

constexpr uint8_t DIF_EXTENSION = 0x80;
constexpr uint8_t VIF_EXTENSION = 0x80;
constexpr uint8_t VIF_PLAIN_TEXT = 0x7C;  // the unit follows as a length-prefixed text
constexpr uint8_t DIF_IDLE_FILLER = 0x2F;
constexpr uint8_t DIF_MANUFACTURER_DATA = 0x0F;  // the rest is manufacturer specific
constexpr uint8_t DIF_MORE_RECORDS_FOLLOW = 0x1F;
constexpr uint8_t DIF_DATA_FIELD = 0x0F;
constexpr uint8_t DATA_FIELD_VARIABLE_LENGTH = 0x0D;
constexpr uint8_t DATA_FIELD_SPECIAL = 0x0F;
constexpr uint8_t LVAR_BINARY_LAST = 0xBF;  // text and binary lengths; numbers beyond are not expected here

bool is_dongle_reply_code(uint8_t code) {
  switch (code) {
    case RSP_STATISTICS:
    case RSP_DONGLE_SETTINGS:
    case RSP_METER_SETTINGS:
    case RSP_EEPROM:
    case RSP_DONGLE_VERSION:
    case RSP_LOGGED_TELEGRAM:
      return true;
    default:
      return false;
  }
}

// Data bytes of a record by the data field of its DIF (variable length: read after the VIFs).
int fixed_data_length(uint8_t dif) {
  static const int lengths[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 0, 6, 0};
  return lengths[dif & DIF_DATA_FIELD];
}

bool is_bcd_coded(uint8_t dif) {
  switch (dif & DIF_DATA_FIELD) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0E: return true;
    default: return false;
  }
}

// BCD digits, the most significant nibble may be 0xF (a negative number).
bool valid_bcd(const uint8_t* p, int length) {
  for (int k = 0; k < length; ++k) {
    if ((p[k] & 0x0F) > 9) return false;
    if ((p[k] >> 4) > 9 && !(k == length - 1 && (p[k] >> 4) == 0x0F)) return false;
  }
  return true;
}

// True when p[0..size) is a chain of data records and idle fillers that ends exactly at
// `size`. Random bytes end exactly there now and then, so the BCD values must hold BCD
// digits; a manufacturer-specific tail must end in the filler.
bool reads_as_data_records(const uint8_t* p, int size) {
  int i = 0;
  while (i < size) {
    const uint8_t dif = p[i];
    if (dif == DIF_IDLE_FILLER) {  // may stand before, between and after the records
      ++i;
      continue;
    }
    if (dif == DIF_MANUFACTURER_DATA || dif == DIF_MORE_RECORDS_FOLLOW) return p[size - 1] == DIF_IDLE_FILLER;
    if ((dif & DIF_DATA_FIELD) == DATA_FIELD_SPECIAL) return false;  // reserved or global readout
    int data_length = fixed_data_length(dif);
    ++i;
    for (uint8_t extension = dif; extension & DIF_EXTENSION; ++i) {
      if (i >= size) return false;
      extension = p[i];
    }
    if (i >= size) return false;
    const uint8_t vif = p[i++];
    if ((vif & ~VIF_EXTENSION) == VIF_PLAIN_TEXT) {
      if (i >= size) return false;
      i += 1 + p[i];
    }
    for (uint8_t extension = vif; extension & VIF_EXTENSION; ++i) {
      if (i >= size) return false;
      extension = p[i];
    }
    if ((dif & DIF_DATA_FIELD) == DATA_FIELD_VARIABLE_LENGTH) {
      if (i >= size || p[i] > LVAR_BINARY_LAST) return false;
      data_length = p[i] & 0x3F;
      ++i;
    }
    if (i + data_length > size || (is_bcd_coded(dif) && !valid_bcd(p + i, data_length))) return false;
    i += data_length;
  }
  return i == size;
}

}  // namespace

bool decrypted_reply_plausible(const uint8_t* frame, int length) {
  const int area = decryption_length(frame, length);
  if (area == 0) return true;
  const uint8_t* data = frame + FRAME_MARKER;
  if (frame_from_dongle(frame)) return data[0] == MANUFACTURER_SPECIFIC && is_dongle_reply_code(data[1]);
  // Encrypted meter data begin with two fillers for just this check: a wrong key gives them
  // once in 65,536 times.
  if (data[0] == DIF_IDLE_FILLER && data[1] == DIF_IDLE_FILLER) return true;
  return reads_as_data_records(data, area);
}
