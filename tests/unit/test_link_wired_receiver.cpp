// The wired receiver: which frames and acknowledgements the received bytes yield, and how it
// finds a reply again behind stray bytes, false starts, garbled and cut-off frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "codec/wired_receiver.h"
#include "protocol_frames.h"
#include "codec/poll_rules.h"
#include "codec/wired_receiver.h"
#include "mbus/mbus_frame.h"

namespace {

std::string text_of(const WiredItem& item) {
  switch (item.kind) {
    case WiredItem::Kind::ShortFrame: return "short " + hex_of(item.bytes);
    case WiredItem::Kind::LongFrame: return hex_of(item.bytes);
    case WiredItem::Kind::BadChecksum: return "bad checksum " + hex_of(item.bytes);
    case WiredItem::Kind::Ack: return "ack";
    case WiredItem::Kind::UnawaitedAck: return "E5 not awaited";
    case WiredItem::Kind::Zeros: return "zeros " + hex_of(item.bytes);
    case WiredItem::Kind::StrayBytes: return std::to_string(item.passed_over) + " stray";
  }
  return "?";
}

// What the blocks yield, the line falling quiet after the last one.
std::vector<std::string> receive(const std::vector<std::vector<uint8_t>>& blocks, bool ack_awaited = false) {
  WiredReceiver receiver;
  std::vector<std::string> seen;
  auto note = [&](const std::vector<WiredItem>& items) {
    for (const WiredItem& item : items) seen.push_back(text_of(item));
  };
  long long now = 0;
  for (const auto& block : blocks) {
    now += 10;
    note(receiver.bytesArrived(block.data(), block.size(), ack_awaited, now));
    note(receiver.nothingArrived(ack_awaited, now + 5));  // a frame's bytes are a few ms apart
  }
  note(receiver.nothingArrived(ack_awaited, now + WiredReceiver::kQuietMs));
  return seen;
}

std::vector<std::string> receive_hex(const std::vector<std::string>& blocks, bool ack_awaited = false) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const std::string& b : blocks) bytes.push_back(bytes_from_hex(b));
  return receive(bytes, ack_awaited);
}

// The bytes cut into the pieces a 2400-baud line gives one 100 ms poll tick.
std::vector<std::vector<uint8_t>> paced(const std::vector<uint8_t>& bytes) {
  constexpr size_t kBytesPerTick = 22;
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 0; at < bytes.size(); at += kBytesPerTick)
    blocks.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + kBytesPerTick));
  return blocks;
}

const std::string kNke = "10 40 FE 3E 16";
const std::string kReply = "68 03 03 68 53 FB 7A C8 16";
const std::string kBadReply = "68 03 03 68 53 FB 7A 00 16";

}  // namespace

// Every byte value, stray before a dongle's settings reply: the reply is received, whether
// the read holds it whole or the line paces it over several ticks.
TEST(WiredReceiver, AReplyBehindAnyStrayByteIsReceived) {
  const std::vector<uint8_t> reply = protocol_test::dongle_reply(0x0A, std::vector<uint8_t>(33, 0x5A));
  for (int stray = 0; stray < 256; ++stray) {
    std::vector<uint8_t> line(reply.size() + 1, static_cast<uint8_t>(stray));
    std::copy(reply.begin(), reply.end(), line.begin() + 1);
    std::vector<std::string> expected = {hex_of(reply)};
    if (stray == 0x00) expected.insert(expected.begin(), "zeros 00");
    if (stray == 0xE5) expected.insert(expected.begin(), "E5 not awaited");
    EXPECT_EQ(receive({line}), expected) << "stray byte " << stray << ", one read";
    EXPECT_EQ(receive(paced(line)), expected) << "stray byte " << stray << ", paced";
  }
}

