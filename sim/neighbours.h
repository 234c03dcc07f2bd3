// Meters that the simulated radios hear around them: the dongle's statistics of the last
// ten telegrams and the stick's listening log are made from this fixed list.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "bytes.h"

struct HeardMeter {
  uint16_t manufacturer;
  uint32_t id;
  uint8_t version;
  uint8_t device_type;
  uint8_t rssi;     // raw signal strength byte
  uint8_t c_field;  // C field of its telegrams
};

// Ten meters: those given first (the option boards), then fixed neighbours.
std::vector<HeardMeter> heard_meters(const std::vector<HeardMeter>& own);

// Statistics entries (10 x 14 bytes), the newest first, one minute apart before `now`.
Bytes statistics_entries(const std::vector<HeardMeter>& meters, std::time_t now);

// The stick's listening-log frame for one telegram of `meter`: its signature (configuration
// word) and the data after it.
Bytes log_frame(const HeardMeter& meter, uint8_t access_number, uint16_t signature, const Bytes& data);
// A meter's records: volume (BCD, litres) and date and time (type F).
Bytes meter_records(uint32_t id, std::time_t now);
// The plain listening-log frame for one telegram of `meter`.
Bytes logged_telegram_frame(const HeardMeter& meter, uint8_t access_number, std::time_t now);
