// Helpers for the tests of the service commands and the automatic test: option-board answers
// (RSP_UD with a long header) and the date-time records they carry.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// A complete RSP_UD long frame from the meter at `address`: 68 L L 68 08 A 72, a long header
// (identification 12345678, manufacturer 2ED2, version 01, `device_type`, access, status,
// configuration 00 00), then `records` from position 19 on, checksum and stop.
std::vector<uint8_t> rsp_ud_frame(uint8_t address, const std::vector<uint8_t>& records, uint8_t device_type = 0x07);

// 06 6D and the type I date-time of `t`.
std::vector<uint8_t> type_i_record(const std::tm& t);

// The valve record 89 40 FD 1A p.
std::vector<uint8_t> valve_position_record(uint8_t position);

std::tm local_time_now();
// A calendar time: day, month (1-12), year (e.g. 2006), hour, minute, second.
std::tm calendar(int day, int month, int year, int hour, int minute, int second);

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);
