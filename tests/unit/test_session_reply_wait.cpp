// The reply wait without a window: what each tick and each received frame does to the wait
// and what the window is told to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/dongle_exchange.h"
#include "session/reply_wait.h"

namespace {

// A sentinel for the case table below: the countdown after a frame is either reloaded to 20 or 200
// or, with this value, expected to equal what it was just before the frame.
constexpr uint8_t kUnchanged = 255;  // the countdown stays where it was

// Tick reports are braced as bytes read, a flag these helpers leave false, and whether a frame is
// in progress. silent() reports nothing and failed_read() reports -1 bytes, the read error.
TickReport silent() { return {}; }
TickReport junk(int bytes, bool in_progress = false) { return {bytes, false, in_progress}; }
TickReport failed_read() { return {-1, false, false}; }

// Runs ticks until the wait ends; returns the comm texts shown, one per tick ("" for none).
std::vector<std::string> run_until_end(ReplyWait& wait, WaitLink link, const TickReport& tick, int max_ticks = 1000) {
  // The max_ticks cap is what stops a wait that never ends, such as the board search over the
  // stick, from looping forever.
  std::vector<std::string> texts;
  while (wait.pending() != 0 && static_cast<int>(texts.size()) < max_ticks)
    texts.push_back(wait.tick(link, tick).comm_text);
  return texts;
}

}  // namespace

// A silent wait runs reload plus one ticks, 20+1 wired and 200+1 over the stick, and the last tick
// shows the timeout. The dots grow by one every five ticks: one at tick 5, four at tick 20 and
// forty at tick 200. The countdown ends reloaded.
TEST(ReplyWait, AnUnansweredWaitAnimatesAndTimesOutAfterReloadPlusOneTicks) {
  const struct {
    WaitLink link;
    int ticks;
    std::string first_dots;  // at the fifth tick
    std::string last_dots;   // on the tick before the timeout
  } cases[] = {
      {WaitLink::Wired, 21, "Waiting.", "Waiting...."},
      {WaitLink::Stick, 201, "Waiting.", "Waiting." + std::string(39, '.')},
  };
  for (const auto& c : cases) {
    ReplyWait wait;
    wait.linkChosen(c.link);
    wait.requestSent(2);
    const auto texts = run_until_end(wait, c.link, silent());
    ASSERT_EQ(static_cast<int>(texts.size()), c.ticks);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[4], c.first_dots);
    EXPECT_EQ(texts[texts.size() - 2], c.last_dots);
    EXPECT_EQ(texts.back(), "  ...timeout");
    EXPECT_EQ(wait.countdown(), c.link == WaitLink::Wired ? kWiredWaitTicks : kStickWaitTicks);
  }
}

// A time-out says in the trace what to check; after an encrypted request, the key as well.
TEST(ReplyWait, ATimeOutTellsWhatToCheck) {
  const struct {
    WaitLink link;
    bool encrypted;
    std::vector<std::string> named;
  } cases[] = {
      {WaitLink::Wired, false, {"cable", "dongle has power", "COM port"}},
      {WaitLink::Wired, true, {"cable", "dongle has power", "COM port", "encrypted", "key on the Dongle tab"}},
      {WaitLink::Stick, false, {"USB stick", "dongle has power", "radio range"}},
  };
  for (const auto& c : cases) {
    ReplyWait wait;
    wait.linkChosen(c.link);
    // frameSent records whether the request went out encrypted, which decides whether the time-out
    // advice also names the key.
    wait.frameSent(c.encrypted);
    wait.requestSent(2);
    WaitActions actions;
    for (int t = 0; t < 10000 && wait.pending() != 0; ++t) {
      // The check runs before each tick, so any advice line must come from the final, timing-out
      // tick.
      if (!actions.trace_line.empty()) ADD_FAILURE() << "advice before the time-out, tick " << t;
      actions = wait.tick(c.link, silent());
    }
    EXPECT_EQ(actions.comm_text, "  ...timeout");
    for (const std::string& word : c.named) EXPECT_NE(actions.trace_line.find(word), std::string::npos) << word;
    EXPECT_EQ(actions.trace_line.find("encrypted") != std::string::npos, c.encrypted);
  }
}

