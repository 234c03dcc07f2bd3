/*
 * Keeps a reception survey with one row per meter heard. A row holds the telegram count, the first
 * and last time seen, RSSI last, minimum, median and maximum, the C fields seen, the dongle slot
 * and the key state. Telegrams arrive either from statistics polls, where feed_poll drops entries
 * already seen, or one at a time through feed_telegram; both end in count. index_ maps each
 * meter's key to its position in rows_, and samples_ holds each row's RSSI histogram at the same
 * position, from which the median is taken. The remaining functions turn rows into sorted lists,
 * CSV and text.
 */
#include "codec/survey_table.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "codec/telegram_text.h"
#include "mbus/mbus_frame.h"

// Thresholds are usable only when the good level lies above the weak level.
bool valid_thresholds(const SurveyThresholds& thresholds) { return thresholds.good_dbm > thresholds.weak_below_dbm; }

const char* verdict_text(SurveyVerdict verdict) {
  switch (verdict) {
    case SurveyVerdict::Good: return "good";
    case SurveyVerdict::Fair: return "fair";
    case SurveyVerdict::Weak: return "weak";
  }
  return "";
}

const char* survey_key_text(SurveyKey key) {
  switch (key) {
    case SurveyKey::None: return "";
    case SurveyKey::InList: return "in list";
    case SurveyKey::Fits: return "fits";
    case SurveyKey::DoesNotFit: return "does not fit";
  }
  return "";
}

// True only for C fields 0x46 and 0x06, the installation request and confirmation.
bool is_installation_c_field(uint8_t c_field) { return c_field == 0x46 || c_field == 0x06; }

std::string c_field_survey_text(uint8_t c_field) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", c_field);
  const std::string tag = c_field_mode_tag(c_field);
  // 0x46 gives "0x46 T1_U installation request"; a C field without a tag gives its hex alone.
  std::string result = tag.empty() ? text : text + (" " + tag);
  if (c_field == 0x46) result += " installation request";
  if (c_field == 0x06) result += " installation confirmation";
  return result;
}

std::string c_fields_survey_text(const SurveyRow& row) {
  std::string text;
  for (uint8_t c : row.c_fields) text += (text.empty() ? "" : ", ") + c_field_survey_text(c);
  return text;
}

// The two bytes go to manufacturer_code low byte first.
std::string manufacturer_letters(uint16_t manufacturer) {
  const uint8_t code[2] = {static_cast<uint8_t>(manufacturer), static_cast<uint8_t>(manufacturer >> 8)};
  char text[MANUFACTURER_TEXT_SIZE];
  manufacturer_code(code, text);
  const std::string full = text;  // "0x2324:HYD" or "0x8000:"
  // Returns the letters after the seven-character "0x....:" prefix, or just the hex part when no
  // letters follow.
  return full.size() > 7 ? full.substr(7) : full.substr(0, 6);
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long year, unsigned month, unsigned day) {
  // Years are counted from March so the leap day ends the year; 146097 days make one 400-year era,
  // and the final constant moves day 0 to 1970-01-01.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

}  // namespace

std::string iso_time_text(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  // The offset from UTC, computed: strftime's %z gives a zone name on Windows.
  const long long local_seconds =
      days_from_civil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)) *
          86400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // The local wall clock read as if it were UTC, minus the true UTC seconds, gives the zone
  // offset. For example, a local 01:00 for 00:00 UTC gives +60 minutes and "+01:00".
  const int offset_minutes = static_cast<int>((local_seconds - static_cast<long long>(time)) / 60);
  // The magnitude is kept within one day and printed as hours and minutes after its own sign.
  const int magnitude = (offset_minutes < 0 ? -offset_minutes : offset_minutes) % (24 * 60);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset_minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

