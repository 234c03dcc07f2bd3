// The receive poll on the wired link, over a real pseudo-terminal whose other end the test
// holds: answers to the dongle's meter polls, the reply wait and its end.
#include <sstream>

#include "hex_bytes.h"
#include "codec/poll_rules.h"
#include "mbus/mbus_frame.h"
#include "codec/poll_rules.h"
#include "link_test_support.h"
#include "protocol_frames.h"

namespace {

// Byte counts of the trace's "Tx: " lines, in order.
std::vector<int> tx_line_sizes(const std::string& trace) {
  std::vector<int> sizes;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("Tx: ");
    if (at == std::string::npos) continue;
    std::istringstream bytes(line.substr(at + 4));
    int count = 0;
    for (std::string byte; bytes >> byte;) ++count;
    sizes.push_back(count);
  }
  return sizes;
}

std::string rx_line(const std::string& hex) { return "Rx: " + hex + " \n"; }

// The dongle's plain settings reply: id 12345678. It is built in the parser's buffer, so
// tests build it before sending the command that resets the parser.
std::vector<uint8_t> dongle_settings_reply() {
  using namespace protocol_test;
  return dongle_reply(0x0A, Bytes{0x01} + repeat(0xFF, 8) + hex("24 23 78 56 34 12 01 0E") + repeat(0x11, 16));
}

}  // namespace

using WiredPollTest = LinkTest;

TEST_F(WiredPollTest, AnUnansweredCommandTimesOutOnTheTwentyFirstSilentTick) {
  PtyPair& dongle = connectedPty();
  const auto command_frame = bytes_from_hex("10 5B FB 56 16");
  win().COMwrite(reinterpret_cast<const char*>(command_frame.data()), 5);
  win().awaitReply(2);
  EXPECT_EQ(commText(), "Waiting.");
  EXPECT_EQ(dongle.receive(5), command_frame);

  std::vector<std::string> texts;
  for (int t = 1; t <= 20; ++t) {
    tick();
    texts.push_back(commText());
  }
  EXPECT_EQ(texts[4], "Waiting.");
  EXPECT_EQ(texts[9], "Waiting..");
  EXPECT_EQ(texts[14], "Waiting...");
  EXPECT_EQ(texts[19], "Waiting....");
  EXPECT_EQ(win().pending_reply, 2);

  tick();
  EXPECT_EQ(commText(), "  ...timeout");
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_EQ(win().wait_countdown, 20);
  EXPECT_EQ(countInTrace("No reply: check the cable, that the dongle has power, and that the COM port"), 1);
  EXPECT_EQ(countInTrace("encrypted"), 0);
}

// A dongle ignores a command under a key that is not its own: after an encrypted request
// the time-out says so.
TEST_F(WiredPollTest, ATimeOutAfterAnEncryptedRequestNamesTheKey) {
  PtyPair& dongle = connectedPty();
  win().dongle_tab.options_field->setText("07");
  win().dongle_tab.key_field->setText("00112233445566778899AABBCCDDEEFF");
  command(Kelvaro::ID_DONGLE_GET);
  dongle.drain();
  for (int t = 0; t < 21; ++t) tick();
  EXPECT_EQ(commText(), "  ...timeout");
  EXPECT_EQ(countInTrace("The request went out encrypted: a dongle ignores a command under a key"), 1);
}

// A reply that nothing is decoded from ends its wait saying what came.
TEST_F(WiredPollTest, AReplyThatIsNotUsedEndsTheWaitSayingWhatCame) {
  using namespace protocol_test;
  PtyPair& dongle = connectedPty();
  Bytes reply = dongle_reply(0x0A, repeat(0x11, 33), "00112233445566778899AABBCCDDEEFF");
  reply[4] = 0x18;  // RSP_UD with the access demand bit: not decrypted
  reply[reply.size() - 2] = MBUS_calc_checksum(reply.data() + 4, reply[1]);
  win().awaitReply(PENDING_DONGLE_SETTINGS);
  dongle.send(reply);
  ASSERT_TRUE(tickUntilTrace("Reply not used"));
  EXPECT_EQ(countInTrace("Reply not used, nothing filled: control 0x18, address 0xFB, CI 0x72, device type 0x0E: "
                         "encrypted, but only a reply with control 0x08 (RSP_UD) is decrypted"),
            1);
  EXPECT_EQ(commText(), "  ...reply not used (see trace)");
  EXPECT_EQ(win().pending_reply, 0);
}