// No link is chosen and the ticks are given as wired, so 20 ticks run the countdown down and the
// 21st times out. settings_tick is set on every tick but forget_settings only on that last one,
// and a later long frame ends the new wait without it.
TEST(ReplyWait, TheEndOfAWaitForgetsTheAwaitedSettingsOnlyOnATimeout) {
  ReplyWait wait;
  wait.requestSent(2);
  WaitActions last;
  for (int t = 0; t < 21; ++t) {
    last = wait.tick(WaitLink::Wired, silent());
    EXPECT_TRUE(last.settings_tick);
    if (t < 20) {
      EXPECT_FALSE(last.forget_settings) << t;
    }
  }
  EXPECT_TRUE(last.forget_settings);

  wait.requestSent(2);
  EXPECT_FALSE(wait.frameReceived(WaitLink::Wired, ReceivedKind::LongFrame).forget_settings);
  EXPECT_EQ(wait.pending(), 0);
}

// Across the table, pending 2 or 3 ends with the frame, while the late-reply rows (6) and
// board-search rows (16) keep their count. A bad checksum ends the wait only over the stick. A
// failed reply shows the timeout text over the stick but the not-used text when wired.
TEST(ReplyWait, WhatEachReceivedFrameDoesToTheWait) {
  const std::string kNotUsed = "  ...reply not used (see trace)";
  const struct {
    const char* name;
    WaitLink link;
    uint8_t pending;
    ReceivedKind kind;
    ReplyVerdict verdict;
    std::string text;
    uint8_t pending_after;
    uint8_t countdown_after;
  } cases[] = {
      {"wired short frame", WaitLink::Wired, 2, ReceivedKind::ShortFrame, ReplyVerdict::Handled, "  ...Done", 0, 20},
      {"wired ack", WaitLink::Wired, 3, ReceivedKind::Ack, ReplyVerdict::Handled, "  ...Done", 0, 20},
      {"wired reply", WaitLink::Wired, 2, ReceivedKind::LongFrame, ReplyVerdict::Handled, "  ...Done", 0, 20},
      {"wired failed reply", WaitLink::Wired, 2, ReceivedKind::LongFrame, ReplyVerdict::Failed, kNotUsed, 0, 20},
      {"wired reply not used", WaitLink::Wired, 2, ReceivedKind::LongFrame, ReplyVerdict::NotUsed, kNotUsed, 0, 20},
      {"stick reply not used", WaitLink::Stick, 2, ReceivedKind::LongFrame, ReplyVerdict::NotUsed, kNotUsed, 0, 200},
      {"board search, a reply not used", WaitLink::Stick, 16, ReceivedKind::LongFrame, ReplyVerdict::NotUsed, "", 16, 200},
      {"wired late reply", WaitLink::Wired, 6, ReceivedKind::LongFrame, ReplyVerdict::LateReply, "", 6, kUnchanged},
      {"wired bad checksum", WaitLink::Wired, 2, ReceivedKind::BadChecksum, ReplyVerdict::Handled, "", 2, kUnchanged},
      {"stick reply", WaitLink::Stick, 2, ReceivedKind::LongFrame, ReplyVerdict::Handled, "  ...Done", 0, 200},
      {"stick error reply", WaitLink::Stick, 2, ReceivedKind::LongFrame, ReplyVerdict::Failed, "  ...timeout", 0, 200},
      {"stick late reply", WaitLink::Stick, 6, ReceivedKind::LongFrame, ReplyVerdict::LateReply, "", 6, kUnchanged},
      {"wired reply under a wrong key", WaitLink::Wired, 0, ReceivedKind::LongFrame, ReplyVerdict::Unusable, "", 0, kUnchanged},
      {"stick reply under a wrong key", WaitLink::Stick, 0, ReceivedKind::LongFrame, ReplyVerdict::Unusable, "", 0, kUnchanged},
      {"stick bad checksum", WaitLink::Stick, 2, ReceivedKind::BadChecksum, ReplyVerdict::Handled, "", 0, 200},
      {"stick ack", WaitLink::Stick, 2, ReceivedKind::Ack, ReplyVerdict::Handled, "  ...Done", 0, 200},
      {"board search reply", WaitLink::Stick, 16, ReceivedKind::LongFrame, ReplyVerdict::Handled, "", 16, 200},
      {"board search error", WaitLink::Stick, 16, ReceivedKind::LongFrame, ReplyVerdict::Failed, "  ...timeout", 16, 200},
      {"board search ack", WaitLink::Stick, 16, ReceivedKind::Ack, ReplyVerdict::Handled, "  ...Done", 16, 200},
  };
  for (const auto& c : cases) {
    ReplyWait wait;
    wait.linkChosen(c.link);
    wait.requestSent(c.pending);
    // Silent ticks first run the countdown down to 7, 13 ticks wired and 193 over the stick, so a
    // countdown of 20 or 200 afterwards shows the frame reloaded it.
    for (int t = 0; t < 300 && wait.countdown() > 7; ++t) wait.tick(c.link, silent());
    const uint8_t before = wait.countdown();
    const WaitActions actions = wait.frameReceived(c.link, c.kind, c.verdict);
    EXPECT_EQ(actions.comm_text, c.text) << c.name;
    EXPECT_EQ(wait.pending(), c.pending_after) << c.name;
    EXPECT_EQ(wait.countdown(), c.countdown_after == kUnchanged ? before : c.countdown_after) << c.name;
  }
}

