// The link session without a window: the actions each received frame leads to on the wired
// link and through the stick, and how replies end the wait they answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/command_codes.h"
#include "hex_bytes.h"
#include "protocol_frames.h"
#include "session/link_session.h"

namespace {

using protocol_test::Bytes;

std::string text_of(const LinkAction& action) {
  switch (action.kind) {
    case LinkAction::Kind::Write:
      return "write " + (action.bytes.size() > 8 ? std::to_string(action.bytes.size()) + " bytes" : hex_of(action.bytes));
    case LinkAction::Kind::TraceFrame: return "trace frame";
    case LinkAction::Kind::TraceBytes: return "trace " + hex_of(action.bytes);
    case LinkAction::Kind::TraceText: return "text " + action.text;
    case LinkAction::Kind::Reply: return "reply";
    case LinkAction::Kind::DownloadFrame: return "download frame";
    case LinkAction::Kind::AutoTestAck: return "auto test ack";
    case LinkAction::Kind::Acknowledged: return "acknowledged";
    case LinkAction::Kind::LoggedTelegram: return "logged telegram";
    case LinkAction::Kind::Wait: return "wait " + action.wait.comm_text;
  }
  return "?";
}

std::vector<std::string> texts(const std::vector<LinkAction>& actions) {
  std::vector<std::string> seen;
  for (const LinkAction& action : actions) seen.push_back(text_of(action));
  return seen;
}

// The session after `pending` was sent, given the wired bytes whole at once.
std::vector<std::string> wired(uint8_t pending, const std::string& hex, const AckAwaiters& awaiters = {}) {
  LinkSession session;
  if (pending) session.requestSent(pending);
  const Bytes bytes = bytes_from_hex(hex);
  return texts(session.wiredBytesArrived(bytes.data(), bytes.size(), 1000, awaiters));
}

}  // namespace

