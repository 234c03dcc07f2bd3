// Times as kelvaro-cli records them: local time with its offset from UTC, so that a record read
// in another time zone (or after the clocks changed) still says when.
#pragma once

#include <ctime>
#include <string>

// "2026-12-14T10:31:07+01:00" (ISO 8601) for the local calendar fields and their offset from
// UTC in seconds (east positive).
std::string iso_time_text(const std::tm& local, long utc_offset_s);

// The moment `when` in local time, as iso_time_text writes it.
std::string local_time_text(std::time_t when);