// With the board-search pending count the stick wait never times out: all 500 allowed ticks run
// and the countdown stays at its full stick value.
TEST(ReplyWait, TheBoardSearchNeverTimesOutThroughTheStick) {
  ReplyWait wait;
  wait.linkChosen(WaitLink::Stick);
  wait.requestSent(kBoardSearchPending);
  EXPECT_EQ(run_until_end(wait, WaitLink::Stick, silent(), 500).size(), 500u);
  EXPECT_EQ(wait.countdown(), kStickWaitTicks);
}

// Bytes hold the wait only when reported as a frame in progress, and only while their total fits
// the longest frame of 261 bytes. At 22 bytes a tick that is 11 ticks (242 bytes), at 20 bytes 13
// ticks (260), before the usual 21.
TEST(ReplyWait, JunkThatCompletesNoFrameCountsLikeSilence) {
  const struct {
    const char* name;
    TickReport tick;
    int ticks_to_timeout;  // 0: never within 1000 ticks
  } cases[] = {
      {"silence", silent(), 21},
      {"one junk byte a tick", junk(1), 21},
      {"a full tick of junk", junk(22), 21},
      {"junk that keeps starting frames", junk(22, true), 11 + 21},  // the 12th tick passes 261 bytes
      {"a frame arriving", junk(20, true), 13 + 21},
      {"a failed read", failed_read(), 21},
  };
  for (const auto& c : cases) {
    ReplyWait wait;
    wait.requestSent(2);
    EXPECT_EQ(static_cast<int>(run_until_end(wait, WaitLink::Wired, c.tick).size()), c.ticks_to_timeout) << c.name;
  }
}

// After 18 silent ticks the wired countdown is at 2. Ten ticks of 24 in-progress bytes, 240 in
// all, leave it there, so the frame that then completes still ends the wait as Done.
TEST(ReplyWait, AReplyArrivingOverSeveralTicksHoldsTheWait) {
  ReplyWait wait;
  wait.requestSent(2);
  for (int t = 0; t < 18; ++t) wait.tick(WaitLink::Wired, silent());
  for (int t = 0; t < 10; ++t) {  // the longest frame at 2400 baud: 261 bytes over 11 ticks
    EXPECT_EQ(wait.tick(WaitLink::Wired, junk(24, true)).comm_text, "") << t;
    EXPECT_EQ(wait.countdown(), 2) << "a frame still arriving does not count";
  }
  EXPECT_EQ(wait.frameReceived(WaitLink::Wired, ReceivedKind::LongFrame).comm_text, "  ...Done");
  EXPECT_EQ(wait.tick(WaitLink::Wired, {21, true, false}).comm_text, "");
  EXPECT_EQ(wait.pending(), 0);
}

