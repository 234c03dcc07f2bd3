// The data record scanner: slides over a telegram byte by byte and names the records it knows.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "codec/telegram_text.h"

namespace {

// Collects whole items; once an item does not fit, it and everything after it is left out.
class ItemText {
 public:
  // Emptying the buffer first means a scan that finds nothing still returns a valid empty string.
  explicit ItemText(char* text) : text_(text) { text_[0] = '\0'; }

  bool full() const { return full_; }

  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    if (full_) return;
    char item[RECORDS_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    // Each item is formatted locally first, so a partial item never reaches the text.
    const int n = std::vsnprintf(item, sizeof item, format, args);
    va_end(args);
    // The >= keeps room for the terminator. Once full, later items are ignored even if shorter, so
    // the text stays a run of whole items.
    if (n < 0 || length_ + static_cast<unsigned>(n) >= RECORDS_TEXT_SIZE) {
      full_ = true;
      return;
    }
    // The copy includes the terminating null, which is why n + 1 bytes are copied.
    std::memcpy(text_ + length_, item, static_cast<unsigned>(n) + 1);
    length_ += static_cast<unsigned>(n);
  }

 private:
  char* text_;
  unsigned length_ = 0;
  bool full_ = false;
};

struct Date {
  unsigned day, month, year, hour, minute, second;
};

unsigned year_of(uint8_t day_byte, uint8_t month_byte) {
  // The month's top nibble gives year bits 3..6 and the day's top three bits give bits 0..2. Month
  // 0x33 with day 0x05 gives 2024.
  return 2000 + ((month_byte >> 4) << 3 | day_byte >> 5);
}

// Type F at p[0..3], or type I at p[0..5] with the seconds first.
Date date_type_f(const uint8_t* p) {
  // Byte order is minute, hour, day, month; the masks strip the packed year and flag bits, and
  // seconds stay 0.
  return {p[2] & 0x1Fu, p[3] & 0x0Fu, year_of(p[2], p[3]), p[1] & 0x1Fu, p[0] & 0x3Fu, 0};
}

Date date_type_i(const uint8_t* p) {
  Date date = date_type_f(p + 1);
  date.second = p[0] & 0x3Fu;
  return date;
}

// The eight BCD digits of p[0..3] (least significant byte first), nibbles taken unchecked,
// split into the digits above and below the given place.
struct Bcd {
  unsigned high, low;
};

Bcd bcd_split(const uint8_t* p, int low_digits) {
  unsigned high = 0, low = 0;
  for (int digit = 7; digit >= 0; --digit) {
    // Digit d lives in byte d / 2, with odd digits in the high nibble. Bytes 78 56 34 12 with
    // low_digits 3 give high 12345 and low 678.
    const unsigned nibble = (p[digit / 2] >> (digit % 2 ? 4 : 0)) & 0x0F;
    if (digit >= low_digits)
      high = high * 10 + nibble;
    else
      low = low * 10 + nibble;
  }
  return {high, low};
}

uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

const char* valve_state(uint8_t state, bool volume_seen) {
  switch (state) {
    case 0:
      return "Closed, ";
    case 1:
      return "Open, ";
    case 2:
      // State 2 reads as waiting only when a three-decimal volume record came earlier in the same
      // scan.
      return volume_seen ? "Wait f KeyPress, " : "Busy, ";
    case 4:
      return "Wait f KeyPress, ";
    default:
      return "";
  }
}

// The first `size` bytes must match. record_length is both how many bytes must remain and how far
// the scanner jumps.
struct Pattern {
  uint8_t bytes[4];
  uint8_t size;
  uint8_t record_length;
};

enum PatternId {
  kDateI, kLogDateI, kDateF, kLogDateF, kBarcode, kBattLeft, kWh, kS1Vol3, kS1Vol2, kVolExt3,
  kS1UVol3, kS1UVol2, kVol3, kVol2, kHydVol, kS1HydVol, kS1DateG, kValve, kCfgMask, kPatternCount
};

// In the order in which they are tried.
const Pattern kPatterns[kPatternCount] = {
    {{0x06, 0x6D}, 2, 8},       {{0x46, 0x6D}, 2, 8},       {{0x04, 0x6D}, 2, 6},
    {{0x44, 0x6D}, 2, 6},       {{0x0D, 0x78, 0x11}, 3, 20}, {{0x8C, 0x30, 0x16}, 3, 7},
    {{0x0C, 0x03}, 2, 6},       {{0x4C, 0x13}, 2, 6},       {{0x4C, 0x14}, 2, 6},
    {{0x0C, 0x93, 0x3A}, 3, 7}, {{0x4C, 0x93, 0x3A}, 3, 7}, {{0x4C, 0x94, 0x3A}, 3, 7},
    {{0x0C, 0x13}, 2, 6},       {{0x0C, 0x14}, 2, 6},       {{0x04, 0x15}, 2, 6},
    {{0x44, 0x15}, 2, 6},       {{0x42, 0x6C}, 2, 4},       {{0x89, 0x40, 0xFD, 0x1A}, 4, 5},
    {{0x01, 0xFD, 0x67}, 3, 4},
};

int match(const uint8_t* frame, unsigned remaining) {
  for (int id = 0; id < kPatternCount; ++id) {
    const Pattern& pattern = kPatterns[id];
    // The length test runs before memcmp, and every size is at most its record_length, so no
    // comparison reads past the frame.
    if (pattern.record_length <= remaining && std::memcmp(frame, pattern.bytes, pattern.size) == 0)
      return id;
  }
  return -1;
}

void add_date_time(ItemText& text, const char* label, const Date& d) {
  text.add("%s%02u/%02u %04u %02u:%02u:%02u, ", label, d.day, d.month, d.year, d.hour, d.minute,
           d.second);
}

void add_date_minutes(ItemText& text, const char* label, const Date& d) {
  text.add("%s%02u/%02u %04u %02u:%02u, ", label, d.day, d.month, d.year, d.hour, d.minute);
}

void add_bcd(ItemText& text, const char* format, const uint8_t* p, int low_digits) {
  const Bcd bcd = bcd_split(p, low_digits);
  text.add(format, bcd.high, bcd.low);
}

}  // namespace