TEST_F(WiredPollTest, KelvaroAnswersTheDonglesPollsAsAMeter) {
  const std::vector<uint8_t> telegram = [] {
    int length = 0;
    const uint8_t* answer = short_frame_answer(0x5B, &length);
    return std::vector<uint8_t>(answer, answer + length);
  }();
  const struct {
    const char* received;
    std::vector<uint8_t> answer;
    std::vector<int> tx_lines;
  } cases[] = {
      {"10 5B FE 59 16", telegram, {32, 32, 7}},                  // REQ_UD2
      {"10 7B FE 79 16", telegram, {32, 32, 7}},                  // REQ_UD2, frame count bit set
      {"10 40 FE 3E 16", bytes_from_hex("E5"), {1}},              // SND_NKE
      {"68 06 06 68 53 FE 51 01 7A 00 1D 16", bytes_from_hex("E5"), {1}},  // set bus address 0
      {"68 05 05 68 08 00 72 06 6D ED 16", bytes_from_hex("E5"), {1}},
      {"10 53 FE 51 16", {}, {}},  // other short frames get no answer
  };
  PtyPair& dongle = connectedPty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    win().onCmdrs232INClear(nullptr, 0, nullptr);
    win().awaitReply(2);
    dongle.send(bytes_from_hex(c.received));
    ASSERT_TRUE(tickUntilTrace(rx_line(c.received)));
    EXPECT_EQ(dongle.drain(), c.answer);
    EXPECT_EQ(tx_line_sizes(traceText()), c.tx_lines);
    EXPECT_EQ(win().pending_reply, 0);
    EXPECT_EQ(commText(), "  ...Done");
    EXPECT_EQ(traceText().find("Message not supported"), std::string::npos) << "acknowledged, not dispatched";
  }
}

TEST_F(WiredPollTest, AWrongChecksumIsReportedAndTheWaitGoesOn) {
  PtyPair& dongle = connectedPty();
  win().awaitReply(2);
  win().comm_bar->getStatusLine()->setNormalText("Waiting.");
  dongle.send(bytes_from_hex("68 03 03 68 53 FB 7A 00 16"));
  ASSERT_TRUE(tickUntilTrace("WARNING: CHECKSUM FALSE Should be: 0xc8\n"));
  EXPECT_EQ(countInTrace(rx_line("68 03 03 68 53 FB 7A 00 16")), 1);
  EXPECT_EQ(win().pending_reply, 2);
  EXPECT_EQ(commText(), "Waiting.");

  // The parser was reset: the next frame is taken whole.
  dongle.send(bytes_from_hex("10 40 FE 3E 16"));
  ASSERT_TRUE(tickUntilTrace(rx_line("10 40 FE 3E 16")));
  EXPECT_EQ(dongle.drain(), bytes_from_hex("E5"));
}

// Get pressed again as the first wait nears its end: the reply to the second press, coming
// after the first wait's time, is shown and ends the wait.
TEST_F(WiredPollTest, AGetPressedAgainNearTheEndOfItsWaitShowsItsReply) {
  PtyPair& dongle = connectedPty();
  const std::vector<uint8_t> reply = dongle_settings_reply();
  command(Kelvaro::ID_DONGLE_GET);
  for (int t = 0; t < kWiredWaitTicks - 1; ++t) tick();
  command(Kelvaro::ID_DONGLE_GET);
  for (int t = 0; t < 3; ++t) tick();
  EXPECT_EQ(win().pending_reply, PENDING_DONGLE_SETTINGS);
  dongle.send(reply);
  for (int t = 0; t < 10 && win().pending_reply != 0; ++t) {
    usleep(10000);
    tick();
  }
  EXPECT_EQ(commText(), "  ...Done") << traceText();
  EXPECT_NE(win().dongle_tab.id_field->getText(), "");
}