// line_lost is raised only on the first failed read of a run. A tick that reads again re-arms it,
// so the fifth tick reports again.
TEST(ReplyWait, AFailedReadReportsTheLostLineOnceUntilAReadWorksAgain) {
  ReplyWait wait;
  std::vector<bool> lost;
  for (const TickReport& tick : {silent(), failed_read(), failed_read(), silent(), failed_read()})
    lost.push_back(wait.tick(WaitLink::Wired, tick).line_lost);
  EXPECT_EQ(lost, (std::vector<bool>{false, true, false, false, true}));
}

// noPort ends the wait mid-countdown. It asks for the not-connected notice and for the awaited
// settings to be forgotten, shows no comm text, and reloads the countdown.
TEST(ReplyWait, APortMissingInTheWiredApplicationEndsTheWaitWithTheError) {
  ReplyWait wait;
  wait.requestSent(2);
  for (int t = 0; t < kWiredWaitTicks - 4; ++t) wait.tick(WaitLink::Wired, silent());
  ASSERT_EQ(wait.countdown(), 4);
  const WaitActions actions = wait.noPort();
  EXPECT_TRUE(actions.show_not_connected);
  EXPECT_TRUE(actions.forget_settings);
  EXPECT_EQ(actions.comm_text, "");
  EXPECT_EQ(wait.pending(), 0);
  EXPECT_EQ(wait.countdown(), kWiredWaitTicks);
}

TEST(ReplyWait, AnUnusableReplyEndsTheWaitAsFailedWithItsReason) {
  for (WaitLink link : {WaitLink::Wired, WaitLink::Stick}) {
    ReplyWait wait;
    wait.linkChosen(link);
    wait.requestSent(2);
    for (int t = 0; t < 6; ++t) wait.tick(link, silent());
    // replyUnusable shows the reason it is given as the comm text and ends the wait with forgotten
    // settings and a reloaded countdown. The unusable frame that follows then finds no wait to
    // change.
    const WaitActions actions = wait.replyUnusable(link, "  ...key does not match");
    EXPECT_EQ(actions.comm_text, "  ...key does not match");
    EXPECT_TRUE(actions.forget_settings);
    EXPECT_EQ(wait.pending(), 0);
    EXPECT_EQ(wait.countdown(), link == WaitLink::Wired ? kWiredWaitTicks : kStickWaitTicks);
    // The frame itself then changes nothing more.
    EXPECT_EQ(wait.frameReceived(link, ReceivedKind::LongFrame, ReplyVerdict::Unusable).comm_text, "");
  }
}

TEST(ReplyWait, TheBoardSearchEndsAfterItsQuietTime) {
  const struct {
    int boards;
    std::string text;
  } cases[] = {
      {0, "  ...Search ended: no board in range"},
      {1, "  ...Search ended: 1 board in the list"},
      {3, "  ...Search ended: 3 boards in the list"},
  };
  for (const auto& c : cases) {
    ReplyWait wait;
    wait.linkChosen(WaitLink::Stick);
    // Starting the search and each board found hand back kSearchQuietMs. searchQuiet then ends the
    // search with a text counting the boards, singular for one and no board for none.
    EXPECT_EQ(wait.requestSent(kBoardSearchPending).search_quiet_ms, kSearchQuietMs);
    EXPECT_EQ(wait.boardFound().search_quiet_ms, kSearchQuietMs) << "each board restarts the quiet time";
    EXPECT_EQ(wait.searchQuiet(c.boards).comm_text, c.text);
    EXPECT_EQ(wait.pending(), 0);
  }
}

