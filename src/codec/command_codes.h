// Codes of the dongle and stick commands and replies, the number of meter slots and the
// awaited-reply tags: the one home of the constants that the codec, the machines and the window share.
#pragma once

#include <cstdint>

constexpr uint8_t DONGLE_ADDRESS = 0xFB;
constexpr uint8_t CONTROL_SND_UD = 0x53;
constexpr uint8_t CONTROL_REQ_UD2 = 0x5B;
constexpr uint8_t CONTROL_RSP_UD = 0x08;
constexpr uint8_t CI_SHORT_HEADER = 0x7A;
constexpr uint8_t CI_LONG_HEADER = 0x72;
constexpr uint8_t MANUFACTURER_SPECIFIC = 0x0F;
constexpr uint8_t DEVICE_TYPE_BUS_COMPONENT = 0x0E;
constexpr uint8_t ENCRYPTION_MODE_AES_CBC = 0x04;
constexpr uint8_t COMMAND_FILLER = 0x2F;
constexpr uint8_t KEY_MASK_BYTE = 0x2A;  // '*'

// A dongle serves four meters: slots 0..3, shown as "Meter 1" .. "Meter 4".
constexpr int METER_SLOTS = 4;

enum : uint8_t {
  CMD_GET_DONGLE_SETTINGS = 0x01,
  CMD_SET_DONGLE_SETTINGS = 0x02,
  CMD_GET_METER_SETTINGS = 0x03,
  CMD_SET_METER_SETTINGS = 0x04,
  CMD_READ_EEPROM = 0x05,
  RSP_STATISTICS = 0x09,
  RSP_DONGLE_SETTINGS = 0x0A,
  RSP_METER_SETTINGS = 0x0B,
  RSP_EEPROM = 0x0C,
  CMD_GET_RADIO_SERIAL = 0x0F,
  CMD_SET_RADIO_SERIAL = 0x10,
  CMD_GET_DONGLE_SERIAL = 0x11,
  RSP_DONGLE_VERSION = 0x12,
  CMD_SET_DONGLE_SERIAL = 0x13,
  CMD_SET_CARRIER = 0x14,
  CMD_CLEAR_CARRIER = 0x15,
  RSP_LOGGED_TELEGRAM = 0x16,
  CMD_STICK_SCAN = 0x80,
  CMD_STICK_SELECT = 0x81,
  CMD_STICK_SET_KEY = 0x82,
  CMD_STICK_GET_VERSION = 0x83,
  CMD_STICK_LOG_START = 0x84,
  CMD_STICK_LOG_STOP = 0x85,
  RSP_STICK_SCAN = 0x90,
  RSP_STICK_VERSION = 0x93,
  CMD_ERROR_NO_ANSWER = 0xA0,  // 0xA0 .. 0xA5
  CMD_ERROR_NO_ANSWER_LAST = 0xA5,
  CMD_ERROR_WRONG_CRC = 0xA6,
};

// Encrypted sizes E (bytes from the 0x0F marker on) of the commands that follow the
// encryption rule; 0 means "always plain".
constexpr uint8_t ENCRYPT_NONE = 0x00;
constexpr uint8_t ENCRYPT_ONE_BLOCK = 0x10;
constexpr uint8_t ENCRYPT_TWO_BLOCKS = 0x20;
constexpr uint8_t ENCRYPT_THREE_BLOCKS = 0x30;
constexpr uint8_t ENCRYPT_FOUR_BLOCKS = 0x40;

// Values of Kelvaro::pending_reply: what the last command waits for.
enum : uint8_t {
  PENDING_NOTHING = 0,
  PENDING_STATISTICS = 1,
  PENDING_DONGLE_SETTINGS = 2,
  PENDING_SET_DONGLE = 3,
  PENDING_REMOVE_ENCRYPTION = 4,
  PENDING_DONGLE_VERSION = 5,
  PENDING_GET_METER_FIRST = 6,   // + slot index
  PENDING_SET_METER_FIRST = 10,  // + slot index (Set and Del)
  PENDING_EEPROM = 14,
  PENDING_STICK_VERSION = 15,
  PENDING_STICK_SCAN = 16,
  PENDING_STICK_SELECT = 17,
};