// Get, then the same Get while the first reply is arriving: that reply fills the tab but is
// not the second request's; the second reply fills it again and ends the wait.
TEST_F(WiredPollTest, AGetSentAgainWhileTheFirstReplyArrivesShowsBothReplies) {
  PtyPair& dongle = connectedPty();
  const std::vector<uint8_t> reply = dongle_settings_reply();
  command(Kelvaro::ID_DONGLE_GET);
  dongle.send(std::vector<uint8_t>(reply.begin(), reply.begin() + 4));
  tick();
  usleep(5000);  // the first reply began a few ms before the second request
  command(Kelvaro::ID_DONGLE_GET);
  dongle.send(std::vector<uint8_t>(reply.begin() + 4, reply.end()));
  for (int t = 0; t < 20 && win().dongle_tab.id_field->getText().empty(); ++t) {
    usleep(10000);
    tick();
  }
  EXPECT_NE(win().dongle_tab.id_field->getText(), "") << traceText();
  EXPECT_EQ(win().pending_reply, PENDING_DONGLE_SETTINGS) << "the first reply does not end the second wait";

  win().dongle_tab.id_field->setText("");
  usleep(100000);  // the second request has reached the dongle
  dongle.send(reply);
  for (int t = 0; t < 20 && win().pending_reply != 0; ++t) {
    usleep(10000);
    tick();
  }
  EXPECT_EQ(commText(), "  ...Done");
  EXPECT_NE(win().dongle_tab.id_field->getText(), "") << traceText();
  EXPECT_EQ(traceText().find("after its wait had ended"), std::string::npos);
}

TEST_F(WiredPollTest, ASettingsReplyAfterItsWaitFillsNothingAndLeavesTheNextWaitRunning) {
  PtyPair& dongle = connectedPty();
  const std::vector<uint8_t> late_reply = dongle_settings_reply();
  command(Kelvaro::ID_DONGLE_GET);
  for (int t = 0; t < 21; ++t) tick();
  ASSERT_EQ(commText(), "  ...timeout");

  command(Kelvaro::ID_METER1_GET);
  dongle.send(late_reply);
  ASSERT_TRUE(tickUntilTrace("Dongle settings reply after its wait had ended: not shown\n"));
  EXPECT_EQ(win().dongle_tab.id_field->getText(), "");
  EXPECT_EQ(win().pending_reply, PENDING_GET_METER_FIRST);
  EXPECT_NE(commText(), "  ...Done");
}

TEST_F(WiredPollTest, RepliesToTwoGetsSentAtOnceBothFillTheirTabs) {
  PtyPair& dongle = connectedPty();
  const std::vector<uint8_t> reply = dongle_settings_reply();
  command(Kelvaro::ID_DONGLE_GET);
  command(Kelvaro::ID_METER1_GET);
  for (int t = 0; t < 15; ++t) tick();
  dongle.send(reply);
  ASSERT_TRUE(tickUntilTrace("Rx: 68"));
  EXPECT_EQ(win().dongle_tab.id_field->getText(), "12345678");
  EXPECT_EQ(commText(), "  ...Done");
}

// Nothing behind a byte that cannot start a frame is lost: the receiver hunts on from it.
TEST_F(WiredPollTest, AFrameBehindTheInsideOfALostFrameIsHandled) {
  PtyPair& dongle = connectedPty();
  dongle.send(bytes_from_hex("41 41 08 FB 10 40 FE 3E 16"));
  ASSERT_TRUE(tickUntilTrace(rx_line("10 40 FE 3E 16")));
  EXPECT_EQ(countInTrace("Rx: "), 1) << "the bytes that form no frame are not shown";
  EXPECT_EQ(dongle.drain(), bytes_from_hex("E5"));
}

