/*
 * Builds meter answers for the autotest tests. rsp_ud_frame puts a fixed long header and the
 * caller's records through the mbus library's long-frame builder and copies the raw bytes out.
 * type_i_record, valve_position_record and calendar make the records and times that go into it,
 * and concat joins the parts.
 */
#include "autotest_test_support.h"

#include "mbus/mbus_frame.h"
#include "codec/telegram_text.h"

std::vector<uint8_t> rsp_ud_frame(uint8_t address, const std::vector<uint8_t>& records, uint8_t device_type) {
  std::vector<uint8_t> data = {0x72, 0x78, 0x56, 0x34, 0x12, 0xD2, 0x2E, 0x01, device_type, 0x00, 0x00, 0x00, 0x00};
  data.insert(data.end(), records.begin(), records.end());
  // The data length is cast to uint8_t, so header plus records must stay under 256 bytes.
  MBUS_create_long_frame(address, 0x08, data.data(), static_cast<uint8_t>(data.size()));
  uint16_t length = 0;
  uint8_t* frame = MBUS_get_raw_frame(&length);
  return {frame, frame + length};
}

std::vector<uint8_t> type_i_record(const std::tm& t) {
  uint8_t record[8];
  set_date_time_record(record, t);
  return {record, record + 8};
}

std::vector<uint8_t> valve_position_record(uint8_t position) { return {0x89, 0x40, 0xFD, 0x1A, position}; }

std::tm local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::tm calendar(int day, int month, int year, int hour, int minute, int second) {
  std::tm t{};
  t.tm_mday = day;
  // tm counts months from 0 and years from 1900: calendar(1, 3, 2006, ...) gives tm_mon 2 and
  // tm_year 106.
  t.tm_mon = month - 1;
  t.tm_year = year - 1900;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