namespace {

uint64_t meter_key(const AddressBlock& a) {
  return static_cast<uint64_t>(a.manufacturer) << 48 | static_cast<uint64_t>(a.id) << 16 |
         static_cast<uint64_t>(a.version) << 8 | a.media;
}

// An all-zero entry is a place the dongle has not filled yet.
bool is_unfilled(const StatsEntry& e) {
  return e.time == 0 && e.address.manufacturer == 0 && e.address.id == 0 && e.address.version == 0 &&
         e.address.media == 0 && e.raw_rssi == 0 && e.c_field == 0;
}

}  // namespace

// Two sightings are the same telegram when time, manufacturer, identification number and C field
// match; version and media are not compared.
bool SurveyTable::Sighting::operator==(const Sighting& other) const {
  return time == other.time && manufacturer == other.manufacturer && id == other.id && c_field == other.c_field;
}

// An entry is counted once. It is skipped when it was among the previous poll's entries or earlier
// in this poll, but every filled entry is still kept for the next poll's comparison.
SurveyPollResult SurveyTable::feed_poll(const std::array<StatsEntry, STATS_ENTRIES>& entries, std::time_t poll_time) {
  SurveyPollResult result;
  std::vector<Sighting> sightings;
  for (const StatsEntry& entry : entries) {
    if (is_unfilled(entry)) continue;
    const Sighting sighting{entry.time, entry.address.manufacturer, entry.address.id, entry.c_field};
    const bool repeated = std::find(previous_poll_.begin(), previous_poll_.end(), sighting) != previous_poll_.end() ||
                          std::find(sightings.begin(), sightings.end(), sighting) != sightings.end();
    sightings.push_back(sighting);
    if (repeated) continue;
    count({entry.address, entry.c_field, convert_RSSI(entry.raw_rssi)}, poll_time);
    ++result.new_telegrams;
  }
  // When all ten entries are new after the first poll, the list may have turned over completely
  // since the last poll, so telegrams may have gone uncounted. The first poll never counts as
  // missed.
  result.missed = polls_ > 0 && result.new_telegrams == STATS_ENTRIES;
  if (result.missed) ++missed_polls_;
  ++polls_;
  // Only the last poll is remembered, so a telegram seen two polls ago is counted again if it
  // reappears.
  previous_poll_ = std::move(sightings);
  return result;
}

// data must hold ten 14-byte entries; no size is checked here.
SurveyPollResult SurveyTable::feed_poll(const uint8_t* data, bool cnv_hyd, std::time_t poll_time) {
  std::array<StatsEntry, STATS_ENTRIES> entries;
  for (int r = 0; r < STATS_ENTRIES; ++r) entries[r] = decode_stats_fields(data + STATS_ENTRY_SIZE * r, cnv_hyd);
  return feed_poll(entries, poll_time);
}

void SurveyTable::feed_telegram(const HeardTelegram& telegram, std::time_t time) { count(telegram, time); }

// The RSSI is clamped into the histogram's range and increments one bucket. Min and max start from
// the first telegram, and the median is recomputed from the whole histogram each time.
void SurveyTable::count(const HeardTelegram& telegram, std::time_t time) {
  SurveyRow& row = row_of(telegram.address, time);
  // samples_ runs parallel to rows_, so the row's position indexes its histogram.
  Samples& samples = samples_[&row - rows_.data()];
  const int rssi = std::clamp(telegram.rssi_dbm, kRssiLowest, kRssiLowest + kRssiLevels - 1);
  ++samples.count[rssi - kRssiLowest];
  if (row.telegrams == 0 || rssi < row.rssi_min) row.rssi_min = rssi;
  if (row.telegrams == 0 || rssi > row.rssi_max) row.rssi_max = rssi;
  ++row.telegrams;
  ++telegrams_;
  row.rssi_last = rssi;
  row.rssi_median = median(samples, row.telegrams);
  // last_seen only moves forward, so polls fed out of time order leave it at the latest time.
  row.last_seen = std::max(row.last_seen, time);
  // c_fields stays sorted and holds each C field once.
  auto c = std::lower_bound(row.c_fields.begin(), row.c_fields.end(), telegram.c_field);
  if (c == row.c_fields.end() || *c != telegram.c_field) row.c_fields.insert(c, telegram.c_field);
}

