// The switch between WIRED and WIRELESS and the receive poll on the USB radio stick, with
// the test serving the virtual stick's socket.
#include "hex_bytes.h"
#include "platform/stick_connection.h"
#include "link_test_support.h"
#include "mbus/mbus_frame.h"
#include "codec/command_codes.h"

namespace {

// The exact bytes the window must write to the stick when it asks for the version. openStick
// registers the version reply against this query, and tests wait for it with waitForReceived.
const char* const kVersionQuery = "68 09 09 68 53 FB 7A 00 00 00 00 0F 83 5A 16";
// The bytes the stick must receive when the window leaves WIRELESS, whether by switching back to
// WIRED or by being destroyed. Both tests wait for these before they wait for the close.
const char* const kDeselect = "68 11 11 68 53 FB 7A 00 00 00 00 0F 81 00 00 00 00 00 00 00 00 58 16";

// A reply of the stick: 68 L L 68 08 FB 72, a long header of a bus component, 0F, code, data.
std::vector<uint8_t> stick_reply(uint8_t code, const std::vector<uint8_t>& data) {
  // Fixed bytes that come before the code. The code and data are appended after them, so the whole
  // payload must stay under 256 bytes for the uint8_t length passed below.
  std::vector<uint8_t> payload = bytes_from_hex("72 78 56 34 12 D2 2E 01 0E 00 00 00 00 0F");
  payload.push_back(code);
  payload.insert(payload.end(), data.begin(), data.end());
  MBUS_create_long_frame(0xFB, 0x08, payload.data(), static_cast<uint8_t>(payload.size()));
  uint16_t length = 0;
  // The built frame is read from the library and copied into a vector owned by the caller. Only
  // then is the parser reset, so the next frame built or parsed in the test starts from a reset
  // parser.
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  std::vector<uint8_t> bytes(frame, frame + length);
  MBUS_reset_parser();
  return bytes;
}

std::vector<uint8_t> logged_telegram() {
  auto frame = bytes_from_hex(
      "68 19 19 68 08 FB 72 D2 2E D0 62 D0 94 07 03 00 00 00 00 0F 16 3C 44 00 34 12 01 02 03 00 16");
  // The byte before the final one is overwritten with the checksum of frame[1] bytes counted from
  // index 4. This way the telegram's check byte always agrees with its content, whatever the hex
  // holds there.
  frame[frame.size() - 2] = MBUS_calc_checksum(frame.data() + 4, frame[1]);
  return frame;
}

}  // namespace

// Fixture that adds one virtual stick to LinkTest, with helpers to point the window at it, open it
// and feed it bytes.
class WirelessTest : public LinkTest {
 protected:
  // The third argument 1 overwrites any earlier value. A test that never calls this runs without a
  // stick.
  void useStick() { setenv("KELVARO_STICK", stick.location().c_str(), 1); }
  // Switches to WIRELESS with the stick and lets its version reply arrive.
  void openStick() {
    useStick();
    // The answer is registered before the switch, so it is ready when the query arrives. The data
    // ends with a zero byte, which cuts the version text to "1.3".
    stick.answer(bytes_from_hex(kVersionQuery), stick_reply(RSP_STICK_VERSION, {'1', '.', '3', 0}));
    ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1);
    ASSERT_TRUE(tickUntilTrace("USB-Stick Ver 1.3\n"));
    // Clearing the trace here means countInTrace later counts only lines written after the stick
    // is open. The repeated switch in BackToWiredDeselectsAndClosesTheStick relies on this.
    win().onCmdrs232INClear(nullptr, 0, nullptr);
  }
  // Ticks until the stick's bytes were taken (the socket hands them over at once).
  void sendFromStick(const std::vector<uint8_t>& bytes) {
    // No tick happens here. The 20 ms sleep gives the socket time to deliver the bytes, and the
    // caller's next tick reads them.
    stick.send(bytes);
    usleep(20000);
  }

  // Its location is what useStick exports. Tests that skip useStick leave the window without a
  // stick.
  FakeStick stick{"PL0042"};
};

