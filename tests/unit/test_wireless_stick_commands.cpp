/*
 * Checks the payloads built for the stick's commands by wrapping each in an M-Bus long frame
 * addressed to the dongle and comparing the bytes. Each payload starts 7A 00 00 00 00 0F, followed
 * by a command byte from 80 for scan to 85 for log stop. Select carries the 8 board address bytes
 * and set key the 16 key bytes. The set key payload also lists where its key bytes sit, which the
 * test maps to frame positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_bytes.h"
#include "mbus/mbus_frame.h"
#include "codec/command_codes.h"
#include "codec/stick_commands.h"

namespace {

// The whole frame the stick receives for a payload, as upper-case hex with spaces.
std::string frame_hex(const CommandPayload& payload) {
  MBUS_create_long_frame(DONGLE_ADDRESS, CONTROL_SND_UD, payload.bytes.data(), static_cast<uint8_t>(payload.bytes.size()));
  uint16_t len = 0;
  // MBUS_get_raw_frame takes no frame argument, so it hands back what the create call just built,
  // and it is read at once.
  const uint8_t* frame = MBUS_get_raw_frame(&len);
  return hex_of(frame, len);
}

const uint8_t kBoard[kBoardAddressBytes] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x01, 0x07};
const uint8_t kNoBoard[kBoardAddressBytes] = {};
const uint8_t kKey[kStickKeyBytes] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

TEST(StickCommands, FramesOnTheWire) {
  // The byte before 16 is the sum of the bytes from 53 to the end of the payload, kept to its low
  // byte: for scan, 0x53 + 0xFB + 0x7A + 0x0F + 0x80 = 0x257, giving 57.
  const struct {
    const char* name;
    CommandPayload payload;
    const char* frame;
  } cases[] = {
      {"scan", stick_scan_payload(), "68 09 09 68 53 FB 7A 00 00 00 00 0F 80 57 16"},
      {"select", stick_select_payload(kBoard),
       "68 11 11 68 53 FB 7A 00 00 00 00 0F 81 34 12 78 56 34 12 01 07 BA 16"},
      {"deselect", stick_select_payload(kNoBoard),
       "68 11 11 68 53 FB 7A 00 00 00 00 0F 81 00 00 00 00 00 00 00 00 58 16"},
      {"set key", stick_set_key_payload(kKey),
       "68 19 19 68 53 FB 7A 00 00 00 00 0F 82 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 51 16"},
      {"log start", stick_log_start_payload(), "68 09 09 68 53 FB 7A 00 00 00 00 0F 84 5B 16"},
      {"log stop", stick_log_stop_payload(), "68 09 09 68 53 FB 7A 00 00 00 00 0F 85 5C 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_hex(c.payload), c.frame) << c.name;
}

TEST(StickCommands, OnlyTheKeyCommandMarksKeyBytesAndItMarksExactlyTheKey) {
  const CommandPayload key_command = stick_set_key_payload(kKey);
  const std::vector<int> positions = payload_to_frame_positions(key_command.key_indexes);
  ASSERT_EQ(positions.size(), 16u);
  // 23 is the payload's 7 bytes before the key plus the 16 key bytes, which is the 0x19 = 25 of
  // the frame less the 53 and FB bytes.
  MBUS_create_long_frame(DONGLE_ADDRESS, CONTROL_SND_UD, key_command.bytes.data(), 23);
  uint16_t len = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&len);
  // Offset 13 counts the 4 start bytes, 53, FB and the 7 payload bytes before the key.
  for (int i = 0; i < kStickKeyBytes; ++i) EXPECT_EQ(positions[i], 13 + i);
  for (int i = 0; i < kStickKeyBytes; ++i) EXPECT_EQ(frame[positions[i]], kKey[i]) << i;

  for (const CommandPayload& other : {stick_scan_payload(), stick_select_payload(kBoard), stick_log_start_payload(),
                                      stick_log_stop_payload()})
    EXPECT_TRUE(other.key_indexes.empty());
}

TEST(StickCommands, ListeningLogNeedsVersionOnePointThreeOrLater) {
  const struct {
    const char* version_line;
    bool lacks_log;
  } cases[] = {
      {"", false},  // no version reply came
      {"USB-Stick Ver 1.1\n", true},
      {"USB-Stick Ver 1.2\n", true},
      {"USB-Stick Ver 1.3\n", false},
      {"USB-Stick Ver 2.0\n", false},
      {"USB-Stick Ver 2.1.1\n", true},  // a plain substring test on the whole line
      {"USB-Stick Ver 3.1.2\n", true},
  };
  // An empty line means no version reply came, and it counts as having the log.
  for (const auto& c : cases) EXPECT_EQ(stick_lacks_listening_log(c.version_line), c.lacks_log) << c.version_line;
}

}  // namespace
