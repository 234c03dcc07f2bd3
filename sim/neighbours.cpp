/*
 * Builds the meters the radios hear, with the given ones first, and produces the two things made
 * from them: the statistics entries and the stick's listening-log frames. Those frames carry meter
 * records of a volume and a date and time.
 */
#include "neighbours.h"

#include "frames.h"

std::vector<HeardMeter> heard_meters(const std::vector<HeardMeter>& own) {
  static const HeardMeter fixed[] = {
      {0x2324, 0x12345678, 0x01, 0x07, 0x9C, 0x44},  // HYD water meter
      {0x16F4, 0x00112233, 0x02, 0x16, 0x3C, 0x46},  // EWT cold water
      {0x1EE6, 0x44556677, 0x3C, 0x03, 0x20, 0x48},  // GWF gas
      {0x2ED2, 0x94D062D0, 0x07, 0x03, 0x10, 0x06},  // KVR gas
      {0x2C2D, 0x87654321, 0x05, 0x04, 0xF0, 0x08},  // KAM heat
      {0x2ED2, 0x00000042, 0x01, 0x02, 0x7F, 0x44},
      {0x3B52, 0x20170001, 0x11, 0x08, 0x80, 0x46},
      {0x2324, 0x00009999, 0x01, 0x06, 0xFE, 0x44},
      {0x16F4, 0x55443322, 0x02, 0x07, 0x00, 0x48},
      {0x1EE6, 0x13579246, 0x3C, 0x07, 0xC8, 0x44},
  };
  std::vector<HeardMeter> all(own.begin(), own.end());
  for (const auto& m : fixed) {
    // Fixed neighbours only fill up to ten; own meters are all kept, so more than ten own meters
    // give a longer list.
    if (all.size() >= 10) break;
    all.push_back(m);
  }
  return all;
}

Bytes statistics_entries(const std::vector<HeardMeter>& meters, std::time_t now) {
  Bytes e;
  for (size_t r = 0; r < 10; ++r) {
    if (r >= meters.size()) {
      // Rows past the list are 14 zero bytes, so the result is always 140 bytes.
      e.insert(e.end(), 14, 0x00);
      continue;
    }
    const HeardMeter& m = meters[r];
    // Row r is stamped r minutes before `now`.
    put_le32(e, static_cast<uint32_t>(now - 60 * static_cast<long>(r)));
    put_le16(e, m.manufacturer);
    put_le32(e, m.id);
    e.insert(e.end(), {m.version, m.device_type, m.rssi, m.c_field});
  }
  return e;
}

Bytes log_frame(const HeardMeter& m, uint8_t access_number, uint16_t signature, const Bytes& data) {
  // Stick reply header carrying the overheard meter's address in radio order, the log code,
  // signal strength, C field, access number and signature, then the telegram's records.
  Bytes d = {0x72};
  put_le16(d, m.manufacturer);
  put_le32(d, m.id);
  d.insert(d.end(), {m.version, m.device_type, access_number, 0x00, 0x00, 0x00});
  // Code 0x16 after 0x0F is the one describe_frame names "logged telegram" at marker 13. The zero
  // three bytes before it keep the frame from counting as encrypted there.
  d.insert(d.end(), {0x0F, 0x16, m.rssi, m.c_field, access_number});
  put_le16(d, signature);
  d.insert(d.end(), data.begin(), data.end());
  return build_long_frame(0xFB, 0x08, d);
}

Bytes meter_records(uint32_t id, std::time_t now) {
  // Litres are the id's last five decimal digits times ten plus the minute's last digit. For id 42
  // at minute digit 3 this gives 423, stored as BCD 0x23 0x04 0x00 0x00.
  const uint32_t litres = (id % 100000) * 10 + static_cast<uint32_t>(now / 60 % 10);
  Bytes d = {0x0C, 0x13};
  uint32_t v = litres;
  for (int i = 0; i < 4; ++i) {
    const uint8_t low = v % 10;
    v /= 10;
    const uint8_t high = v % 10;
    v /= 10;
    d.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  std::tm t{};
  localtime_r(&now, &t);
  const int y = t.tm_year - 100;
  d.insert(d.end(), {0x04, 0x6D, static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_hour),
                     static_cast<uint8_t>(t.tm_mday | (y & 7) << 5), static_cast<uint8_t>((t.tm_mon + 1) | (y >> 3) << 4)});
  return d;
}

Bytes logged_telegram_frame(const HeardMeter& m, uint8_t access_number, std::time_t now) {
  // Signature 0 marks the telegram as plain, unencrypted data.
  return log_frame(m, access_number, 0x0000, meter_records(m.id, now));
}