// emplace adds an index entry with the next position only for an unseen key; the new row takes its
// slot and key state from the current lists.
SurveyRow& SurveyTable::row_of(const AddressBlock& address, std::time_t time) {
  const auto [position, added] = index_.emplace(meter_key(address), rows_.size());
  if (added) {
    SurveyRow row;
    row.address = address;
    row.first_seen = time;
    row.last_seen = time;
    row.slot = slot_of(address);
    row.key = listed_key(address);
    rows_.push_back(row);
    samples_.emplace_back();
  }
  // The reference holds only until the next new row makes rows_ grow.
  return rows_[position->second];
}

int SurveyTable::median(const Samples& samples, int telegrams) {
  // Walks the histogram from the weakest level until half the telegrams are covered. With -90,
  // -80, -70 and -60 the middle is 2 and the result is -80; with three telegrams it is the true
  // middle.
  const uint32_t middle = static_cast<uint32_t>(telegrams + 1) / 2;  // the weaker middle one of an even count
  uint32_t seen = 0;
  for (int level = 0; level < kRssiLevels; ++level) {
    seen += samples.count[level];
    if (seen >= middle) return kRssiLowest + level;
  }
  return kRssiLowest;
}

int SurveyTable::slot_of(const AddressBlock& address) const {
  for (size_t s = 0; s < slots_.size(); ++s) {
    const AddressBlock& slot = slots_[s];
    // Slot entries whose identification number and manufacturer are both zero are empty and match
    // nothing; version and media are ignored when matching.
    if (slot.id == 0 && slot.manufacturer == 0) continue;
    if (slot.id == address.id && slot.manufacturer == address.manufacturer) return static_cast<int>(s) + 1;
  }
  // Gives 0 for a meter in no slot; otherwise slot numbers start at 1.
  return 0;
}

SurveyKey SurveyTable::listed_key(const AddressBlock& address) const {
  const auto fit = key_fits_.find(meter_key(address));
  // A recorded key test outranks the key list: a meter tested as not fitting stays so even when it
  // is listed.
  if (fit != key_fits_.end()) return fit->second ? SurveyKey::Fits : SurveyKey::DoesNotFit;
  return keys_.find(address.manufacturer, address.id) ? SurveyKey::InList : SurveyKey::None;
}

// set_slots and set_key_list both re-evaluate every existing row, so they may be called before or
// after telegrams arrive.
void SurveyTable::set_slots(const std::vector<AddressBlock>& slots) {
  slots_ = slots;
  for (SurveyRow& row : rows_) row.slot = slot_of(row.address);
}

void SurveyTable::set_key_list(const KeyList& keys) {
  keys_ = keys;
  for (SurveyRow& row : rows_) row.key = listed_key(row.address);
}

void SurveyTable::record_key_fit(const AddressBlock& address, bool fits) {
  // The result is kept even for meters not heard yet, and is applied when their row is made.
  key_fits_[meter_key(address)] = fits;
  const auto position = index_.find(meter_key(address));
  if (position != index_.end()) rows_[position->second].key = listed_key(address);
}

SurveyVerdict SurveyTable::verdict(const SurveyRow& row) const {
  // A median equal to good_dbm is good, and one equal to weak_below_dbm is fair.
  if (row.rssi_median >= thresholds_.good_dbm) return SurveyVerdict::Good;
  if (row.rssi_median < thresholds_.weak_below_dbm) return SurveyVerdict::Weak;
  return SurveyVerdict::Fair;
}

