// Every action leaves its outcome where the installer looks, on the line above the status bar
// (and in the trace); the link's own actions clear the one before; and what one dongle told
// the window goes when another dongle takes its place.
#include <climits>
#include <cstdlib>
#include <functional>

#include "app/outcome_line.h"
#include "link_test_support.h"
#include "platform/com_names.h"
#include "session/wait_texts.h"

namespace {

const uint8_t kBoardA[8] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x01, 0x07};  // 1234-12345678-01-07
const uint8_t kBoardB[8] = {0xD2, 0x2E, 0xD0, 0x62, 0xD0, 0x94, 0x07, 0x03};  // 2ed2-94d062d0-07-03

class OutcomeTest : public LinkTest {
 protected:
  std::string outcome() { return win().outcome_line->outcome(); }
  void selectCom(const std::string& item) {
    for (int i = 0; i < win().com_list->getNumItems(); ++i)
      if (com_item_of_entry(win().com_list->getItemText(i).text()) == item) win().com_list->setCurrentItem(i);
  }
  std::string deviceOf(PtyPair& pty) {
    char resolved[PATH_MAX];
    return realpath(pty.slavePath().c_str(), resolved) ? resolved : pty.slavePath();
  }
  // What a Get Statistics and a GetDongleVer of one dongle leave on screen.
  void showReadings() {
    win().dongle_tab.version_text_field->setText("DNG 2.1 HW 3 no 17 S/N 4711");
    win().realtime_rows[0].id_field->setText("12345678");
    win().realtime_rows[9].media_field->setText("0x07:Water");
  }
  bool readingsShown() {
    return !win().dongle_tab.version_text_field->getText().empty() || !win().realtime_rows[0].id_field->getText().empty() ||
           !win().realtime_rows[9].media_field->getText().empty();
  }
};

// The time-out's advice stands on the outcome line, not only in the trace.
TEST_F(OutcomeTest, ATimeOutSaysWhatToCheckWhereTheInstallerLooks) {
  connectedPty();
  command(Kelvaro::ID_DONGLE_GET);
  for (int t = 0; t <= 20 && win().pending_reply != 0; ++t) tick();
  EXPECT_EQ(commText(), "  ...timeout");
  EXPECT_EQ(outcome(), WIRED_TIMEOUT_ADVICE);
  EXPECT_TRUE(win().outcome_line->shown());
  EXPECT_EQ(countInTrace(WIRED_TIMEOUT_ADVICE), 1);
}

