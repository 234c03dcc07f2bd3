// The reception survey: one row per meter heard, built from the dongle's lists of the last ten
// telegrams (polled again and again) and from single telegrams of the stick's listening log.
// No I/O: the caller feeds replies with the time it got them and reads rows, texts and CSV.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "codec/address_block.h"
#include "codec/key_list.h"
#include "codec/stats_record.h"

// Default verdict thresholds in dBm (the README says why): good at -80 or stronger, weak
// below -95, fair between.
constexpr int SURVEY_GOOD_DBM = -80;
constexpr int SURVEY_WEAK_BELOW_DBM = -95;

inline constexpr const char* SURVEY_MISSED_WARNING =
    "more than ten telegrams between two polls: some were not seen; shorten the interval";

struct SurveyThresholds {
  int good_dbm = SURVEY_GOOD_DBM;            // median at or above: good
  int weak_below_dbm = SURVEY_WEAK_BELOW_DBM;  // median below: weak
};
// Thresholds make sense when good_dbm is above weak_below_dbm.
bool valid_thresholds(const SurveyThresholds& thresholds);

enum class SurveyVerdict { Good, Fair, Weak };
const char* verdict_text(SurveyVerdict verdict);  // "good", "fair", "weak"

// What is known of the meter's key: nothing, listed in a key list, or tried on a telegram.
enum class SurveyKey { None, InList, Fits, DoesNotFit };
const char* survey_key_text(SurveyKey key);  // "", "in list", "fits", "does not fit"

// One telegram heard: its sender, C field and signal strength.
struct HeardTelegram {
  AddressBlock address;
  uint8_t c_field = 0;
  int rssi_dbm = 0;
};

struct SurveyRow {
  AddressBlock address;
  int telegrams = 0;
  std::time_t first_seen = 0;  // the computer's clock when a poll or the log brought it
  std::time_t last_seen = 0;
  int rssi_last = 0;
  int rssi_min = 0;
  int rssi_median = 0;  // of all telegrams; of an even number the weaker middle one
  int rssi_max = 0;
  std::vector<uint8_t> c_fields;  // each C field seen once, ascending
  int slot = 0;                   // 1-4 when the meter is in one of the dongle's slots, else 0
  SurveyKey key = SurveyKey::None;
};

enum class SurveyColumn {
  Manufacturer,
  Id,
  Version,
  Media,
  Telegrams,
  FirstSeen,
  LastSeen,
  RssiLast,
  RssiMin,
  RssiMedian,
  RssiMax,
  CFields,
  Slot,
  Verdict,
  Key,
};

// What one poll brought.
struct SurveyPollResult {
  int new_telegrams = 0;
  bool missed = false;  // ten new entries after an earlier poll: telegrams may have been missed
};

// The installation request (0x46) and its confirmation (0x06) of EN 13757-4.
bool is_installation_c_field(uint8_t c_field);
// "0x44 T1", "0x46 T1_U installation request", "0x06 T2_U installation confirmation", "0x08".
std::string c_field_survey_text(uint8_t c_field);
// The row's C fields, each as above, joined by ", ".
std::string c_fields_survey_text(const SurveyRow& row);

// Manufacturer as its three letters ("HYD"), or "0x8000" for a code without letters.
std::string manufacturer_letters(uint16_t manufacturer);
// ISO 8601 local time with offset: "2026-12-14T10:04:06+01:00".
std::string iso_time_text(std::time_t time);

class SurveyTable {
 public:
  // One statistics reply, received at poll_time. Empty entries are skipped; an entry already
  // counted by the previous poll (same time stamp, manufacturer, number and C field) is not
  // a new telegram.
  SurveyPollResult feed_poll(const std::array<StatsEntry, STATS_ENTRIES>& entries, std::time_t poll_time);
  // The same from the reply's raw data (ten entries of 14 bytes).
  SurveyPollResult feed_poll(const uint8_t* data, bool cnv_hyd, std::time_t poll_time);
  // One telegram overheard by the stick's listening log, received at `time`.
  void feed_telegram(const HeardTelegram& telegram, std::time_t time);

  // The dongle's meter slots 1-4 (a slot that is empty: an address with id 0 and
  // manufacturer 0). A meter is in a slot when manufacturer and number match.
  void set_slots(const std::vector<AddressBlock>& slots);
  const std::vector<AddressBlock>& slots() const { return slots_; }
  // Meters of a key list show "in list" until a telegram tells whether the key fits.
  void set_key_list(const KeyList& keys);
  void record_key_fit(const AddressBlock& address, bool fits);

  void set_thresholds(const SurveyThresholds& thresholds) { thresholds_ = thresholds; }
  const SurveyThresholds& thresholds() const { return thresholds_; }
  SurveyVerdict verdict(const SurveyRow& row) const;

  // Rows in the order heard first.
  const std::vector<SurveyRow>& rows() const { return rows_; }
  // Rows sorted by a column; ties in meter number order. Strongest first:
  // sorted_rows(SurveyColumn::RssiMedian, true).
  std::vector<SurveyRow> sorted_rows(SurveyColumn column, bool descending) const;

  int polls() const { return polls_; }
  int telegrams() const { return telegrams_; }
  int missed_polls() const { return missed_polls_; }

 private:
  struct Sighting {
    uint32_t time;
    uint16_t manufacturer;
    uint32_t id;
    uint8_t c_field;
    bool operator==(const Sighting& other) const;
  };
  static constexpr int kRssiLowest = -160;
  static constexpr int kRssiLevels = 161;  // -160 .. 0 dBm
  struct Samples {
    std::array<uint32_t, kRssiLevels> count{};
  };

  void count(const HeardTelegram& telegram, std::time_t time);
  SurveyRow& row_of(const AddressBlock& address, std::time_t time);
  int slot_of(const AddressBlock& address) const;
  SurveyKey listed_key(const AddressBlock& address) const;
  static int median(const Samples& samples, int telegrams);

  std::vector<SurveyRow> rows_;
  std::vector<Samples> samples_;                // beside rows_
  std::map<uint64_t, size_t> index_;            // meter -> position in rows_
  std::vector<Sighting> previous_poll_;
  std::map<uint64_t, bool> key_fits_;           // meter -> the key fitted its telegrams
  std::vector<AddressBlock> slots_;
  KeyList keys_;
  SurveyThresholds thresholds_;
  int polls_ = 0;
  int telegrams_ = 0;
  int missed_polls_ = 0;
};

// The CSV of rows in the given order, with the header line
// manufacturer,id,version,media,telegrams,first_seen,last_seen,rssi_min,rssi_median,rssi_max,c_fields,slot,verdict,key
// Manufacturer as letters, id eight hex digits, version two, media as the window shows it
// ("0x07:Water"), times ISO 8601, C fields hex joined by ';'. Never holds a key, only what is
// known of it.
std::string survey_csv(const std::vector<SurveyRow>& rows, const SurveyTable& table);