std::vector<SurveyRow> SurveyTable::sorted_rows(SurveyColumn column, bool descending) const {
  // Strength, verdict and key sort by how good they are, so "descending" puts the best first.
  auto value = [this, column](const SurveyRow& r) -> std::tuple<int64_t, std::string> {
    switch (column) {
      case SurveyColumn::Manufacturer: return {0, manufacturer_letters(r.address.manufacturer)};
      case SurveyColumn::Id: return {r.address.id, ""};
      case SurveyColumn::Version: return {r.address.version, ""};
      case SurveyColumn::Media: return {r.address.media, ""};
      case SurveyColumn::Telegrams: return {r.telegrams, ""};
      case SurveyColumn::FirstSeen: return {r.first_seen, ""};
      case SurveyColumn::LastSeen: return {r.last_seen, ""};
      case SurveyColumn::RssiLast: return {r.rssi_last, ""};
      case SurveyColumn::RssiMin: return {r.rssi_min, ""};
      case SurveyColumn::RssiMedian: return {r.rssi_median, ""};
      case SurveyColumn::RssiMax: return {r.rssi_max, ""};
      case SurveyColumn::CFields: return {0, std::string(r.c_fields.begin(), r.c_fields.end())};
      // Meters in no slot sort after slot 4.
      case SurveyColumn::Slot: return {r.slot == 0 ? 5 : r.slot, ""};
      case SurveyColumn::Verdict: return {-static_cast<int>(verdict(r)), ""};
      case SurveyColumn::Key: {
        // Indexed by the enum's value: does not fit ranks below none, and fits ranks above in
        // list.
        static const int rank[] = {0, 1, 3, -1};  // none, in list, fits, does not fit
        return {rank[static_cast<int>(r.key)], ""};
      }
    }
    return {0, ""};
  };
  // The keys once per row, not once per comparison.
  std::vector<std::pair<std::tuple<int64_t, std::string>, size_t>> keyed;
  keyed.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) keyed.emplace_back(value(rows_[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    // Rows with equal values fall back to identification number, then manufacturer, always
    // ascending.
    if (a.first != b.first) return descending ? b.first < a.first : a.first < b.first;
    const SurveyRow& ra = rows_[a.second];
    const SurveyRow& rb = rows_[b.second];
    return std::tie(ra.address.id, ra.address.manufacturer) < std::tie(rb.address.id, rb.address.manufacturer);
  });
  std::vector<SurveyRow> sorted;
  sorted.reserve(rows_.size());
  for (const auto& k : keyed) sorted.push_back(rows_[k.second]);
  return sorted;
}

namespace {

// Text with a comma, quote or newline is quoted and its quotes are doubled: a"b gives "a""b".
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

// Writes the given rows in their order under a header line; table supplies each verdict under its
// current thresholds.
std::string survey_csv(const std::vector<SurveyRow>& rows, const SurveyTable& table) {
  std::string csv =
      "manufacturer,id,version,media,telegrams,first_seen,last_seen,rssi_min,rssi_median,rssi_max,c_fields,slot,"
      "verdict,key\n";
  for (const SurveyRow& row : rows) {
    char id[9], version[3], media_buffer[DEV_TYPE_TEXT_SIZE];
    // id and version are written as lower-case hex of fixed width, 8 and 2 digits.
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(row.address.id));
    std::snprintf(version, sizeof version, "%02x", row.address.version);
    const std::string media = dev_type_id(row.address.media, media_buffer);
    std::string c_fields;
    for (uint8_t c : row.c_fields) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      // The C fields are joined with semicolons, so the cell needs no quoting.
      c_fields += (c_fields.empty() ? "" : ";") + std::string(hex);
    }
    // Times are local ISO 8601 with offset, and a slot of 0 gives an empty cell.
    const std::string fields[] = {csv_field(manufacturer_letters(row.address.manufacturer)),
                                  id,
                                  version,
                                  csv_field(media),
                                  std::to_string(row.telegrams),
                                  iso_time_text(row.first_seen),
                                  iso_time_text(row.last_seen),
                                  std::to_string(row.rssi_min),
                                  std::to_string(row.rssi_median),
                                  std::to_string(row.rssi_max),
                                  c_fields,
                                  row.slot ? std::to_string(row.slot) : "",
                                  verdict_text(table.verdict(row)),
                                  survey_key_text(row.key)};
    std::string line;
    for (const auto& field : fields) line += (line.empty() ? "" : ",") + field;
    csv += line + "\n";
  }
  return csv;
}
