// The receive poll's window-free rules: feeding blocks to the parser, the answers on the
// wired bus, the wait animation and the listening-log line.
#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "codec/poll_rules.h"
#include "session/reply_wait.h"
#include "mbus/mbus_frame.h"

namespace {

// Copies the canned answer for a short frame's control byte; a null answer means the meter stays
// silent and comes back as an empty vector.
std::vector<uint8_t> answer_to(uint8_t control) {
  int length = 0;
  const uint8_t* answer = short_frame_answer(control, &length);
  return answer ? std::vector<uint8_t>(answer, answer + length) : std::vector<uint8_t>{};
}

}  // namespace

TEST(PollRules, FeedingABlockStopsAtTheFirstResultOtherThanAccepted) {
  const struct {
    const char* block;
    bool reset_on_rejected_first;
    uint8_t result;
    uint16_t held_after;  // bytes the parser holds afterwards
  } cases[] = {
      {"10 5B FE 59 16", true, MBUS_PARSE_SHORT_FRAME, 5},
      {"10 5B FE 59 16 E5 E5", true, MBUS_PARSE_SHORT_FRAME, 5},  // the rest of the block is dropped
      {"68 03 03 68 53 FB 7A C8 16", true, MBUS_PARSE_LONG_FRAME, 9},
      {"68 03 03 68 53 FB 7A 00 16", true, MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM, 9},
      {"68 03 03", true, MBUS_PARSE_ACCEPTED, 3},
      {"E5", true, MBUS_PARSE_ACK, 1},
      {"00 10 5B", true, MBUS_PARSE_ZERO, 0},
      {"41 10 5B FE 59 16", true, MBUS_PARSE_REJECTED, 0},
      {"68 03 04 68", false, MBUS_PARSE_REJECTED, 2},  // a wrong length repeat stops the block
  };
  for (const auto& c : cases) {
    // The parser's state lives outside any object, so each case starts it afresh.
    MBUS_reset_parser();
    const auto block = bytes_from_hex(c.block);
    EXPECT_EQ(feed_block(block.data(), static_cast<int>(block.size()), c.reset_on_rejected_first), c.result)
        << c.block;
    uint16_t held = 0;
    MBUS_get_raw_frame(&held);
    EXPECT_EQ(held, c.held_after) << c.block;
  }
}

TEST(PollRules, TheBytesAfterAFrameAreLeftForTheNextOne) {
  const struct {
    const char* block;
    uint8_t result;
    int consumed;
    bool frame_ends;
  } cases[] = {
      {"10 5B FE 59 16 E5 E5", MBUS_PARSE_SHORT_FRAME, 5, true},
      {"E5 10 40 FE 3E 16", MBUS_PARSE_ACK, 1, true},
      {"68 03 03 68 53 FB 7A 00 16 E5", MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM, 9, true},
      {"68 03 03", MBUS_PARSE_ACCEPTED, 3, false},
      {"00 10 5B", MBUS_PARSE_ZERO, 1, false},
  };
  for (const auto& c : cases) {
    MBUS_reset_parser();
    const auto block = bytes_from_hex(c.block);
    // consumed starts at -1 so a call that never set it would show.
    int consumed = -1;
    EXPECT_EQ(feed_block(block.data(), static_cast<int>(block.size()), true, &consumed), c.result) << c.block;
    // consumed counts the bytes up to and including the one that gave the result: 5 for the short
    // frame, 1 for the lone E5 or the zero byte.
    EXPECT_EQ(consumed, c.consumed) << c.block;
    // ends_frame is true for an ACK and for short and long frames, a bad checksum included; it is
    // false while a frame is still open or after a zero byte.
    EXPECT_EQ(ends_frame(c.result), c.frame_ends) << c.block;
  }
}

TEST(PollRules, ARejectedFirstByteResetsTheParserOnlyWhenAsked) {
  const auto start = bytes_from_hex("68 03");
  const auto junk = bytes_from_hex("04");  // not the length repeat
  MBUS_reset_parser();
  // 68 03 starts a long frame, which the parser holds.
  feed_block(start.data(), 2, true);
  feed_block(junk.data(), 1, false);
  uint16_t held = 0;
  MBUS_get_raw_frame(&held);
  EXPECT_EQ(held, 2) << "the started long frame is kept";

  // The same junk byte with the reset flag set clears the held start.
  feed_block(junk.data(), 1, true);
  MBUS_get_raw_frame(&held);
  EXPECT_EQ(held, 0) << "the wired link starts afresh";
}