// A garbled frame whose length runs over the reply behind it: the reply is found once the
// line falls quiet, and fills its tab.
TEST_F(WiredPollTest, AGarbledFrameDoesNotSwallowTheReplyBehindIt) {
  PtyPair& dongle = connectedPty();
  const std::vector<uint8_t> reply = dongle_settings_reply();
  command(Kelvaro::ID_DONGLE_GET);
  dongle.drain();
  std::vector<uint8_t> line = bytes_from_hex("68 40 40 68 08 FB 16");
  line.insert(line.end(), reply.begin(), reply.end());
  dongle.send(line);
  ASSERT_TRUE(tickUntilTrace("Rx: 68"));
  EXPECT_EQ(win().dongle_tab.id_field->getText(), "12345678");
  EXPECT_EQ(commText(), "  ...Done");
}

TEST_F(WiredPollTest, TwoFramesReadInOneTickAreBothHandled) {
  PtyPair& dongle = connectedPty();
  dongle.send(bytes_from_hex("10 40 FE 3E 16 10 40 FD 3D 16"));
  usleep(50000);
  ASSERT_TRUE(tickUntilTrace(rx_line("10 40 FD 3D 16")));
  EXPECT_EQ(countInTrace(rx_line("10 40 FE 3E 16")), 1);
  EXPECT_EQ(dongle.drain(), bytes_from_hex("E5 E5")) << "both SND_NKE are answered";
}

TEST_F(WiredPollTest, StrayZeroAndAcknowledgementBlocksAreDumpedAsTheyCame) {
  PtyPair& dongle = connectedPty();
  win().awaitReply(PENDING_DONGLE_SETTINGS);
  dongle.send(bytes_from_hex("00 00"));
  ASSERT_TRUE(tickUntilTrace(rx_line("00 00")));
  EXPECT_EQ(win().pending_reply, PENDING_DONGLE_SETTINGS) << "a zero byte does not end the wait";
  // A Get is answered by its reply, never by an acknowledgement: a stray 0xE5 is shown only.
  dongle.send(bytes_from_hex("E5"));
  ASSERT_TRUE(tickUntilTrace(rx_line("E5")));
  EXPECT_EQ(win().pending_reply, PENDING_DONGLE_SETTINGS);

  win().awaitReply(PENDING_SET_DONGLE);
  dongle.send(bytes_from_hex("E5"));
  for (int t = 0; t < 50 && countInTrace(rx_line("E5")) < 2; ++t) tick();
  ASSERT_EQ(countInTrace(rx_line("E5")), 2);
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_EQ(commText(), "  ...Done");
}

TEST_F(WiredPollTest, AcknowledgementsDriveTheFirmwareDownload) {
  PtyPair& dongle = connectedPty();
  // An image with no bytes: the start message, then straight to the finalize message.
  win().startFirmwareDownload({});
  win().onSwUpdateTimer(nullptr, 0, nullptr);
  ASSERT_EQ(countInTrace("Sending start message.\n"), 1);
  app()->removeTimeout(&win(), Kelvaro::ID_SW_UPDATE_TIMER);
  dongle.send(bytes_from_hex("E5"));
  ASSERT_TRUE(tickUntilTrace(rx_line("E5")));
  EXPECT_TRUE(app()->hasTimeout(&win(), Kelvaro::ID_SW_UPDATE_TIMER));
  app()->removeTimeout(&win(), Kelvaro::ID_SW_UPDATE_TIMER);

  // The timer sends the next frame (nothing is left: the finalize message), and the poll
  // looks for its acknowledgement at once instead of at its next regular tick.
  win().onSwUpdateTimer(nullptr, 0, nullptr);
  EXPECT_EQ(countInTrace("Sending finalize.\n"), 1);
  ASSERT_TRUE(app()->hasTimeout(&window(), Kelvaro::ID_TIMER));  // win() would stop it
  EXPECT_LE(app()->remainingTimeout(&window(), Kelvaro::ID_TIMER), 10u);
  app()->removeTimeout(&window(), Kelvaro::ID_TIMER);
  app()->removeTimeout(&win(), Kelvaro::ID_SW_UPDATE_TIMER);

  ASSERT_EQ(win().update_state, kUpdateLastBlock);
  dongle.send(bytes_from_hex("E5"));
  ASSERT_TRUE(tickUntilTrace("LONG timeout\n"));
  EXPECT_TRUE(app()->hasTimeout(&win(), Kelvaro::ID_SW_UPDATE_TIMER));
  app()->removeTimeout(&win(), Kelvaro::ID_SW_UPDATE_TIMER);

  // The dongle's first frame after the last block ends the download; the dialog is closed.
  dongle.send(bytes_from_hex("68 05 05 68 08 00 72 06 6D ED 16"));
  ASSERT_TRUE(tickUntilTrace("UPDATE FINISHED !!!\n"));
  EXPECT_EQ(win().update_state, 0);
}