TEST_F(WirelessTest, WithoutAStickTheSwitchFallsBackToWired) {
  // win() creates the window first. Without useStick no stick is found, so the handler returns 0
  // and the window stays wired, with a single dialog and a single trace line.
  win();
  EXPECT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Config USB stick not found");
  EXPECT_NE(messages[0].text.find("Config USB stick not found!"), std::string::npos);
  EXPECT_NE(messages[0].text.find("A Config USB stick is needed to operate."), std::string::npos);
  EXPECT_EQ(countInTrace("USB stick NOT Found\n"), 1);

  // The radio buttons, groups and COM list are all back in the wired state.
  EXPECT_EQ(win().wired_mode, 1);
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
  EXPECT_EQ(statusText(), "Serial not connected.");
  EXPECT_TRUE(win().wired_radio->getCheck());
  EXPECT_FALSE(win().wireless_radio->getCheck());
  EXPECT_FALSE(win().wireless_group->isEnabled());
  EXPECT_TRUE(win().wired_group->isEnabled());
  EXPECT_TRUE(win().com_list->isEnabled());
  EXPECT_EQ(win().wait_countdown, 20);
}

TEST_F(WirelessTest, AStickThatDoesNotOpenShowsItsDialogAndFallsBack) {
  useStick();
  // The stick is set up with greetOnly(1), so it does not complete the open; this dialog and the
  // same fallback to wired follow.
  stick.greetOnly(1);
  EXPECT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Unable to open config USB stick");
  EXPECT_NE(messages[0].text.find("No communication with the config USB stick"), std::string::npos);
  EXPECT_EQ(countInTrace("USB stick did not open\n"), 1);
  EXPECT_EQ(win().wired_mode, 1);
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
  EXPECT_EQ(statusText(), "Serial not connected.");
}

TEST_F(WirelessTest, SwitchingToWirelessOpensTheStickAndAsksItsVersion) {
  // A COM port is open before the switch, to check that going WIRELESS closes it.
  PtyPair& port = connectedPty();
  useStick();
  // The extra 'x' after the zero byte is ignored: the version text still ends at "1.3".
  stick.answer(bytes_from_hex(kVersionQuery), stick_reply(RSP_STICK_VERSION, {'1', '.', '3', 0, 'x'}));
  EXPECT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(win().com_connected, 0) << "the COM port is closed first";
  // A new holder can take the slave side, so the window has let go of the port.
  EXPECT_TRUE(PortHolder(port.slavePath()).holds());
  EXPECT_EQ(dongleStatus, DONGLE_OPEN);
  EXPECT_EQ(statusText(), "USB stick is open.");
  EXPECT_EQ(win().wired_mode, 0);
  EXPECT_TRUE(win().wireless_radio->getCheck());
  EXPECT_FALSE(win().wired_radio->getCheck());
  EXPECT_FALSE(win().wired_group->isEnabled());
  EXPECT_TRUE(win().wireless_group->isEnabled());
  EXPECT_TRUE(win().board_list->isEnabled());
  // The version query stays outstanding until its reply is handled. tickUntilTrace then drives the
  // poll until the reply arrives and pending_reply drops to 0.
  EXPECT_EQ(win().pending_reply, PENDING_STICK_VERSION);
  EXPECT_EQ(countInTrace("USB stick is open, OK\n"), 1);
  EXPECT_EQ(countInTrace("Get USB Version\n"), 1);
  EXPECT_TRUE(stick.waitForReceived(bytes_from_hex(kVersionQuery)));

  ASSERT_TRUE(tickUntilTrace("USB-Stick Ver 1.3\n"));
  EXPECT_STREQ(win().usb_version_text, "USB-Stick Ver 1.3\n");
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_EQ(commText(), "  ...Done");

  // A second WIRELESS command while the stick is open returns 1 and keeps the same connection.
  EXPECT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1) << "pressed again: the open stick stays";
  EXPECT_EQ(dongleStatus, DONGLE_OPEN);
  EXPECT_TRUE(stick.clientConnected());
}