TEST(ReplyWait, ACommandSentDuringTheSearchKeepsItsOwnWait) {
  ReplyWait wait;
  wait.linkChosen(WaitLink::Stick);
  wait.requestSent(kBoardSearchPending);
  // Once a normal request is sent during the search, the quiet-time signals return 0 and no text,
  // and the command's wait of 2 stays open.
  EXPECT_EQ(wait.requestSent(2).search_quiet_ms, 0u);
  EXPECT_EQ(wait.boardFound().search_quiet_ms, 0u);
  EXPECT_EQ(wait.searchQuiet(1).comm_text, "");
  EXPECT_EQ(wait.pending(), 2);
}

// Pressing Get again near the end of a silent wait starts a new wait: the reply to the second
// request, arriving a few hundred ms later, still finds its wait open.
TEST(ReplyWait, ARequestSentAgainWaitsItsOwnFullTime) {
  for (WaitLink link : {WaitLink::Wired, WaitLink::Stick}) {
    const int reload = link == WaitLink::Wired ? kWiredWaitTicks : kStickWaitTicks;
    ReplyWait wait;
    wait.linkChosen(link);
    wait.requestSent(2);
    // Silent ticks run to one short of the time-out; the second request then reloads the
    // countdown, so the wait runs reload + 1 ticks more, 21 wired and 201 over the stick.
    for (int t = 0; t < reload - 1; ++t) wait.tick(link, silent());
    wait.requestSent(2);
    EXPECT_EQ(wait.countdown(), reload);
    const auto texts = run_until_end(wait, link, silent());
    EXPECT_EQ(static_cast<int>(texts.size()), reload + 1);
    EXPECT_EQ(texts.back(), "  ...timeout");
  }
}

// Get, then the same Get while the first still waits: a frame that began before the second
// request could have reached the dongle is the first request's reply and ends no wait; the
// second request's reply does. A request sent with no wait open takes any frame after it.
TEST(ReplyWait, AFrameThatBeganBeforeTheRequestReachedTheDongleIsNotItsReply) {
  const struct {
    const char* name;
    bool first_still_waiting;
    long long frame_started_ms;
    bool ends_the_wait;
  } cases[] = {
      {"first reply, begun before the second request went out", true, 1040, false},
      {"first reply, begun while the second request was on the line", true, 1100, false},
      {"a frame begun once the second request had reached the dongle", true, 1130, true},
      {"no wait open when the request went out", false, 1040, true},
      {"a frame of unknown start", true, kNoTime, true},
  };
  for (const auto& c : cases) {
    ReplyWait wait;
    // By the note below, wire_ms(15, 2400) is 68 ms, so the second request reaches the dongle at
    // 1128. Frames begun at 1040, before it left at 1060, or at 1100, while it was on the line,
    // belong to the first request; one begun at 1130 ends the wait.
    wait.bytesWritten(1000 + wire_ms(15, 2400));
    wait.requestSent(2);
    // A frame at 1080 closes the first wait, so the second request goes out with no wait open and
    // any later frame, even one dated 1040, is its reply. A frame of unknown start (kNoTime) also
    // ends the wait.
    if (!c.first_still_waiting) wait.frameReceived(WaitLink::Wired, ReceivedKind::LongFrame, ReplyVerdict::Handled, 1080);
    wait.bytesWritten(1060 + wire_ms(15, 2400));  // 1128
    wait.requestSent(2);
    const WaitActions actions =
        wait.frameReceived(WaitLink::Wired, ReceivedKind::LongFrame, ReplyVerdict::Handled, c.frame_started_ms);
    EXPECT_EQ(wait.pending() == 0, c.ends_the_wait) << c.name;
    EXPECT_EQ(actions.comm_text, c.ends_the_wait ? "  ...Done" : "") << c.name;
  }
}
