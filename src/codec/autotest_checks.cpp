#include "codec/autotest_checks.h"

#include <cstdio>
#include <cstring>

namespace {

// The byte right after these four is the valve position.
constexpr uint8_t kValveRecord[] = {0x89, 0x40, 0xFD, 0x1A};

// Byte positions of a type I record: 06 6D second minute hour day month extra.
constexpr unsigned kHour = 4, kDay = 5, kMonth = 6, kExtra = 7;

}  // namespace

int atst_valve_position(const uint8_t* frame, uint16_t length) {
  if (length < 2) return -1;
  // With L = 0x30 the marker may start at most at position 49. The length test also keeps the
  // position byte after the marker inside the frame.
  unsigned last_start = frame[1] + 1u;  // the L field bounds the search
  for (unsigned i = ATST_FIRST_DATA; i <= last_start && i + sizeof kValveRecord < length; ++i)
    if (std::memcmp(frame + i, kValveRecord, sizeof kValveRecord) == 0) return frame[i + sizeof kValveRecord];
  return -1;
}

int atst_next_date_record(const uint8_t* frame, uint16_t length, unsigned from) {
  // A start is accepted only when a whole record of ATST_FIXED_DATE's size fits in the frame.
  for (unsigned i = from; i + ATST_FIXED_DATE.size() <= length; ++i)
    if (frame[i] == 0x06 && frame[i + 1] == 0x6D) return static_cast<int>(i);
  return -1;
}

bool atst_has_fixed_date(const uint8_t* frame, uint16_t length) {
  for (int i = atst_next_date_record(frame, length, ATST_FIRST_DATA); i >= 0;
       i = atst_next_date_record(frame, length, i + 1)) {
    // Only hour, day, month and the extra byte are compared; seconds and minutes may differ.
    if (std::memcmp(frame + i + kHour, ATST_FIXED_DATE.data() + kHour, 4) == 0) return true;
  }
  return false;
}

bool atst_has_current_date(const uint8_t* frame, uint16_t length, const std::tm& now) {
  // Years since 2000 are packed: the low three bits go into the top of the day byte, and bits 3..6
  // go into the month's top nibble. For March 2024 (24) this gives day unchanged and month 3 +
  // 0x30 = 0x33.
  unsigned year = static_cast<unsigned>(now.tm_year + 1900 - 2000);
  uint8_t day = static_cast<uint8_t>(now.tm_mday + ((year & 0x07) << 5));
  uint8_t month = static_cast<uint8_t>(now.tm_mon + 1 + ((year & 0x78) << 1));
  for (int i = atst_next_date_record(frame, length, ATST_FIRST_DATA); i >= 0;
       i = atst_next_date_record(frame, length, i + 1)) {
    const uint8_t* r = frame + i;
    // The hour byte is compared unmasked, so any flag bits set in it make the match fail.
    if (r[kHour] == now.tm_hour && r[kDay] == day && r[kMonth] == month && r[kExtra] == 0) return true;
  }
  return false;
}

bool atst_requd2_fresh(const uint8_t* frame, uint16_t length, int32_t requested, int32_t& received,
                       uint8_t reference[6]) {
  // Byte 14 holds the device type. The 6-byte value starts 2 bytes into the record, after 06 6D.
  constexpr unsigned kDeviceType = 14, kValue = 2, kValueSize = 6;
  // A frame too short to reach byte 14 is never fresh either.
  if (length <= kDeviceType || frame[kDeviceType] == 0x0E) return false;
  for (int i = atst_next_date_record(frame, length, ATST_FIRST_DATA); i >= 0;
       i = atst_next_date_record(frame, length, i + 1)) {
    const uint8_t* value = frame + i + kValue;
    // The first answer copies the first record's value and returns true without counting it.
    if (requested == 0) {
      std::memcpy(reference, value, kValueSize);
      return true;
    }
    // Records equal to the reference are skipped. When all are equal, the result is false and
    // received stays unchanged.
    if (std::memcmp(reference, value, kValueSize) != 0) {
      std::memcpy(reference, value, kValueSize);
      ++received;
      return true;
    }
  }
  return false;
}

Requd2Statistics atst_requd2_statistics(int32_t requested, int32_t received) {
  auto number = [](int32_t value) { return std::to_string(value); };
  int32_t missed = requested - received;
  // When requested or received is 0, the texts stay "0 %" and "100 %". For requested 8 and
  // received 6 they become "75.0 %" and "25.0 %".
  Requd2Statistics s{number(requested), number(received), number(missed), "0 %", "100 %"};
  if (requested != 0 && received != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.01f %%", received * 100.0 / requested);
    s.received_percent = text;
    std::snprintf(text, sizeof text, "%.01f %%", missed * 100.0 / requested);
    s.missed_percent = text;
  }
  return s;
}