TEST_F(OutcomeTest, EachActionOnTheDongleAndItsSlotsLeavesItsOutcome) {
  connectedPty();
  Kelvaro& w = win();
  w.dongle_tab.manufacturer_field->setText("0x2ed2:KVR");
  w.dongle_tab.id_field->setText("12345678");
  w.dongle_tab.version_field->setText("01");
  w.dongle_tab.media_field->setText("0x0e:Bus / System component");
  w.dongle_tab.options_field->setText("83");
  w.dongle_tab.key_field->setText("00112233445566778899AABBCCDDEEFF");
  RealtimeRow& row = w.realtime_rows[3];
  row.manufacturer_field->setText("0x2324:HYD");
  row.id_field->setText("12345678");
  row.version_field->setText("14");
  row.media_field->setText("0x07:Water");
  row.meter_list->setCurrentItem(1);
  const struct {
    const char* action;
    FXSelector id;
    const char* outcome;
  } cases[] = {
      {"Set Dongle Settings", Kelvaro::ID_DONGLE_SET, "Dongle Set sent: id 12345678, manufacturer 0x2ed2:KVR, options 83"},
      {"Remove Dongle Encryption", Kelvaro::ID_DONGLE_REMOVE_ENC,
       "Dongle Remove Encryption sent: id 12345678, manufacturer 0x2ed2:KVR, options 83 (encryption off)"},
      {"Delete of meter 2", Kelvaro::ID_METER1_DEL + 1, "Meter 2: slot emptied"},
      {"Transfer to", Kelvaro::ID_TRANSFER0 + 3, "Meter 2: address of 0x2324:HYD 12345678 copied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    w.clearOutcome();
    command(c.id);
    EXPECT_EQ(outcome(), c.outcome);
    EXPECT_EQ(countInTrace(std::string(c.outcome) + "\n"), 1);
  }
  EXPECT_EQ(w.meter_tabs[1].id_field->getText(), "12345678");
  EXPECT_EQ(w.meter_tabs[1].manufacturer_field->getText(), "0x2324:HYD");

  // An empty row leaves the tab's address as it is.
  w.realtime_rows[5].meter_list->setCurrentItem(1);
  command(Kelvaro::ID_TRANSFER0 + 5);
  EXPECT_EQ(outcome(), "Meter 2: row 5 holds no meter, nothing copied");
  EXPECT_EQ(w.meter_tabs[1].id_field->getText(), "12345678");
}

// Connect and Disconnect name the port and its device, on the outcome line and in the trace
// (so that a saved trace says which line it is from); Disconnect, Search COM and a change of
// application clear what stood there before.
TEST_F(OutcomeTest, ConnectAndDisconnectNameThePortAndItsDevice) {
  PtyPair& pty = connectedPty(3);
  const std::string connected = "Connected to COM  3 (" + deviceOf(pty) + ")";
  EXPECT_EQ(outcome(), connected);
  EXPECT_EQ(countInTrace(connected + "\n"), 1);

  command(Kelvaro::ID_DISCONNECT);
  const std::string disconnected = "Disconnected from COM  3 (" + deviceOf(pty) + ")";
  EXPECT_EQ(outcome(), disconnected);
  EXPECT_EQ(countInTrace(disconnected + "\n"), 1);

  const std::function<void()> clearing[] = {
      [&] { command(Kelvaro::ID_DISCONNECT); },
      [&] { command(Kelvaro::ID_COM_SEARCH); },
      [&] { command(Kelvaro::ID_SEL_WIRED); },
  };
  for (const auto& action : clearing) {
    win().showOutcome("an earlier outcome");
    action();
    EXPECT_EQ(outcome(), "");
    EXPECT_FALSE(win().outcome_line->shown());
  }

  // Search COM closes an open port and says so.
  command(Kelvaro::ID_CONNECT);
  command(Kelvaro::ID_COM_SEARCH);
  EXPECT_EQ(outcome(), disconnected);
}

// Another port, another application or another board is another dongle: its version and the
// meters it heard no longer stand on screen. The same port again keeps them.
TEST_F(OutcomeTest, AnotherPortApplicationOrBoardClearsThePreviousDonglesReadings) {
  addPty(3);
  addPty(4);
  command(Kelvaro::ID_COM_SEARCH);
  selectCom("COM  3");
  command(Kelvaro::ID_CONNECT);
  showReadings();
  command(Kelvaro::ID_CONNECT);
  EXPECT_TRUE(readingsShown()) << "the same port: the same dongle";
  selectCom("COM  4");
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(win().com_connected, 1);
  EXPECT_FALSE(readingsShown()) << "another port";

  showReadings();
  command(Kelvaro::ID_SEL_WIRED);
  EXPECT_FALSE(readingsShown()) << "the application chosen again";

  Kelvaro& w = win();
  w.wired_mode = 0;  // the WIRELESS application without a stick: what is sent is only echoed
  w.handleScan(kBoardA, 8);
  w.handleScan(kBoardB, 8);
  w.board_list->setCurrentItem(0);
  command(Kelvaro::ID_SELECT);
  showReadings();
  command(Kelvaro::ID_SELECT);
  EXPECT_TRUE(readingsShown()) << "the same board";
  w.board_list->setCurrentItem(1);
  command(Kelvaro::ID_SELECT);
  EXPECT_FALSE(readingsShown()) << "another board";
}

}  // namespace
