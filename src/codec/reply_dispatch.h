// Reading a received long frame: whether and how much of it to decrypt, where its reply
// code sends it, and where the data records of a meter telegram start.
#pragma once

#include <cstdint>
#include <string>

// Frame positions of the long header (CI 0x72) that the dispatcher reads.
constexpr int FRAME_CONTROL = 4;
constexpr int FRAME_ADDRESS = 5;
constexpr int FRAME_CI = 6;
constexpr int FRAME_DEVICE_TYPE = 14;
constexpr int FRAME_ENCRYPTED_SIZE = 17;
constexpr int FRAME_ENCRYPTION_MODE = 18;
constexpr int FRAME_MARKER = 19;
constexpr int FRAME_REPLY_CODE = 20;
constexpr int FRAME_REPLY_DATA = 21;

// Bytes of data the frame holds from `position` up to its checksum (0 when none).
int frame_data_from(int frame_length, int position);

// True when a CI 0x72 frame is too short to hold its long header (positions up to 18).
bool long_header_missing(const uint8_t* frame, int length);

// An RSP_UD with the long header and encryption mode 4.
bool frame_is_encrypted(const uint8_t* frame, int length);
bool frame_from_dongle(const uint8_t* frame);  // device type 0x0E

// Bytes to decrypt from position 19: the whole blocks of the configuration word's low byte,
// never beyond the frame's data.
int decryption_length(const uint8_t* frame, int length);

enum class ReplyRoute {
  None,            // not a dongle or stick reply
  TooShort,        // the marker is there but the code is not
  Statistics,
  DongleSettings,
  MeterSettings,
  Eeprom,
  DongleVersion,
  StickScan,
  StickVersion,
  StickNoAnswer,
  StickWrongCrc,
  NotSupported,
};
ReplyRoute route_reply(const uint8_t* frame, int length);

// Where data_records_to_text starts for a meter telegram (CI 0x72 not from the dongle: 19,
// CI 0x7A: 13), or -1.
int records_text_start(const uint8_t* frame, int length);

// The trace line for a long frame from which nothing was decoded or shown: what arrived, and
// why it was not used.
std::string unused_reply_text(const uint8_t* frame, int length);

// A dongle or stick command (CI 0x7A) whose payload went out encrypted (mode 4).
bool is_command_frame(const uint8_t* frame, int length);
bool command_is_encrypted(const uint8_t* frame, int length);