TEST_F(WirelessTest, BackToWiredDeselectsAndClosesTheStick) {
  openStick();
  // A board entry and a selection are set up so the switch back can be seen clearing them.
  win().board_list->appendItem("board");
  win().selected_board_field->setText("board");
  win().board_selected = 1;

  command(Kelvaro::ID_SEL_WIRED);
  // Leaving WIRELESS sends the deselect bytes and closes the stick's connection. It also empties
  // the board list, the selection field and its flag.
  EXPECT_TRUE(stick.waitForReceived(bytes_from_hex(kDeselect)));
  EXPECT_TRUE(stick.waitForClosed());
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
  EXPECT_EQ(win().board_list->getNumItems(), 0);
  EXPECT_EQ(std::string(win().selected_board_field->getText().text()), "");
  EXPECT_EQ(win().board_selected, 0);
  EXPECT_EQ(win().wired_mode, 1);
  EXPECT_EQ(statusText(), "Serial not connected.");
  EXPECT_EQ(commText(), "Ready");

  // And once more: found, opened and asked for its version anew.
  ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1);
  // The stick's version answer is still registered, so the second open gets the same reply.
  EXPECT_TRUE(tickUntilTrace("USB-Stick Ver 1.3\n"));
  EXPECT_EQ(countInTrace("Get USB Version\n"), 1) << "the trace was cleared after the first";
}

TEST_F(WirelessTest, ClosingTheWindowInWirelessClosesTheStick) {
  useStick();
  // The window is built by hand rather than through win(), so deleting it runs its teardown while
  // the stick is open.
  auto* window = new Kelvaro(app());
  // Every message box is answered with true, so no dialog stops the switch.
  window->message_boxes.answer = [](MessageKind, const FXString&, const FXString&) { return true; };
  window->create();
  ASSERT_EQ(window->onCmdSelWireless(nullptr, 0, nullptr), 1);
  // Destroying the window in WIRELESS sends the deselect bytes and closes the stick, as switching
  // to WIRED does.
  delete window;
  EXPECT_TRUE(stick.waitForReceived(bytes_from_hex(kDeselect)));
  EXPECT_TRUE(stick.waitForClosed());
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
}

TEST_F(WirelessTest, VersionTextIsCutToTheLine) {
  // Each case gives raw reply data and its length. The text stops at the first zero byte or at the
  // end of the data, and keeps at most 16 characters, as the 24-character case shows with
  // "1.3.5.7.9.11.13.". An empty reply still gives the prefix and the line feed.
  const struct {
    std::string data;
    int len;
    const char* line;
  } cases[] = {
      {std::string("1.3\0zz", 6), 6, "USB-Stick Ver 1.3\n"},
      {"2.10", 4, "USB-Stick Ver 2.10\n"},  // no zero byte: ends with the frame's data
      {"1.3.5.7.9.11.13.15.17.19", 24, "USB-Stick Ver 1.3.5.7.9.11.13.\n"},
      {"", 0, "USB-Stick Ver \n"},
  };
  for (const auto& c : cases) {
    // handleUSBVersion is called directly, with no stick involved.
    win().handleUSBVersion(reinterpret_cast<const uint8_t*>(c.data.data()), c.len);
    EXPECT_STREQ(win().usb_version_text, c.line);
    // The trace is not cleared between cases; this works because every expected line is distinct.
    EXPECT_EQ(countInTrace(c.line), 1) << c.line;
  }
}

TEST_F(WirelessTest, UnansweredCommandTimesOutAfter201SilentTicks) {
  openStick();
  // Starts a reply wait that no byte from the stick will end.
  win().awaitReply(2);
  std::vector<std::string> texts;
  // One text is stored per tick, so texts[i] belongs to tick i+1. A dot is added every fifth tick:
  // "Waiting." at tick 5, "Waiting.." at tick 10, forty dots at tick 200.
  for (int t = 1; t <= 200; ++t) {
    tick();
    texts.push_back(commText());
  }
  EXPECT_EQ(texts[4], "Waiting.");
  EXPECT_EQ(texts[9], "Waiting..");
  EXPECT_EQ(texts[199], "Waiting." + std::string(39, '.'));
  EXPECT_EQ(win().pending_reply, 2);
  // The 201st silent tick ends the wait. The bar shows the timeout, pending_reply is cleared and
  // wait_countdown is back at 200.
  tick();
  EXPECT_EQ(commText(), "  ...timeout");
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_EQ(win().wait_countdown, 200);
}