TEST_F(WiredPollTest, ACommandWithoutAnOpenPortIsReportedOnce) {
  win().awaitReply(2);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(shown("Serial NOT connected."), 1);
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_EQ(win().wait_countdown, 20);
}

TEST_F(WiredPollTest, APortThatVanishesMakesReadsFailQuietlyAndTheWaitEnds) {
  PtyPair& dongle = connectedPty();
  win().awaitReply(2);
  dongle.closeMaster();
  for (int i = 0; i < 21; ++i) tick();
  EXPECT_EQ(commText(), "  ...timeout") << "failed reads count as silent ticks";
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_TRUE(messages.empty());

  command(Kelvaro::ID_DISCONNECT);
  EXPECT_EQ(statusText(), "Serial not connected.");
  PtyPair& replugged = addPty(3);
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(win().com_connected, 1);
  replugged.send(bytes_from_hex("10 40 FE 3E 16"));
  ASSERT_TRUE(tickUntilTrace(rx_line("10 40 FE 3E 16")));
  EXPECT_EQ(replugged.drain(), bytes_from_hex("E5"));
}

TEST_F(WiredPollTest, FramesBehindLineNoiseAreHandled) {
  const struct {
    const char* received;
    const char* dumped_noise;  // "" when the noise is not shown
  } cases[] = {
      {"FF 10 40 FE 3E 16", ""},
      {"00 10 40 FE 3E 16", "00"},
      {"FF FF 00 10 40 FE 3E 16", "00"},
  };
  PtyPair& dongle = connectedPty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    win().onCmdrs232INClear(nullptr, 0, nullptr);
    win().awaitReply(2);
    dongle.send(bytes_from_hex(c.received));
    ASSERT_TRUE(tickUntilTrace(rx_line("10 40 FE 3E 16")));
    EXPECT_EQ(dongle.drain(), bytes_from_hex("E5"));
    EXPECT_EQ(commText(), "  ...Done");
    EXPECT_EQ(countInTrace("Rx: "), *c.dumped_noise ? 2 : 1);
    if (*c.dumped_noise) {
      EXPECT_EQ(countInTrace(rx_line(c.dumped_noise)), 1);
    }
  }
}

TEST_F(WiredPollTest, ALineThatKeepsSendingJunkTimesOutLikeASilentOne) {
  PtyPair& dongle = connectedPty();
  win().awaitReply(2);
  int ticks = 0;
  while (win().pending_reply != 0 && ticks < 100) {
    dongle.send(bytes_from_hex("FF 41"));
    usleep(2000);
    tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 21);
  EXPECT_EQ(commText(), "  ...timeout");
}

TEST_F(WiredPollTest, AHangUpInMidFrameSaysTheLineWasLost) {
  PtyPair& dongle = connectedPty();
  ASSERT_EQ(statusText(), "Connected to serial.");
  dongle.send(bytes_from_hex("68 41 41 68 08 00 72"));
  usleep(20000);
  tick();
  dongle.closeMaster();
  tick();
  EXPECT_EQ(statusText(), "Serial line lost: the port hung up. Reconnect.");
  EXPECT_TRUE(messages.empty());
}

