/*
 * Turns meter identity bytes into text and builds or reshapes 8-byte date-time records; the
 * functions share no state. manufacturer_code writes the two code bytes in hex and then three
 * letters, and dev_type_id hands back a fixed name or a "Reserved" text formatted into the
 * caller's buffer. set_actual_date_time reads the clock and passes it to set_date_time_record,
 * whose output cnv_date_I_to_F can shorten in place.
 */
#include "codec/telegram_text.h"

#include <cstdio>
#include <cstring>

void manufacturer_code(const uint8_t* p, char* buf) {
  std::snprintf(buf, MANUFACTURER_TEXT_SIZE, "0x%02x%02x:", p[1], p[0]);
  // With bit 15 set the text ends after the hex part and its colon.
  if (p[1] & 0x80) return;
  // Each letter is a 5-bit group plus 0x40: bytes 24 23 give code 0x2324, groups 8, 25 and 4, so
  // "HYD".
  const unsigned code = p[0] + 256u * p[1];
  const char letters[4] = {static_cast<char>(((code >> 10) & 0x1F) + 0x40),
                           static_cast<char>(((code >> 5) & 0x1F) + 0x40),
                           static_cast<char>((code & 0x1F) + 0x40), '\0'};
  std::strcat(buf, letters);
}

const char* dev_type_id(uint8_t type, char* buf) {
  static const char* const kNames[] = {
      "0x00:Other",
      "0x01:Oil",
      "0x02:Electricity",
      "0x03:Gas",
      "0x04:Heat",
      "0x05:Steam",
      "0x06:Warm Water",
      "0x07:Water",
      "0x08:Heat Cost Allocator",
      "0x09:Compressed Air",
      "0x0a:Cooling load meter(Volume measured at return temperature: outlet)",
      "0x0b:Cooling load meter(Volume measured at flow temperature: inlet)",
      "0x0c:Heat (volume measured at flow temperature: inlet)",
      "0x0d:Heat / Cooling load meter",
      "0x0e:Bus / System component",
      "0x0f:Unknown Medium",
  };
  static const char* const kWaterNames[] = {
      "0x15:Hot water", "0x16:Cold water", "0x17:Dual register", "0x18:Pressure",
      "0x19:A/D Converter",
  };
  // The result points either at a static text or at buf, so buf must outlive every use of it.
  if (type <= 0x0F) return kNames[type];
  if (type >= 0x15 && type <= 0x19) return kWaterNames[type - 0x15];
  std::snprintf(buf, DEV_TYPE_TEXT_SIZE, "0x%02x:Reserved", type);
  return buf;
}

void secondtime_to_data(uint32_t seconds, uint8_t* year, uint8_t* month, uint8_t* day,
                        uint8_t* hour, uint8_t* minute, uint8_t* second) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // On failure the output fields keep whatever they held.
  if (gmtime_r(&t, &utc) == nullptr) return;
  *year = static_cast<uint8_t>(utc.tm_year + 1900 - 2000);
  *month = static_cast<uint8_t>(utc.tm_mon + 1);
  *day = static_cast<uint8_t>(utc.tm_mday);
  *hour = static_cast<uint8_t>(utc.tm_hour);
  *minute = static_cast<uint8_t>(utc.tm_min);
  *second = static_cast<uint8_t>(utc.tm_sec);
}

void set_date_time_record(uint8_t* p, const std::tm& local) {
  const unsigned year = static_cast<unsigned>(local.tm_year + 1900 - 2000);
  p[0] = 0x06;  // 48-bit integer
  p[1] = 0x6D;  // date and time
  p[2] = static_cast<uint8_t>(local.tm_sec);
  p[3] = static_cast<uint8_t>(local.tm_min);
  p[4] = static_cast<uint8_t>(local.tm_hour);
  // Day sits in the low five bits and the year's low three bits in the top three: 14 December 2026
  // gives year 26, so 14 + 32 * 2 = 0x4E, and month 12 + 16 * 3 = 0x3C.
  p[5] = static_cast<uint8_t>(local.tm_mday + 32 * (year & 7));
  p[6] = static_cast<uint8_t>(local.tm_mon + 1 + 16 * (year >> 3));
  p[7] = 0x00;
}

void set_actual_date_time(uint8_t* p) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  set_date_time_record(p, local);
}

// Clears bit 1 of the first byte, drops the seconds byte by moving bytes 3..6 down one place, then
// keeps only the low five bits of the hour byte; bytes 6 and 7 keep their old values.
void cnv_date_I_to_F(uint8_t* p) {
  p[0] &= static_cast<uint8_t>(~0x02);
  std::memmove(&p[2], &p[3], 4);
  p[3] &= 0x1F;
}
