/*
 * Generates meters from a seed and derives every telegram time, signal strength and key from it
 * through mix(), so nothing random is stored. A telegram's signal depends only on the meter and
 * its sequence number k. Because of that, statistics_entries(), sent_between() and logged_frame()
 * agree about the same telegram whenever they are called. The log frames are encrypted with each
 * meter's generated key.
 */
#include "moving_meters.h"

#include <algorithm>
#include <cstdio>

namespace {

// A well-mixed 32-bit value of the seed and up to three numbers (splitmix-style).
uint32_t mix(uint32_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  // Each of the three numbers has its own multiplier, so swapping them gives different values.
  uint64_t x = seed ^ (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ (c * 0x165667B19E3779F9ULL);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return static_cast<uint32_t>(x);
}

// Inclusive on both ends: low -3 and high 3 takes random % 7 and subtracts 3. `high` must not be
// below `low`.
int in_range(uint32_t random, int low, int high) { return low + static_cast<int>(random % static_cast<uint32_t>(high - low + 1)); }

constexpr uint8_t C_SND_NR = 0x44;  // a meter's reading
constexpr uint8_t C_SND_IR = 0x46;  // its installation request

struct Maker {
  uint16_t code;
  uint8_t version;
  uint8_t type;
};
// KAM water, ELS gas, KVR heat, APA electricity
const Maker kMakers[] = {{0x2C2D, 0x1B, 0x07}, {0x1593, 0x33, 0x03}, {0x2ED2, 0x01, 0x04}, {0x0601, 0x05, 0x02}};

}  // namespace

uint8_t raw_rssi_of_dbm(int dbm) {
  const int clamped = std::clamp(dbm, -138, -11);
  // The dBm value is clamped and doubled from -74, giving for example -70 → 8 (0x08), -138 → -128
  // (0x80) and -11 → 126 (0x7E).
  return static_cast<uint8_t>(static_cast<int8_t>((clamped + 74) * 2));
}

MovingMeters::MovingMeters(int count, int interval_s, uint32_t seed, const std::vector<HeardMeter>& own) : seed_(seed) {
  for (int i = 0; i < count; ++i) {
    MovingMeter m;
    const Maker& maker = kMakers[i % 4];
    // The given own meters keep their address, but their C field is replaced below like the
    // others.
    m.meter = static_cast<size_t>(i) < own.size()
                  ? own[i]
                  : HeardMeter{maker.code, 0x60000001u + static_cast<uint32_t>(i), maker.version, maker.type, 0, 0};
    // Only the last meter sends installation requests.
    m.meter.c_field = i == count - 1 ? C_SND_IR : C_SND_NR;
    // From strong near the dongle to weak in the far cellar.
    m.mean_dbm = count == 1 ? -70 : -55 - 50 * i / (count - 1) + in_range(mix(seed, i, 1), -3, 3);
    m.spread_db = in_range(mix(seed, i, 2), 2, 8);
    // An interval of 30 gives 15..45 seconds; the floor of 1 keeps small intervals from reaching
    // 0, which would divide by zero later.
    m.interval_s = std::max(1, in_range(mix(seed, i, 3), interval_s / 2, interval_s * 3 / 2));
    m.phase_s = in_range(mix(seed, i, 4), 0, m.interval_s - 1);
    // Each mix() call fills four key bytes, low byte first, with the byte offset `b` as the extra
    // input.
    for (size_t b = 0; b < m.key.size(); b += 4) {
      const uint32_t r = mix(seed, i, 5, b);
      for (size_t j = 0; j < 4; ++j) m.key[b + j] = static_cast<uint8_t>(r >> (8 * j));
    }
    meters_.push_back(m);
  }
}

MeterTelegram MovingMeters::telegram(size_t meter, long long k) const {
  const MovingMeter& m = meters_[meter];
  MeterTelegram t;
  t.meter = meter;
  // Telegram k is sent at k times the interval plus the phase.
  t.time = static_cast<uint32_t>(k * m.interval_s + m.phase_s);
  t.dbm = m.mean_dbm + in_range(mix(seed_, meter, 6, static_cast<uint64_t>(k)), -m.spread_db, m.spread_db);
  return t;
}

std::vector<MeterTelegram> MovingMeters::sent_between(std::time_t after, std::time_t up_to) const {
  std::vector<MeterTelegram> sent;
  for (size_t i = 0; i < meters_.size(); ++i) {
    const MovingMeter& m = meters_[i];
    // The first k whose time is after `after`.
    long long k = (static_cast<long long>(after) - m.phase_s) / m.interval_s;
    for (; k * m.interval_s + m.phase_s <= up_to; ++k)
      if (k * m.interval_s + m.phase_s > after) sent.push_back(telegram(i, k));
  }
  std::sort(sent.begin(), sent.end(), [](const MeterTelegram& a, const MeterTelegram& b) {
    return a.time != b.time ? a.time < b.time : a.meter < b.meter;
  });
  return sent;
}

Bytes MovingMeters::statistics_entries(std::time_t now) const {
  std::vector<MeterTelegram> newest;
  for (size_t i = 0; i < meters_.size(); ++i) {
    const MovingMeter& m = meters_[i];
    const long long last = (static_cast<long long>(now) - m.phase_s) / m.interval_s;
    // No meter can place more than ten telegrams in the overall ten newest, so up to ten
    // candidates per meter are enough.
    for (long long k = last; k > last - 10; --k)
      if (k * m.interval_s + m.phase_s <= now) newest.push_back(telegram(i, k));
  }
  std::sort(newest.begin(), newest.end(), [](const MeterTelegram& a, const MeterTelegram& b) {
    return a.time != b.time ? a.time > b.time : a.meter < b.meter;
  });
  if (newest.size() > 10) newest.resize(10);
  Bytes entries;
  for (const MeterTelegram& t : newest) {
    const HeardMeter& m = meters_[t.meter].meter;
    put_le32(entries, t.time);
    put_le16(entries, m.manufacturer);
    put_le32(entries, m.id);
    entries.insert(entries.end(), {m.version, m.device_type, raw_rssi_of_dbm(t.dbm), m.c_field});
  }
  // Fewer than ten telegrams leave the rest of the 140 bytes as zeros.
  entries.resize(140, 0x00);
  return entries;
}

Bytes MovingMeters::logged_frame(const MeterTelegram& t) const {
  const MovingMeter& moving = meters_[t.meter];
  HeardMeter m = moving.meter;
  m.rssi = raw_rssi_of_dbm(t.dbm);
  // The access number is the telegram's sequence number truncated to a byte.
  const uint8_t access = static_cast<uint8_t>(t.time / static_cast<uint32_t>(moving.interval_s));
  Bytes data = {0x2F, 0x2F};
  const Bytes records = meter_records(m.id, static_cast<std::time_t>(t.time));
  data.insert(data.end(), records.begin(), records.end());
  while (data.size() % 16) data.push_back(0x2F);
  const size_t blocks = data.size() / 16;
  Key iv{};
  Bytes address;
  put_le16(address, m.manufacturer);
  put_le32(address, m.id);
  address.insert(address.end(), {m.version, m.device_type});
  std::copy(address.begin(), address.end(), iv.begin());
  // The IV is the 8 address bytes in radio order followed by the access number eight times.
  std::fill(iv.begin() + 8, iv.end(), access);
  cbc_encrypt_from(moving.key, iv, data, 0, data.size());
  // The block count sits from bit 4 upward; one block gives signature 0x0510.
  return log_frame(m, access, static_cast<uint16_t>(0x0500 | blocks << 4), data);
}

std::string MovingMeters::key_list_text() const {
  std::string text = "manufacturer;id;key\n";
  for (const MovingMeter& moving : meters_) {
    const uint16_t code = moving.meter.manufacturer;
    char line[80];
    // Each 5-bit group of the manufacturer code plus 0x40 gives one letter, and the id prints as
    // eight lowercase hex digits.
    std::snprintf(line, sizeof line, "%c%c%c;%08x;%s\n", ((code >> 10) & 0x1F) + 0x40, ((code >> 5) & 0x1F) + 0x40,
                  (code & 0x1F) + 0x40, static_cast<unsigned>(moving.meter.id),
                  hex_compact(Bytes(moving.key.begin(), moving.key.end())).c_str());
    text += line;
  }
  return text;
}