TEST(WiredReceiver, FramesAreFoundAgainBehindWhatFailed) {
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> seen;
  } cases[] = {
      {"a clean reply", {kReply}, {kReply}},
      {"a reply over three reads", {"68 03", "03 68 53", "FB 7A C8 16"}, {kReply}},
      {"two frames in one read", {kNke + " " + kReply}, {"short " + kNke, kReply}},
      {"the inside of a frame whose start was lost", {"41 41 08 FB " + kNke}, {"short " + kNke}},
      {"a garbled frame, then a reply in the same read", {"68 40 40 68 08 FB 16 " + kReply}, {kReply}},
      {"a reply cut off, then the next one", {"68 03 03 68 53 FB " + kReply}, {kReply}},
      {"a reply cut off in one read, the next in a later read", {"68 03 03 68 53", kReply}, {kReply}},
      {"a false length that runs past the reply", {"68 " + kReply}, {kReply}},
      {"a false start whose length pair fits", {"68 20 20 68 00 " + kReply}, {kReply}},
      {"a short frame with a wrong stop byte", {"10 40 FE 3E FF " + kReply}, {kReply}},
      {"a short frame with a wrong checksum", {"10 40 FE 00 16 " + kNke}, {"short " + kNke}},
      {"a wrong checksum is shown, the next frame received", {kBadReply + " " + kReply},
       {"bad checksum " + kBadReply, kReply}},
      {"stray zeros are shown as they came", {"00 00 " + kReply + " 00"}, {"zeros 00 00", kReply, "zeros 00"}},
      {"a reply cut off for good", {"68 03 03 68 53 FB"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(receive_hex(c.blocks), c.seen) << c.name;
}

TEST(WiredReceiver, ALoneE5IsAnAcknowledgementOnlyWhereOneIsAwaited) {
  const struct {
    const char* name;
    std::string block;
    bool awaited;
    std::vector<std::string> seen;
  } cases[] = {
      {"awaited", "E5", true, {"ack"}},
      {"not awaited", "E5", false, {"E5 not awaited"}},
      {"behind a stray byte", "FE E5", true, {"ack"}},
      {"after a frame", kNke + " E5", true, {"short " + kNke, "ack"}},
      {"inside a frame in progress", "68 05 05 68 E5 E5", true, {}},
      {"inside a frame that failed", "68 05 05 68 E5 E5 00 00 00 00 FF " + kNke, true, {"short " + kNke}},
  };
  for (const auto& c : cases) EXPECT_EQ(receive_hex({c.block}, c.awaited), c.seen) << c.name;
}

TEST(WiredReceiver, AFrameStaysInProgressUntilItCompletesOrTheLineFallsQuiet) {
  WiredReceiver receiver;
  const auto head = bytes_from_hex("68 41 41 68");
  const auto reply = bytes_from_hex(kReply);
  EXPECT_TRUE(receiver.bytesArrived(head.data(), head.size(), false, 1000).empty());
  EXPECT_TRUE(receiver.frameInProgress());
  // The reply is shorter than the false start asks for: it waits in the receiver...
  EXPECT_TRUE(receiver.bytesArrived(reply.data(), reply.size(), false, 1040).empty());
  EXPECT_TRUE(receiver.nothingArrived(false, 1040 + WiredReceiver::kQuietMs - 1).empty());
  EXPECT_TRUE(receiver.frameInProgress());
  // ...until the line has been quiet long enough to show that the false start never completes.
  const std::vector<WiredItem> items = receiver.nothingArrived(false, 1040 + WiredReceiver::kQuietMs);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(hex_of(items[0].bytes), kReply);
  EXPECT_FALSE(receiver.frameInProgress());

  // A frame that the line is slow to finish is kept through the quiet...
  EXPECT_TRUE(receiver.bytesArrived(reply.data(), 5, false, 2000).empty());
  EXPECT_TRUE(receiver.nothingArrived(false, 2000 + 10 * WiredReceiver::kQuietMs).empty());
  EXPECT_TRUE(receiver.frameInProgress());
  // ...and completes when the rest comes.
  ASSERT_EQ(receiver.bytesArrived(reply.data() + 5, reply.size() - 5, false, 4000).size(), 1u);
  EXPECT_FALSE(receiver.frameInProgress());

  EXPECT_TRUE(receiver.bytesArrived(head.data(), head.size(), false, 5000).empty());
  receiver.reset();
  EXPECT_FALSE(receiver.frameInProgress());
}

// A frame carries the time its first byte arrived, which tells the reply wait whether it
// began before the request awaited could have reached the dongle.
TEST(WiredReceiver, AFrameCarriesTheTimeItsFirstByteArrived) {
  WiredReceiver receiver;
  const std::vector<uint8_t> junk = bytes_from_hex("FF 41");
  const std::vector<uint8_t> head = bytes_from_hex("10 5B");
  const std::vector<uint8_t> tail = bytes_from_hex("FB 56 16");
  EXPECT_TRUE(receiver.bytesArrived(junk.data(), junk.size(), false, 100).empty());
  EXPECT_TRUE(receiver.bytesArrived(head.data(), head.size(), false, 140).empty());
  const std::vector<WiredItem> items = receiver.bytesArrived(tail.data(), tail.size(), false, 150);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, WiredItem::Kind::ShortFrame);
  EXPECT_EQ(items[0].started_ms, 140);
}

// Junk is summed up: a long burst of stray bytes becomes one item when a frame ends it or
// the line falls quiet, a short one is passed over as before.
TEST(WiredReceiver, ALongBurstOfStrayBytesIsSummedUp) {
  const std::string junk40 = [] {
    std::string text;
    for (int i = 0; i < 40; ++i) text += i % 2 ? "41 " : "00 ";
    return text;
  }();
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> seen;
  } cases[] = {
      {"a few stray bytes", {"41 FE 41 " + kReply}, {kReply}},
      {"a burst before a reply", {junk40 + kReply}, {"zeros 00", "zeros 00", "zeros 00", "zeros 00", "zeros 00",
                                                     "zeros 00", "zeros 00", "zeros 00", "40 stray", kReply}},
      {"a burst over several reads, then quiet", {junk40, junk40}, {"zeros 00", "zeros 00", "zeros 00", "zeros 00",
                                                                    "zeros 00", "zeros 00", "zeros 00", "zeros 00",
                                                                    "80 stray"}},
      {"a long run of zeros", {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                               "00 00 00 00 00 00 00 " + kReply},
       {"34 stray", kReply}},
  };
  for (const auto& c : cases) EXPECT_EQ(receive_hex(c.blocks), c.seen) << c.name;
}

