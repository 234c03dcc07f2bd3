// Readable texts of meter telegrams: identities (EN 13757-3 manufacturer code, device type),
// date-time records (types F, G, I) and a pattern scanner over data records.
#pragma once

#include <cstdint>
#include <ctime>

constexpr unsigned MANUFACTURER_TEXT_SIZE = 12;  // "0x2324:HYD" + NUL
constexpr unsigned DEV_TYPE_TEXT_SIZE = 16;      // "0x12:Reserved" + NUL
constexpr unsigned RECORDS_TEXT_SIZE = 256;

// "0x%02x%02x:" of the code (most significant byte first), then its three letters unless
// bit 15 is set. p: 2 bytes, least significant first; buf: MANUFACTURER_TEXT_SIZE chars.
void manufacturer_code(const uint8_t* p, char* buf);

// Name of a device type (medium) byte: a fixed text, or "0x%02x:Reserved" written into buf
// (DEV_TYPE_TEXT_SIZE chars).
const char* dev_type_id(uint8_t type, char* buf);

// Seconds since 1970-01-01 00:00 UTC into calendar fields; year counted from 2000.
// The fields are left as they were when the time cannot be converted.
void secondtime_to_data(uint32_t seconds, uint8_t* year, uint8_t* month, uint8_t* day,
                        uint8_t* hour, uint8_t* minute, uint8_t* second);

// 8-byte date-time record 06 6D <type I> 00 of the present local time.
void set_actual_date_time(uint8_t* p);
// The same for a given local calendar time.
void set_date_time_record(uint8_t* p, const std::tm& local);

// Rewrites a record of set_actual_date_time in place as a type F record 04 6D <type F>.
void cnv_date_I_to_F(uint8_t* p);

// Texts of the known data records found from start on, e.g. "Date:15/11 2011 10:30, Vol:...".
// text: RECORDS_TEXT_SIZE chars; a telegram with more text ends after the last whole item.
// Returns text (empty when nothing is recognised).
const char* data_records_to_text(const uint8_t* frame, uint16_t frame_length, uint16_t start,
                                 char* text);