TEST(LinkSession, WhatEachWiredFrameLeadsTo) {
  const Bytes reply = protocol_test::dongle_reply(RSP_DONGLE_SETTINGS, Bytes(33, 0x11));
  const struct {
    const char* name;
    uint8_t pending;
    std::string hex;
    AckAwaiters awaiters;
    std::vector<std::string> actions;
  } cases[] = {
      {"the dongle's meter poll is answered with the meter telegram", PENDING_NOTHING, "10 5B FE 59 16", {},
       {"trace frame", "write 71 bytes", "wait   ...Done"}},
      {"SND_NKE is acknowledged, and ends a wait", PENDING_SET_DONGLE, "10 40 FE 3E 16", {},
       {"trace frame", "write E5", "wait   ...Done"}},
      {"an acknowledged long frame is not a reply", PENDING_NOTHING, "68 06 06 68 53 FE 51 01 7A 00 1D 16", {},
       {"trace frame", "download frame", "write E5", "wait   ...Done"}},
      {"a reply goes to the reply reader", PENDING_DONGLE_SETTINGS, hex_of(reply), {},
       {"trace frame", "download frame", "reply"}},
      {"a wrong checksum is warned of and ends no wait", PENDING_DONGLE_SETTINGS, "68 03 03 68 53 FB 7A 00 16", {},
       {"trace frame", "text WARNING: CHECKSUM FALSE Should be: 0xc8\n", "wait "}},
      {"0xE5 for a Set ends its wait", PENDING_SET_DONGLE, "E5", {}, {"trace E5", "acknowledged", "wait   ...Done"}},
      {"0xE5 while a Get waits is shown only", PENDING_DONGLE_SETTINGS, "E5", {}, {"trace E5"}},
      {"0xE5 in the automatic test is its", PENDING_DONGLE_SETTINGS, "E5", {true, false},
       {"trace E5", "auto test ack", "wait   ...Done"}},
      {"0xE5 in a firmware download is its", PENDING_DONGLE_SETTINGS, "E5", {false, true},
       {"trace E5", "acknowledged", "wait   ...Done"}},
      {"stray zeros are shown", PENDING_DONGLE_SETTINGS, "00 00", {}, {"trace 00 00"}},
      {"bytes of no frame are passed over", PENDING_DONGLE_SETTINGS, "41 FE", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wired(c.pending, c.hex, c.awaiters), c.actions) << c.name;
}

// The reply reader's verdict ends the wait; a reply that began before the request it would
// answer could reach the dongle (on a line that takes time) ends none.
TEST(LinkSession, AReplyEndsTheWaitOfTheRequestItCanAnswer) {
  LinkSession session;
  session.wiredLineOpened(true);
  session.bytesWritten(15, 1000, true, false);
  session.requestSent(PENDING_DONGLE_SETTINGS);
  session.bytesWritten(15, 1060, true, false);  // the same Get again: the dongle has it at 1128
  session.requestSent(PENDING_DONGLE_SETTINGS);
  EXPECT_EQ(session.replyRead(ReplyVerdict::Handled, 1100).comm_text, "");
  EXPECT_EQ(session.pending(), PENDING_DONGLE_SETTINGS);
  EXPECT_EQ(session.replyRead(ReplyVerdict::Handled, 1140).comm_text, "  ...Done");
  EXPECT_EQ(session.pending(), PENDING_NOTHING);

  // On a pseudo-terminal the far end has the request at once.
  session.wiredLineOpened(false);
  session.bytesWritten(15, 2000, true, false);
  session.requestSent(PENDING_DONGLE_SETTINGS);
  session.bytesWritten(15, 2060, true, false);
  session.requestSent(PENDING_DONGLE_SETTINGS);
  EXPECT_EQ(session.replyRead(ReplyVerdict::Handled, 2070).comm_text, "  ...Done");
}

// The settings reads follow the link and its waits: a timed-out wait and a change of link
// forget them.
TEST(LinkSession, SettingsReadsAreAwaitedForTheirWaitOnly) {
  LinkSession session;
  session.requestSent(PENDING_DONGLE_SETTINGS);
  session.settingsRequested(AwaitedSettings::kDongle);
  EXPECT_TRUE(session.settingsReplyAwaited(AwaitedSettings::kDongle));

  session.requestSent(PENDING_DONGLE_SETTINGS);
  session.settingsRequested(AwaitedSettings::kDongle);
  for (int t = 0; t <= kWiredWaitTicks; ++t) session.wiredTick();
  EXPECT_EQ(session.pending(), PENDING_NOTHING);
  EXPECT_FALSE(session.settingsReplyAwaited(AwaitedSettings::kDongle)) << "its wait timed out";

  session.settingsRequested(AwaitedSettings::kFirstMeterSlot);
  session.linkChosen(WaitLink::Stick);
  EXPECT_FALSE(session.settingsReplyAwaited(AwaitedSettings::kFirstMeterSlot)) << "the link changed";
}

// Through the stick: a telegram of the listening log becomes one trace line, goes to the
// survey and touches no wait; other frames are shown and end the wait.
TEST(LinkSession, StickFramesAndTheListeningLog) {
  const Bytes telegram = protocol_test::dongle_reply(0x16, Bytes(12, 0x33));
  LinkSession session;
  session.linkChosen(WaitLink::Stick);
  session.requestSent(PENDING_STICK_SELECT);
  const std::vector<std::string> logged =
      texts(session.stickBytesArrived(telegram.data(), static_cast<int>(telegram.size()), true));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].rfind("text ID ", 0), 0u) << logged[0];
  EXPECT_EQ(logged[1], "logged telegram");
  EXPECT_EQ(session.pending(), PENDING_STICK_SELECT);
  EXPECT_TRUE(session.lastRead().frame_completed);

  const Bytes ack = {0xE5};
  EXPECT_EQ(texts(session.stickBytesArrived(ack.data(), 1, true)), (std::vector<std::string>{"trace frame", "acknowledged", "wait   ...Done"}));
  EXPECT_EQ(session.pending(), PENDING_NOTHING);
}
