// The wired receiver over the frame parser: which frames a block yields, what it shows of
// stray zeros, and how it finds a frame again behind noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_bytes.h"
#include "link/poll_rules.h"
#include "link/wired_receiver.h"
#include "mbus/mbus_frame.h"

namespace {

// The frames (as hex) and zero runs ("zeros:" + hex) that the blocks yield, in order.
std::vector<std::string> receive(const std::vector<std::string>& blocks) {
  std::vector<std::string> seen;
  WiredBlockHandlers handlers;
  handlers.frame = [&](uint8_t result) {
    uint16_t length = 0;
    const uint8_t* frame = MBUS_get_raw_frame(&length);
    seen.push_back(hex_of(frame, length) + (result == MBUS_PARSE_LONG_FRAME_BAD_CHECKSUM ? " (bad checksum)" : ""));
  };
  handlers.zeros = [&](const uint8_t* bytes, int n) { seen.push_back("zeros:" + hex_of(bytes, n)); };
  MBUS_reset_parser();
  for (const std::string& block : blocks) {
    const auto bytes = bytes_from_hex(block);
    receive_wired_block(bytes.data(), static_cast<int>(bytes.size()), handlers);
  }
  return seen;
}

const std::string kNke = "10 40 FE 3E 16";
const std::string kReply = "68 03 03 68 53 FB 7A C8 16";

}  // namespace

TEST(WiredReceiver, FramesBehindLineNoiseAreReceived) {
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> seen;
  } cases[] = {
      {"a clean reply", {kReply}, {kReply}},
      {"0xFF before a reply", {"FF " + kReply}, {kReply}},
      {"0x00 before a reply, shown", {"00 " + kReply}, {"zeros:00", kReply}},
      {"noise before an acknowledgement", {"FF E5"}, {"E5"}},
      {"zeros alone, shown whole", {"00 00"}, {"zeros:00 00"}},
      {"noise between two frames", {kNke + " FF FF " + kNke}, {kNke, kNke}},
      {"noise at the end of a tick, reply in the next", {"FF", kReply}, {kReply}},
      {"a reply over three ticks behind noise", {"FF 68 03", "03 68 53", "FB 7A C8 16"}, {kReply}},
      {"a false short frame start before a reply", {"10 " + kReply}, {kReply}},
      {"a false long frame start before a reply", {"68 " + kReply}, {kReply}},
      {"a bad checksum is still handed on", {"68 03 03 68 53 FB 7A 00 16"}, {"68 03 03 68 53 FB 7A 00 16 (bad checksum)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(receive(c.blocks), c.seen) << c.name;
}

TEST(WiredReceiver, TheInsideOfAFrameWhoseStartWasLostIsDropped) {
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> seen;
  } cases[] = {
      // The rest of a meter telegram after its lost 0x68: its data would give false frames.
      {"a block starting with 0x41", {"41 " + kNke}, {}},
      {"0x41 after a frame", {kNke + " 41 " + kNke}, {kNke}},
      {"the next block is read afresh", {"41 " + kNke, kNke}, {kNke}},
      // A broken frame's data hold an 0xE5: it is no acknowledgement.
      {"a broken frame is searched for frames only", {"68 05 06 E5 E5 " + kNke}, {kNke}},
  };
  for (const auto& c : cases) EXPECT_EQ(receive(c.blocks), c.seen) << c.name;
}

TEST(WiredReceiver, AFrameInProgressIsKnownUntilItCompletes) {
  MBUS_reset_parser();
  WiredBlockHandlers handlers;
  int frames = 0;
  handlers.frame = [&](uint8_t) { ++frames; };
  handlers.zeros = [](const uint8_t*, int) {};
  const auto head = bytes_from_hex("68 03 03 68");
  const auto tail = bytes_from_hex("53 FB 7A C8 16");
  EXPECT_EQ(receive_wired_block(head.data(), 4, handlers), 0);
  EXPECT_TRUE(frame_in_progress());
  EXPECT_EQ(receive_wired_block(tail.data(), 5, handlers), 1);
  EXPECT_FALSE(frame_in_progress());
  const auto noise = bytes_from_hex("FF 41 41");
  receive_wired_block(noise.data(), 3, handlers);
  EXPECT_FALSE(frame_in_progress());
}