// FOX runs the update pass that shows a status line's new text only after a handler that
// returns 1; the poll returns 0 for a tick that changes nothing on screen. Every tick that
// moves the status on must ask for the pass, with no pointer moving to cause one.
TEST_F(WiredPollTest, EveryTickThatMovesTheStatusOnAsksForTheUpdatePass) {
  connectedPty();
  Kelvaro& w = win();
  EXPECT_EQ(w.onTimer(nullptr, 0, nullptr), 0) << "an idle tick costs no update pass";
  const auto frame = bytes_from_hex("10 5B FB 56 16");
  w.COMwrite(reinterpret_cast<const char*>(frame.data()), 5);
  w.awaitReply(2);
  std::vector<std::string> asked;
  while (w.pending_reply != 0 && asked.size() < 30) {
    const std::string before = commText();
    const long result = w.onTimer(nullptr, 0, nullptr);
    if (commText() != before) {
      EXPECT_EQ(result, 1) << commText();
      asked.push_back(commText());
    } else {
      EXPECT_EQ(result, 0) << "tick " << asked.size();
    }
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"Waiting..", "Waiting...", "Waiting....", "  ...timeout"}));
}

// Between the poll's ticks the window handles what the port brings as it arrives: a reply
// fills its tab and ends the wait with no tick at all.
TEST_F(WiredPollTest, RepliesAreHandledWhenTheirBytesArrive) {
  PtyPair& dongle = connectedPty();
  const std::vector<uint8_t> reply = dongle_settings_reply();
  command(Kelvaro::ID_DONGLE_GET);
  dongle.send(reply);
  ASSERT_TRUE(pumpUntil([&] { return !win().dongle_tab.id_field->getText().empty(); }, 2000)) << traceText();
  EXPECT_EQ(win().dongle_tab.id_field->getText(), "12345678");
  EXPECT_EQ(commText(), "  ...Done");
  EXPECT_EQ(win().pending_reply, 0);

  // SND_NKE answered as soon as it came, too.
  dongle.drain();
  dongle.send(bytes_from_hex("10 40 FE 3E 16"));
  ASSERT_TRUE(pumpUntil([&] { return countInTrace(rx_line("10 40 FE 3E 16")) == 1; }, 2000));
  EXPECT_EQ(dongle.drain(), bytes_from_hex("E5"));
}

// The ticks still count the wait: a frame that was still arriving when the tick came keeps
// the wait open as when the tick read its start itself.
TEST_F(WiredPollTest, BytesHandledBetweenTicksCountInTheNextTick) {
  PtyPair& dongle = connectedPty();
  command(Kelvaro::ID_DONGLE_GET);
  dongle.send(bytes_from_hex("68 41 41 68 08 00 72"));
  pump(100);
  tick();
  EXPECT_EQ(win().wait_countdown, kWiredWaitTicks);
  tick();
  EXPECT_EQ(win().wait_countdown, kWiredWaitTicks - 1);
}

// A port that hung up reads as always ready: still watched, it would wake the event loop at
// every turn. The watch ends at the first read that fails, and the next tick says the line
// was lost.
TEST_F(WiredPollTest, AHangUpBetweenTicksNeitherSpinsNorGoesUnreported) {
  PtyPair& dongle = connectedPty();
  pump(50);
  ASSERT_TRUE(win().watched_port.has_value());
  dongle.closeMaster();
  // The hang-up shows on the watched port as soon as the loop gets to it: wait for that.
  EXPECT_TRUE(pumpUntil([&] { return !win().watched_port.has_value(); }, 10000));
  tick();
  EXPECT_EQ(statusText(), "Serial line lost: the port hung up. Reconnect.");
  EXPECT_FALSE(win().watched_port.has_value()) << "the tick leaves a dead port unwatched";
  EXPECT_TRUE(messages.empty());
}
