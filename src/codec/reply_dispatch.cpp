/*
 * Classifies received long frames by fixed header positions. frame_data_from bounds reads against
 * the frame length minus the checksum and stop byte. frame_is_encrypted and decryption_length
 * decide what to decrypt from position 19, and route_reply maps the reply code to a route.
 * records_text_start and unused_reply_text cover meter telegrams and frames that nothing used. The
 * command helpers read CI 0x7A commands at their own positions.
 */
#include "codec/reply_dispatch.h"

#include <cstdio>

#include "codec/command_codes.h"

namespace {
constexpr int FRAME_TRAILER = 2;  // checksum and stop byte
constexpr int AES_BLOCK = 16;
constexpr int COMMAND_ENCRYPTED_SIZE = 9;  // the short header's configuration word, low byte
constexpr int COMMAND_ENCRYPTION_MODE = 10;
}  // namespace

// Example: a 30-byte frame holds 30 - 2 - 19 = 9 bytes from position 19. A position past the data
// gives 0, never a negative count.
int frame_data_from(int frame_length, int position) {
  int bytes = frame_length - FRAME_TRAILER - position;
  return bytes > 0 ? bytes : 0;
}

bool long_header_missing(const uint8_t* frame, int length) {
  // True when the CI byte is readable and names the long header but position 18 is not inside the
  // data.
  return frame_data_from(length, FRAME_CI) >= 1 && frame[FRAME_CI] == CI_LONG_HEADER &&
         frame_data_from(length, FRAME_ENCRYPTION_MODE) < 1;
}

bool frame_is_encrypted(const uint8_t* frame, int length) {
  // The length test comes first so position 18 lies inside the data before any byte is compared.
  return frame_data_from(length, FRAME_ENCRYPTION_MODE) >= 1 && frame[FRAME_CONTROL] == CONTROL_RSP_UD &&
         frame[FRAME_CI] == CI_LONG_HEADER && frame[FRAME_ENCRYPTION_MODE] == ENCRYPTION_MODE_AES_CBC;
}

// Reads position 14 without a length check, so the caller must know the frame holds it.
bool frame_from_dongle(const uint8_t* frame) { return frame[FRAME_DEVICE_TYPE] == DEVICE_TYPE_BUS_COMPONENT; }

int decryption_length(const uint8_t* frame, int length) {
  // Example: a low byte of 48 asks for three blocks; with only 40 bytes after position 19, two
  // fit, giving 32. A partial block is never counted.
  int requested = frame[FRAME_ENCRYPTED_SIZE] / AES_BLOCK;
  int available = frame_data_from(length, FRAME_MARKER) / AES_BLOCK;
  return (requested < available ? requested : available) * AES_BLOCK;
}

ReplyRoute route_reply(const uint8_t* frame, int length) {
  // None unless the CI is the long header and a marker byte exists; TooShort only when the marker
  // is there but the code byte is not.
  if (frame_data_from(length, FRAME_CI) < 1 || frame[FRAME_CI] != CI_LONG_HEADER ||
      frame_data_from(length, FRAME_MARKER) < 1)
    return ReplyRoute::None;
  if (frame[FRAME_MARKER] != MANUFACTURER_SPECIFIC) return ReplyRoute::None;
  if (frame_data_from(length, FRAME_REPLY_CODE) < 1) return ReplyRoute::TooShort;
  uint8_t code = frame[FRAME_REPLY_CODE];
  switch (code) {
    case RSP_STATISTICS: return ReplyRoute::Statistics;
    case RSP_DONGLE_SETTINGS: return ReplyRoute::DongleSettings;
    case RSP_METER_SETTINGS: return ReplyRoute::MeterSettings;
    case RSP_EEPROM: return ReplyRoute::Eeprom;
    case RSP_DONGLE_VERSION: return ReplyRoute::DongleVersion;
    case RSP_STICK_SCAN: return ReplyRoute::StickScan;
    case RSP_STICK_VERSION: return ReplyRoute::StickVersion;
    case CMD_ERROR_WRONG_CRC: return ReplyRoute::StickWrongCrc;
    default:
      // Codes in the no-answer range go to StickNoAnswer; any other unknown code is NotSupported.
      if (code >= CMD_ERROR_NO_ANSWER && code <= CMD_ERROR_NO_ANSWER_LAST) return ReplyRoute::StickNoAnswer;
      return ReplyRoute::NotSupported;
  }
}

int records_text_start(const uint8_t* frame, int length) {
  if (frame_data_from(length, FRAME_CI) < 1) return -1;
  if (frame[FRAME_CI] == CI_SHORT_HEADER) return 13;
  // The device type is read only after the length check shows position 14 is inside the data.
  if (frame[FRAME_CI] == CI_LONG_HEADER && frame_data_from(length, FRAME_DEVICE_TYPE) >= 1 && !frame_from_dongle(frame))
    return 19;
  return -1;
}

std::string unused_reply_text(const uint8_t* frame, int length) {
  char line[256];
  // 0 stands for a missing CI byte, so neither header branch below is taken.
  const uint8_t ci = frame_data_from(length, FRAME_CI) >= 1 ? frame[FRAME_CI] : 0;
  int n = std::snprintf(line, sizeof line, "Reply not used, nothing filled: control 0x%02X, address 0x%02X",
                        frame[FRAME_CONTROL], frame[FRAME_ADDRESS]);
  if (frame_data_from(length, FRAME_CI) >= 1) n += std::snprintf(line + n, sizeof line - n, ", CI 0x%02X", ci);
  const char* why = "not a dongle reply or a meter telegram";
  // Position 18 being inside the data also covers the device type at 14.
  if (ci == CI_LONG_HEADER && frame_data_from(length, FRAME_ENCRYPTION_MODE) >= 1) {
    n += std::snprintf(line + n, sizeof line - n, ", device type 0x%02X", frame[FRAME_DEVICE_TYPE]);
    // Encryption with the wrong control is named first; otherwise the reason depends on whether
    // the device type is the dongle's.
    if (frame[FRAME_ENCRYPTION_MODE] == ENCRYPTION_MODE_AES_CBC && frame[FRAME_CONTROL] != CONTROL_RSP_UD)
      why = "encrypted, but only a reply with control 0x08 (RSP_UD) is decrypted";
    else if (frame_from_dongle(frame))
      why = "no dongle reply code in it";
    else
      why = "no data record that is shown";
  } else if (ci == CI_SHORT_HEADER) {
    why = "no data record that is shown";
  }
  std::snprintf(line + n, sizeof line - n, ": %s\n", why);
  return line;
}

bool is_command_frame(const uint8_t* frame, int length) {
  // Position 10 must be inside the data before the CI and the mode byte are trusted.
  return frame_data_from(length, COMMAND_ENCRYPTION_MODE) >= 1 && frame[FRAME_CI] == CI_SHORT_HEADER;
}

bool command_is_encrypted(const uint8_t* frame, int length) {
  // A zero size byte at 9 counts as not encrypted, whatever the mode byte says.
  return is_command_frame(frame, length) && frame[COMMAND_ENCRYPTED_SIZE] != 0 &&
         frame[COMMAND_ENCRYPTION_MODE] == ENCRYPTION_MODE_AES_CBC;
}