const char* data_records_to_text(const uint8_t* frame, uint16_t frame_length, uint16_t start,
                                 char* text) {
  ItemText items(text);
  bool volume_seen = false;
  unsigned i = start;
  // A byte that starts no known record is skipped one at a time; scanning stops once the text is
  // full.
  while (i < frame_length && !items.full()) {
    const uint8_t* b = &frame[i];
    const int id = match(b, frame_length - i);
    if (id < 0) {
      ++i;
      continue;
    }
    switch (id) {
      // b + 2 skips the two marker bytes.
      case kDateI: add_date_time(items, "Date:", date_type_i(b + 2)); break;
      case kLogDateI: add_date_time(items, "LogDate:", date_type_i(b + 2)); break;
      case kDateF: add_date_minutes(items, "Date:", date_type_f(b + 2)); break;
      case kLogDateF: add_date_minutes(items, "LogDate:", date_type_f(b + 2)); break;
      case kBarcode: {
        char barcode[18];
        // The record is 3 marker bytes and 17 characters stored last-first, so b[19] down to b[3]
        // give the barcode in reading order.
        for (int k = 0; k < 17; ++k) barcode[k] = static_cast<char>(b[19 - k]);
        barcode[17] = '\0';
        items.add("Barc:%.17s, ", barcode);
        break;
      }
      // "%u%03u" rejoins the digits without a separator, so a low part of 45 prints as 045.
      case kBattLeft: add_bcd(items, "BattLeft:%u%03u, ", b + 3, 3); break;
      case kWh: add_bcd(items, "Wh:%u%03u, ", b + 2, 3); break;
      case kS1Vol3: add_bcd(items, "S1Vol:%u.%03u, ", b + 2, 3); break;
      case kS1Vol2: add_bcd(items, "S1Vol:%u.%02u, ", b + 2, 2); break;
      case kVolExt3: add_bcd(items, "Vol:%u.%03u, ", b + 3, 3); break;
      case kS1UVol3: add_bcd(items, "S1UVol:%u.%03u, ", b + 3, 3); break;
      case kS1UVol2: add_bcd(items, "S1UVol:%u.%02u, ", b + 3, 2); break;
      case kVol3:
        add_bcd(items, "Vol:%u.%03u, ", b + 2, 3);
        volume_seen = true;
        break;
      case kVol2: add_bcd(items, "Vol:%u.%02u, ", b + 2, 2); break;
      // The raw value is in tenths: 12345 prints as "1234.5".
      case kHydVol: items.add("HYDVol:%u.%u, ", le32(b + 2) / 10, le32(b + 2) % 10); break;
      case kS1HydVol: items.add("S1HYDVol:%u.%u, ", le32(b + 2) / 10, le32(b + 2) % 10); break;
      case kS1DateG: {
        // Only b[2] and b[3], the bytes after 42 6C, are printed; the hour and minute this reads
        // from the marker bytes are not.
        const Date d = date_type_f(b);  // day and month/year sit where type F has them
        items.add("S1Date:%02u/%02u %04u, ", d.day, d.month, d.year);
        break;
      }
      // Unknown states print an empty state text after the hex value.
      case kValve: items.add("Valve:%x=%s", b[4], valve_state(b[4], volume_seen)); break;
      case kCfgMask: items.add("CfgMask:0x%x, ", b[3]); break;
    }
    // Jumping over the whole record keeps bytes inside it from being matched as new records.
    i += kPatterns[id].record_length;
  }
  // The pointer returned is the caller's own buffer.
  return text;
}