// 0xE5 after 0xE5 with no request between is junk, not acknowledgements: the first two are
// taken, the next few shown, the rest summed up once a second; a request written lets the
// next one be an acknowledgement again.
TEST(WiredReceiver, EndlessE5IsOneAcknowledgementAndThenJunkSummedEverySecond) {
  WiredReceiver receiver;
  const uint8_t e5 = MBUS_ACK;
  int acks = 0, shown = 0, summaries = 0;
  size_t summed = 0;
  constexpr int kBytes = 2400 / 11 * 3;  // three seconds at 2400 baud
  for (int i = 0; i < kBytes; ++i) {
    for (const WiredItem& item : receiver.bytesArrived(&e5, 1, true, i * 1000LL * 11 / 2400)) {
      acks += item.kind == WiredItem::Kind::Ack;
      shown += item.kind == WiredItem::Kind::UnawaitedAck;
      if (item.kind == WiredItem::Kind::StrayBytes) {
        ++summaries;
        summed += item.passed_over;
      }
    }
  }
  for (const WiredItem& item : receiver.nothingArrived(true, 10000)) {
    ASSERT_EQ(item.kind, WiredItem::Kind::StrayBytes);
    ++summaries;
    summed += item.passed_over;
  }
  EXPECT_EQ(acks, WiredReceiver::kAcksInARow);
  EXPECT_EQ(shown, static_cast<int>(WiredReceiver::kShownStrayItems));
  EXPECT_GE(summaries, 3);
  EXPECT_LE(summaries, 4);
  EXPECT_EQ(summed, static_cast<size_t>(kBytes - WiredReceiver::kAcksInARow)) << "every stray byte is counted once";
  receiver.requestWritten();
  const std::vector<WiredItem> after_a_request = receiver.bytesArrived(&e5, 1, true, 20000);
  ASSERT_EQ(after_a_request.size(), 1u);
  EXPECT_EQ(after_a_request[0].kind, WiredItem::Kind::Ack);
}
