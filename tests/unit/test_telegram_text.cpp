/*
 * Checks the text and calendar helpers of the telegram codec. Manufacturer codes and device types
 * become labels, and seconds become calendar bytes. Date-time records are built, shortened from
 * the 8-byte to the 6-byte form and filled with the present local time.
 */
#include <gtest/gtest.h>

#include <string>

#include "hex_bytes.h"
#include "codec/telegram_text.h"

namespace {

TEST(TelegramText, ManufacturerCode) {
  const struct {
    uint8_t lo, hi;
    const char* text;
  } cases[] = {{0x24, 0x23, "0x2324:HYD"}, {0xF4, 0x16, "0x16f4:EWT"}, {0xE6, 0x1E, "0x1ee6:GWF"},
               {0x00, 0x80, "0x8000:"},    {0xFF, 0xFF, "0xffff:"},    {0xFF, 0x7F, "0x7fff:___"}};
  for (const auto& c : cases) {
    const uint8_t code[2] = {c.lo, c.hi};
    char buf[MANUFACTURER_TEXT_SIZE];
    // The two bytes form a little-endian code printed as four hex digits. 0x8000 and 0xffff get no
    // letters after the colon, while 0x7fff gives three underscores.
    manufacturer_code(code, buf);
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(TelegramText, DeviceType) {
  const struct {
    uint8_t type;
    const char* text;
  } cases[] = {{0x00, "0x00:Other"},
               {0x07, "0x07:Water"},
               {0x0A, "0x0a:Cooling load meter(Volume measured at return temperature: outlet)"},
               {0x0E, "0x0e:Bus / System component"},
               {0x0F, "0x0f:Unknown Medium"},
               {0x10, "0x10:Reserved"},
               {0x12, "0x12:Reserved"},
               {0x15, "0x15:Hot water"},
               {0x19, "0x19:A/D Converter"},
               {0x1A, "0x1a:Reserved"},
               {0xFF, "0xff:Reserved"}};
  for (const auto& c : cases) {
    char buf[DEV_TYPE_TEXT_SIZE];
    EXPECT_STREQ(dev_type_id(c.type, buf), c.text);
  }
}

TEST(TelegramText, SecondsToCalendar) {
  uint8_t f[6] = {};
  secondtime_to_data(1000000000u, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  // Each byte is one field in plain binary (year past 2000, month, day, hour, minute, second), so
  // 0x2E is 46 minutes.
  EXPECT_EQ(hex_of(f, 6), "01 09 09 01 2E 28");  // 2001-09-09 01:46:40
  secondtime_to_data(1700000000u, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  EXPECT_EQ(hex_of(f, 6), "17 0B 0E 16 0D 14");  // 2023-11-14 22:13:20
}

TEST(TelegramText, DateTimeRecordTypeIAndF) {
  std::tm local{};
  local.tm_year = 2011 - 1900;
  local.tm_mon = 10;
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 30;
  local.tm_sec = 45;
  uint8_t record[8];
  set_date_time_record(record, local);
  EXPECT_EQ(hex_of(record, 8), "06 6D 2D 1E 0A 6F 1B 00");

  // The seconds byte is dropped and the rest move down one place. The last two bytes are left as
  // they were, so only the first six bytes form the new record.
  cnv_date_I_to_F(record);
  EXPECT_EQ(hex_of(record, 8), "04 6D 1E 0A 6F 1B 1B 00");

  uint8_t with_hour_flags[8] = {0x06, 0x6D, 0x2D, 0x1E, 0xEA, 0x6F, 0x1B, 0x00};
  // Flag bits above the hour are cleared: 0xEA & 0x1F = 0x0A.
  cnv_date_I_to_F(with_hour_flags);
  EXPECT_EQ(hex_of(with_hour_flags, 6), "04 6D 1E 0A 6F 1B");
}

TEST(TelegramText, ActualDateTimeIsThePresentLocalTime) {
  uint8_t record[8];
  uint8_t expected[8];
  std::time_t before, after;
  // Retries until the clock second is the same before and after the call, so the expected record
  // is built from the very second the tested record used.
  do {
    before = std::time(nullptr);
    set_actual_date_time(record);
    after = std::time(nullptr);
  } while (before != after);
  std::tm local{};
  localtime_r(&before, &local);
  set_date_time_record(expected, local);
  EXPECT_EQ(hex_of(record, 8), hex_of(expected, 8));
}

}  // namespace