TEST(PollRules, ShortFramesAreAnsweredAsAMeterWould) {
  const auto telegram = bytes_from_hex(
      "68 41 41 68 08 00 72 D0 62 D0 94 D2 2E 07 03 01 52 00 00 0D 78 11 20 20 20 20 20 20 20 20 20 20 20 20 20 "
      "20 20 20 20 46 6D 00 00 03 65 03 00 4C 13 08 01 00 00 4C 93 3A 17 01 00 00 89 40 FD 1A 00 01 FD 67 07 26 "
      "16");
  // The answer is a fixed 71-byte telegram; below it is checked only for being a valid long frame.
  ASSERT_EQ(telegram.size(), 71u);
  EXPECT_EQ(answer_to(0x40), bytes_from_hex("E5")) << "SND_NKE";
  EXPECT_EQ(answer_to(0x5B), telegram) << "REQ_UD2";
  // 0x7B differs from 0x5B only in bit 0x20, which the answer ignores.
  EXPECT_EQ(answer_to(0x7B), telegram) << "REQ_UD2 with the frame count bit";
  for (uint8_t other : {0x53, 0x73, 0x5A, 0x7A, 0x60, 0x00, 0x08})
    EXPECT_TRUE(answer_to(other).empty()) << std::hex << int(other);
}

TEST(PollRules, TheMeterTelegramIsAValidFrame) {
  const auto telegram = answer_to(0x5B);
  MBUS_reset_parser();
  EXPECT_EQ(feed_block(telegram.data(), static_cast<int>(telegram.size()), true), MBUS_PARSE_LONG_FRAME);
}

TEST(PollRules, OnlyTheTwoKnownLongFramesAreAcknowledged) {
  const struct {
    const char* frame;
    bool acknowledged;
  } cases[] = {
      {"68 05 05 68 08 00 72 06 6D ED 16", true},
      {"68 06 06 68 53 FE 51 01 7A 00 1D 16", true},
      {"68 06 06 68 53 FD 51 01 7A 00 1C 16", false},  // other address
      {"68 05 05 68 08 00 72 06 6E EE 16", false},
      {"68 05 05 68 08 00 72 06 6D", false},  // shorter than the compared bytes
  };
  for (const auto& c : cases) {
    const auto frame = bytes_from_hex(c.frame);
    // The check compares whole byte sequences, so a frame shorter than a known one never matches.
    EXPECT_EQ(is_acknowledged_long_frame(frame.data(), static_cast<int>(frame.size())), c.acknowledged) << c.frame;
  }
}

TEST(PollRules, WaitingTextGrowsEveryFiveTicks) {
  const struct {
    uint8_t v;
    int extra_at_zero;
    const char* text;
  } cases[] = {
      {19, kWiredExtraDots, ""},          {15, kWiredExtraDots, "Waiting."},  {10, kWiredExtraDots, "Waiting.."},
      {5, kWiredExtraDots, "Waiting..."}, {0, kWiredExtraDots, "Waiting...."}, {199, kStickExtraDots, ""},
      {195, kStickExtraDots, "Waiting."}, {190, kStickExtraDots, "Waiting.."},
  };
  // v counts down, and each five steps below the start add a dot: 15 gives one dot and 10 gives
  // two, while 19 gives no text at all. At zero the wired text has four dots and the stick text
  // has forty.
  for (const auto& c : cases) EXPECT_EQ(wait_text(c.v, c.extra_at_zero), c.text) << int(c.v);
  EXPECT_EQ(wait_text(0, kStickExtraDots), "Waiting." + std::string(39, '.'));
}

