// M-Bus (EN 13757-2, FT1.2) frames: builders and byte parser over one shared buffer.
//
// Senders build a frame, take it with MBUS_get_raw_frame, call MBUS_reset_parser and write the
// bytes. The receiver feeds every byte to MBUS_parse_byte and resets the parser after each
// complete frame, acknowledgement or rejected byte. Single-threaded; nothing here is re-entrant.
#pragma once

#include <cstdint>

constexpr unsigned MBUS_MESSAGE_SIZE = 262;  // one more than the longest long frame (255 + 6)

extern uint8_t MBUS_message[MBUS_MESSAGE_SIZE];
extern uint16_t MBUS_parser_message_pointer;  // bytes held in MBUS_message
extern uint8_t MBUS_parser_state;
extern uint8_t MBUS_parser_long_frame_length_to_expect;

constexpr uint8_t MBUS_STATE_IDLE = 1;
constexpr uint8_t MBUS_STATE_SHORT_FRAME = 2;
constexpr uint8_t MBUS_STATE_LONG_FRAME = 3;

// MBUS_parse_byte results.
constexpr uint8_t MBUS_PARSE_REJECTED = 0;
constexpr uint8_t MBUS_PARSE_ACCEPTED = 1;
constexpr uint8_t MBUS_PARSE_ZERO = 2;  // 0x00 while idle, not stored
constexpr uint8_t MBUS_PARSE_SHORT_FRAME = 3;
constexpr uint8_t MBUS_PARSE_LONG_FRAME = 4;
constexpr uint8_t MBUS_PARSE_ACK = 5;
constexpr uint8_t MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM = 6;  // whole frame held all the same

constexpr uint8_t MBUS_ACK = 0xE5;

// Long frame 68 L L 68 C A <data> CS 16 with L = length + 2; data starts with the CI field.
// A length above 253 is cut to 253 so that L fits in one byte.
void MBUS_create_long_frame(uint8_t address, uint8_t control, const uint8_t* data, uint8_t length);

// Piecewise long frame: header (L = 2), any number of add_data calls, then finish.
// add_data copies at most what keeps L within 251; longer data is cut.
void MBUS_create_long_frame_header(uint8_t address, uint8_t control);
void MBUS_long_frame_add_data(const uint8_t* data, uint8_t length);
void MBUS_long_frame_finish();

// Short frame 10 C A CS 16.
void MBUS_create_short_frame(uint8_t address, uint8_t control);

uint8_t MBUS_calc_checksum(const uint8_t* data, uint8_t length);
bool MBUS_check_frame_checksum(uint8_t expected, const uint8_t* data, uint8_t length);

void MBUS_reset_parser();
uint8_t MBUS_parse_byte(uint8_t c);  // MBUS_PARSE_* result

// Returns MBUS_message; *length receives the bytes held (built frame or received so far).
uint8_t* MBUS_get_raw_frame(uint16_t* length);

// Raw radio signal-strength byte to dBm.
int convert_RSSI(uint8_t raw);
