// Meters that transmit on their own (--moving-meters): each at its own interval, with a
// signal strength that wanders about its mean, so that the dongle's list of the last ten
// telegrams changes between polls as a real one does; one of them keeps sending installation
// requests. The stick's listening log hears the same telegrams, encrypted in security mode 5
// with each meter's key. Everything follows from the seed: the same seed gives the same
// meters, keys, times and signal strengths.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "crypt.h"
#include "neighbours.h"

struct MovingMeter {
  HeardMeter meter;  // rssi unused: each telegram has its own
  int mean_dbm = -70;
  int spread_db = 4;
  int interval_s = 30;
  int phase_s = 0;  // transmits at the seconds t with t % interval_s == phase_s
  Key key{};
};

struct MeterTelegram {
  uint32_t time = 0;
  size_t meter = 0;  // index into meters()
  int dbm = 0;
};

class MovingMeters {
 public:
  // `count` meters whose intervals lie about `interval_s` (from half to one and a half of it);
  // the first ones are the meters `own` (the option boards: in the dongle's slots).
  MovingMeters(int count, int interval_s, uint32_t seed, const std::vector<HeardMeter>& own = {});

  const std::vector<MovingMeter>& meters() const { return meters_; }
  bool empty() const { return meters_.empty(); }

  // The ten newest telegrams sent up to `now`, newest first, as statistics entries (140 bytes).
  Bytes statistics_entries(std::time_t now) const;
  // The telegrams sent after `after` up to `up_to`, oldest first.
  std::vector<MeterTelegram> sent_between(std::time_t after, std::time_t up_to) const;
  // The listening-log frame of a telegram: mode 5, encrypted with the meter's key.
  Bytes logged_frame(const MeterTelegram& telegram) const;
  // The meters' keys as a key list: MANUFACTURER;ID;KEY lines under a header.
  std::string key_list_text() const;

 private:
  MeterTelegram telegram(size_t meter, long long k) const;

  std::vector<MovingMeter> meters_;
  uint32_t seed_;
};

// The raw signal-strength byte that the devices report for `dbm` (-138 .. -11).
uint8_t raw_rssi_of_dbm(int dbm);