TEST(PollRules, ListeningLogLine) {
  // Logged telegram: manufacturer 2ED2 (KVR), id 94D062D0, version 07, type 03, RSSI 0x3C,
  // C 0x44, signature 0x1234, then data 01 02 03, checksum and stop.
  auto frame = bytes_from_hex(
      "68 19 19 68 08 FB 72 D2 2E D0 62 D0 94 07 03 00 00 00 00 0F 16 3C 44 00 34 12 01 02 03 00 16");
  // The checksum is computed over frame[1] bytes from index 4 on, so the expected line below
  // splices in its hex form.
  frame[frame.size() - 2] = MBUS_calc_checksum(frame.data() + 4, frame[1]);
  ASSERT_TRUE(is_listening_log_frame(frame.data(), static_cast<int>(frame.size())));
  char checksum[3];
  // Two hex digits and the terminator need three chars.
  std::snprintf(checksum, sizeof checksum, "%02X", frame[frame.size() - 2]);
  EXPECT_EQ(listening_log_line(frame.data(), static_cast<int>(frame.size())),
            std::string("ID 94D062D0, MF 2ed2:KVR, V 07, M 03, C 44, S 1234, RSSI:-44, L 006, Data 010203") +
                checksum + "16\n");
}

TEST(PollRules, ListeningLogLineHoldsTheLongestFrame) {
  std::vector<uint8_t> frame(261, 0xAB);
  frame[0] = 0x68;
  // A length of 255 makes the longest frame: the 4-byte head, 255 bytes, checksum and stop give
  // 261 bytes.
  frame[1] = frame[2] = 255;
  frame[3] = 0x68;
  // The bytes at 19 and 20 mark a listening-log telegram, as the test below shows.
  frame[19] = 0x0F;
  frame[20] = 0x16;
  frame[260] = 0x16;
  const std::string line = listening_log_line(frame.data(), 261);
  const std::string data = line.substr(line.find("Data ") + 5);
  // The data runs from byte 26 to the end, stop byte included: 235 bytes at two hex digits each,
  // plus the newline, give 471 characters.
  EXPECT_EQ(data.size(), 2u * (261 - 26) + 1);
  EXPECT_EQ(data.substr(data.size() - 3), "16\n");
  EXPECT_NE(line.find("L 236"), std::string::npos);
}

TEST(PollRules, FramesTooShortForTheLogLayoutAreNotLogTelegrams) {
  std::vector<uint8_t> frame(25, 0);
  frame[19] = 0x0F;
  frame[20] = 0x16;
  EXPECT_FALSE(is_listening_log_frame(frame.data(), 25)) << "the signature would lie behind the frame";
  frame.resize(26, 0);
  // At 26 bytes the same frame passes.
  EXPECT_TRUE(is_listening_log_frame(frame.data(), 26));
  // Changing the marker at index 20 makes the frame no log telegram.
  frame[20] = 0x0A;
  EXPECT_FALSE(is_listening_log_frame(frame.data(), 26));
}

// Bytes read as they arrived and the tick's own read count as one tick's read: the reply wait
// ends, goes on or counts down exactly as if the tick had read them all.
TEST(PollRules, ReadsBetweenTicksCountAsTheTicksRead) {
  const struct {
    const char* what;
    TickReport earlier, later;
    bool counts_down;
    bool line_lost;
  } cases[] = {
      {"a frame's start, then nothing", {7, false, true}, {0, false, true}, false, false},
      {"a frame ended between the ticks", {9, true, false}, {0, false, false}, false, false},
      {"junk, then nothing", {2, false, false}, {0, false, false}, true, false},
      {"nothing either time", {0, false, false}, {0, false, false}, true, false},
      {"the port hung up between the ticks", {-1, false, false}, {-1, false, false}, true, true},
      {"bytes, then the port hung up", {5, false, true}, {-1, false, false}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyWait wait;
    // After requestSent the countdown reads kWiredWaitTicks unless the tick takes one off.
    wait.requestSent(2);
    // joined_reads merges both reports into one, as a single read of all the bytes would give; a
    // hang-up in the later read still marks the line lost after bytes came.
    const WaitActions actions = wait.tick(WaitLink::Wired, joined_reads(c.earlier, c.later));
    // A frame that is open or has just ended holds the countdown, while junk or silence takes one
    // tick off.
    EXPECT_EQ(wait.countdown(), c.counts_down ? kWiredWaitTicks - 1 : kWiredWaitTicks);
    EXPECT_EQ(actions.line_lost, c.line_lost);
  }
}
