// What the automatic test reads from a meter's answer: the valve position, the date checks, the
// freshness of REQ_UD2 answers, and the statistics texts. No window code here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "codec/meter_commands.h"

// 24 December 2006 18:30:25 as a type I record.
constexpr DateTimeRecord ATST_FIXED_DATE = {0x06, 0x6D, 0x19, 0x1E, 0x12, 0xD8, 0x0C, 0x00};
constexpr unsigned ATST_FIRST_DATA = 19;  // first data byte of an answer with a long header

// Valve position after the first record 89 40 FD 1A found from position 19 (up to L + 1);
// -1 when the frame holds none.
int atst_valve_position(const uint8_t* frame, uint16_t length);

// Position of the first type I record (06 6D and 6 bytes inside the frame) at or after `from`;
// -1 when there is none.
int atst_next_date_record(const uint8_t* frame, uint16_t length, unsigned from);

// Some type I record carries the fixed test date (hour, day, month and the byte after them).
bool atst_has_fixed_date(const uint8_t* frame, uint16_t length);
// Some type I record carries the date and hour of `now` with a zero byte after the month.
bool atst_has_current_date(const uint8_t* frame, uint16_t length, const std::tm& now);

// Freshness of one REQ_UD2 answer: `reference` holds the date-time value of the last answer
// seen. The first answer (nothing requested yet) only sets the reference; a later one is fresh
// when one of its type I records differs from the reference, which then takes its value and
// counts as received. A frame of the dongle itself (device type 0x0E) is never fresh.
bool atst_requd2_fresh(const uint8_t* frame, uint16_t length, int32_t requested, int32_t& received,
                       uint8_t reference[6]);

// The three REQ_UD2 statistics fields' texts and their two percent texts.
struct Requd2Statistics {
  std::string requested, received, missed, received_percent, missed_percent;
};
Requd2Statistics atst_requd2_statistics(int32_t requested, int32_t received);