TEST_F(WirelessTest, TheBoardSearchWaitNeitherEndsNorCountsDown) {
  openStick();
  // The board search wait is left out of the countdown. Its 250 ticks, more than the 201 that end
  // an ordinary wait, change neither the wait nor the bar text.
  win().awaitReply(PENDING_STICK_SCAN);
  win().comm_bar->getStatusLine()->setNormalText(COMM_BAR_SEARCH_TEXT);
  for (int t = 0; t < 250; ++t) tick();
  EXPECT_EQ(win().pending_reply, PENDING_STICK_SCAN);
  EXPECT_EQ(win().wait_countdown, 200);
  EXPECT_EQ(commText(), COMM_BAR_SEARCH_TEXT);

  // Even a scan reply is only dumped; it does not end the search wait.
  const auto scan_reply = stick_reply(RSP_STICK_SCAN, bytes_from_hex("11 22 33 44 D2 2E 01 07"));
  sendFromStick(scan_reply);
  tick();
  EXPECT_EQ(countInTrace("Rx: 68 "), 1) << "dumped";
  EXPECT_EQ(win().pending_reply, PENDING_STICK_SCAN);
  EXPECT_EQ(commText(), COMM_BAR_SEARCH_TEXT);
}

TEST_F(WirelessTest, MoreThan256QueuedBytesAreReadOverTwoTicks) {
  openStick();
  std::vector<uint8_t> data(253, 0x00);
  data[0] = 0x78;  // a CI the dispatch leaves alone
  // 253 payload bytes plus C and A give a length byte of 255, the largest one byte holds. With the
  // four start bytes, the checksum and the stop byte, the frame is 261 bytes.
  MBUS_create_long_frame(0xFB, 0x08, data.data(), 253);
  uint16_t length = 0;
  const uint8_t* built = MBUS_get_raw_frame(&length);
  const std::vector<uint8_t> frame(built, built + length);
  MBUS_reset_parser();
  ASSERT_EQ(frame.size(), 261u);

  sendFromStick(frame);
  // The first tick takes 256 bytes and the second the last 5. Only then is the whole frame dumped,
  // in rows of 32 bytes.
  tick();
  EXPECT_EQ(countInTrace("Rx: "), 0) << "256 bytes taken, the frame is not complete";
  tick();
  EXPECT_EQ(countInTrace("Rx: "), 9) << "8 rows of 32 and one of 5";
  EXPECT_EQ(countInTrace("Rx: 00 00 00 7B 16 \n"), 1);
}

TEST_F(WirelessTest, ListeningLogTelegramsBecomeOneLine) {
  openStick();
  win().awaitReply(2);
  // log_mode is turned on while a reply wait runs, to show that the log path leaves the wait
  // alone.
  win().log_mode = 1;
  sendFromStick(logged_telegram());
  tick();
  // The one-line entry is built from the fields of the telegram that logged_telegram returns.
  EXPECT_EQ(countInTrace("ID 94D062D0, MF 2ed2:KVR, V 07, M 03, C 44, S 1234, RSSI:-44, L 006, Data 010203"), 1);
  EXPECT_EQ(countInTrace("Rx: "), 0);
  EXPECT_EQ(win().pending_reply, 2) << "the reply wait is not touched";

  // With log_mode 0, the same telegram goes through the normal reply path instead.
  win().log_mode = 0;
  sendFromStick(logged_telegram());
  tick();
  EXPECT_EQ(countInTrace("Rx: 68 19 19 68 "), 1) << "dumped and dispatched without the log";
  EXPECT_EQ(countInTrace("Message not supported\n"), 1);
  EXPECT_EQ(win().pending_reply, 0);
  EXPECT_EQ(commText(), "  ...timeout") << "an unsupported reply ends the wait as a failure";
}

TEST_F(WirelessTest, APulledStickIsNoticedAndTheWindowReturnsToWired) {
  openStick();
  win().awaitReply(2);
  stick.hangUp();
  // Ticks stop as soon as the status drops, at most five of them, so the window must notice the
  // closed socket within that many.
  for (int t = 0; t < 5 && dongleStatus == DONGLE_OPEN; ++t) tick();
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
  EXPECT_EQ(win().wired_mode, 1);
  EXPECT_EQ(statusText(), "USB stick removed");
  EXPECT_EQ(countInTrace("USB stick removed\n"), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Unable to use config USB stick");
  // A further tick adds no second dialog.
  tick();
  EXPECT_EQ(messages.size(), 1u) << "said once";
}
