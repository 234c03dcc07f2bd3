// Over the air against kelvaro-sim's radio stick with three boards in range, on every stick
// path of the test program: finding and selecting boards, a board command through the stick,
// the stick's key, its listening log and the switch back to the wired application.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "gui_harness.h"
#include "platform/stick_connection.h"
#include "sim_process.h"
#include "stick_paths.h"
#include "wireless_test_support.h"

namespace {

// Three boards whose identification numbers are not in the order in which they answer
// (the simulator's boards answer a scan one after the other). Board 3 encrypts its radio
// exchange with the key 00 01 .. 0F, so the stick needs that key to reach it.
constexpr const char* kBoardStates =
    "[board1]\nwired_address=01000055D22E010E\nradio_address=D22E01000055010E\n"
    "[board2]\nwired_address=02000011D22E010E\nradio_address=D22E02000011010E\n"
    "[board3]\noptions=84\nwired_address=03000033D22E010E\nradio_address=D22E03000033010E\n";
// The entries the window lists, one for each board in kBoardStates, in the order the simulator's
// boards answer a scan rather than in board number order.
const std::vector<std::string> kBoardsInAnswerOrder = {"2ed2-55000001-01-0e", "2ed2-11000002-01-0e",
                                                       "2ed2-33000003-01-0e"};
// The key that board 3 needs, given as options=84 in the state file. The settings-write test also
// uses it as the dongle key it writes.
constexpr const char* kBoard3Key = "000102030405060708090A0B0C0D0E0F";

// Parameterised by StickPath, so every test runs once for each path from stick_paths().
class WirelessBoardsTest : public GuiTest, public ::testing::WithParamInterface<StickPath> {
 protected:
  // Writes the three boards' state file into data_dir and passes it with "--boards 3" after any
  // extra arguments. What attach returns is kept in stick_ for the rest of the test. Members are
  // destroyed in reverse order of declaration, so stick_ goes before sim_.
  void startSim(std::vector<std::string> extra_args = {}) {
    const std::string state = data_dir + "/boards.state";
    std::ofstream(state) << kBoardStates;
    extra_args.insert(extra_args.end(), {"--boards", "3", "--state", state});
    sim_ = std::make_unique<SimProcess>(extra_args);
    ASSERT_TRUE(sim_->ready()) << sim_->log();
    stick_ = GetParam().attach(sim_->stickSocket());
  }

  // Runs the event loop until `done` holds or `ms` have passed; returns `done()`.

  // Switches to WIRELESS and waits for the stick's version reply.
  void goWireless() {
    // The handler must return 1. The wait then lasts until the stick's version reply has put a
    // first character into usb_version_text.
    ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1) << traceText();
    ASSERT_TRUE(pumpUntil([&] { return window().usb_version_text[0] != '\0'; })) << traceText();
  }

  void findBoards() {
    command(Kelvaro::ID_FIND);
    // Nothing is asserted here. Each test checks the list itself afterwards.
    pumpUntil([&] { return board_entries(window()).size() == 3; });
  }

  void select(int entry) {
    window().board_list->setCurrentItem(entry);
    command(Kelvaro::ID_SELECT);
    // 300 ms gives the select exchange time to reach the simulator before the test goes on.
    pump(300);
  }

  // The status line's normal text, with the two leading spaces the window writes.
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }
  std::string dongleId() { return window().dongle_tab.id_field->getText().text(); }

  std::unique_ptr<SimProcess> sim_;
  std::shared_ptr<void> stick_;
};

TEST_P(WirelessBoardsTest, ScanListsBoardsInFirstAnswerOrderAndASecondScanAddsNoDuplicates) {
  startSim();
  goWireless();
  findBoards();
  EXPECT_EQ(board_entries(window()), kBoardsInAnswerOrder);
  EXPECT_EQ(commText(), "  ...Searcing");
  // After the scan the status line still shows the search, and pending_reply still holds 16.
  EXPECT_EQ(window().pending_reply, 16);

  // The position of the first scan in the simulator log. Searching again from one past it can only
  // succeed once a second scan has reached the simulator.
  const size_t first_scan = sim_->log().find("stick: scan");
  command(Kelvaro::ID_FIND);
  ASSERT_TRUE(pumpUntil([&] { return sim_->log().find("stick: scan", first_scan + 1) != std::string::npos; }));
  pump(800);  // all three answer again
  // The same three entries in the same order: the repeated answers added no entry.
  EXPECT_EQ(board_entries(window()), kBoardsInAnswerOrder);
}

TEST_P(WirelessBoardsTest, TheSecondBoardSelectedAnswersWithItsOwnAddress) {
  startSim();
  goWireless();
  findBoards();
  select(1);
  EXPECT_EQ(window().selected_board_field->getText(), "2ed2-11000002-01-0e");
  // Entry 1 is board 2. The simulator must log that board as selected, and the read must then
  // return that board's own id.
  EXPECT_TRUE(sim_->waitForLog("board D2 2E 02 00 00 11 01 0E selected")) << sim_->log();

  command(Kelvaro::ID_DONGLE_GET);
  EXPECT_TRUE(pumpUntil([&] { return dongleId() == "11000002"; })) << dongleId() << "\n" << traceText();
  EXPECT_EQ(commText(), "  ...Done");
}

TEST_P(WirelessBoardsTest, ASettingWrittenToTheSelectedBoardReadsBack) {
  startSim();
  goWireless();
  findBoards();
  select(1);
  command(Kelvaro::ID_DONGLE_GET);
  ASSERT_TRUE(pumpUntil([&] { return dongleId() == "11000002"; })) << traceText();

  // A new id and board 3's key are written to board 2. The wait lasts until no reply is pending
  // and the status line shows Done.
  window().dongle_tab.id_field->setText("11000099");
  window().dongle_tab.key_field->setText(kBoard3Key);
  command(Kelvaro::ID_DONGLE_SET);
  ASSERT_TRUE(pumpUntil([&] { return window().pending_reply == 0 && commText() == "  ...Done"; })) << traceText();
  // Emptying the id field first means the last wait can only pass on an id put there by the new
  // read.
  window().dongle_tab.id_field->setText("");
  command(Kelvaro::ID_DONGLE_GET);
  EXPECT_TRUE(pumpUntil([&] { return dongleId() == "11000099"; })) << traceText() << sim_->log();
}

TEST_P(WirelessBoardsTest, AfterClearABoardCommandAsksForABoardAndSendsNothing) {
  startSim();
  goWireless();
  findBoards();
  select(0);
  command(Kelvaro::ID_CLEAR);
  EXPECT_TRUE(board_entries(window()).empty());
  // Snapshot of the simulator log. An equal log after the read shows that nothing reached the
  // stick.
  const std::string sim_log = sim_->log();

  command(Kelvaro::ID_DONGLE_GET);
  pump(300);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Please Select board.");
  EXPECT_EQ(sim_->log(), sim_log);  // nothing reached the stick
}

TEST_P(WirelessBoardsTest, SelectWithAnEmptyListShowsTheNoBoardDialog) {
  startSim();
  goWireless();
  command(Kelvaro::ID_SELECT);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "No boards in range found");
  // With no scan made the list is empty, so selecting only shows the dialog and board_selected
  // stays 0.
  EXPECT_EQ(window().board_selected, 0);
}

TEST_P(WirelessBoardsTest, AStickWithoutTheBoardsKeyGetsAnErrorUntilItIsGivenTheKey) {
  startSim();
  goWireless();
  findBoards();
  // Entry 2 is board 3, whose key the stick does not have yet, so the first read must end in the
  // stick's no-answer error and a timeout.
  select(2);

  command(Kelvaro::ID_DONGLE_GET);
  ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); })) << traceText();
  EXPECT_EQ(messages[0].text, "Check for correct AES key in the USB-Stick\nelse try to move closer to the dongle");
  EXPECT_NE(traceText().find("Message from USB-Stick: CMD_ERROR_NO_ANSWER:0xa1, expected WRONG AES KEY (or bad signal)\n"),
            std::string::npos);
  pump(200);
  EXPECT_EQ(commText(), "  ...timeout");
  EXPECT_EQ(dongleId(), "");

  window().dongle_tab.key_field->setText(kBoard3Key);
  // The key typed into the dongle tab is sent to the stick. The simulator's "key given" log line
  // shows that it arrived.
  command(Kelvaro::ID_SEND_AES_TO_USB);
  ASSERT_TRUE(sim_->waitForLog("stick: key given"));
  pump(300);  // the stick's acknowledgement, before the next command
  const auto key_row = tx_rows(traceText()).back();
  // The last transmitted row must not show the key's bytes in plain form.
  EXPECT_EQ(key_row.find("00 01 02 03"), std::string::npos) << key_row;  // masked outside service mode

  command(Kelvaro::ID_DONGLE_GET);
  EXPECT_TRUE(pumpUntil([&] { return dongleId() == "33000003"; })) << traceText() << sim_->log();
}

TEST_P(WirelessBoardsTest, ListeningLogWritesOverheardTelegramsUntilStopped) {
  // The simulator sends overheard telegrams every 200 ms. Each one the window logs adds a ":   ID
  // " line to the trace, and the lambda counts those lines.
  startSim({"--log-interval", "200"});
  goWireless();
  command(Kelvaro::ID_LOG_START);
  EXPECT_EQ(window().log_mode, 1);
  auto log_lines = [&] {
    int n = 0;
    for (size_t at = traceText().find(":   ID "); at != std::string::npos; at = traceText().find(":   ID ", at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(pumpUntil([&] { return log_lines() >= 2; })) << traceText();
  EXPECT_NE(traceText().find(", RSSI:"), std::string::npos) << traceText();

  command(Kelvaro::ID_LOG_STOP);
  EXPECT_EQ(window().log_mode, 0);
  // Stopping is first confirmed in the simulator log. Then 300 ms lets any telegram already sent
  // arrive. After that the count must stay the same over a further 800 ms.
  ASSERT_TRUE(sim_->waitForLog("listening log off"));
  pump(300);  // a telegram already on its way may still come
  const int after_stop = log_lines();
  pump(800);
  EXPECT_EQ(log_lines(), after_stop);
}

TEST_P(WirelessBoardsTest, AStickOfVersionOnePointTwoRefusesBothLogCommands) {
  // A stick reporting version 1.2.
  startSim({"--stick-version", "1.2"});
  goWireless();
  EXPECT_STREQ(window().usb_version_text, "USB-Stick Ver 1.2\n");
  command(Kelvaro::ID_LOG_START);
  command(Kelvaro::ID_LOG_STOP);
  pump(300);
  const std::string trace = traceText();
  const std::string upgrade = "USB stick must be upgraded to v 1.3 or higher\n";
  const size_t first = trace.find(upgrade);
  ASSERT_NE(first, std::string::npos);
  // The upgrade message appears at least twice, once for start and once for stop. log_mode stays
  // 0, and the simulator log shows no listening-log command arrived.
  EXPECT_NE(trace.find(upgrade, first + 1), std::string::npos);
  EXPECT_EQ(window().log_mode, 0);
  EXPECT_EQ(sim_->log().find("listening log"), std::string::npos);
}

TEST_P(WirelessBoardsTest, SwitchingToWiredDeselectsTheBoardAndClosesTheStick) {
  startSim();
  goWireless();
  findBoards();
  select(0);
  command(Kelvaro::ID_SEL_WIRED);
  EXPECT_TRUE(sim_->waitForLog("stick: board deselected")) << sim_->log();
  // The last frame sent is the one the simulator logs as the board deselect. After it, the dongle
  // status, the list, the selection and the selected-board field are all cleared.
  EXPECT_EQ(tx_rows(traceText()).back(), "68 11 11 68 53 FB 7A 00 00 00 00 0F 81 00 00 00 00 00 00 00 00 58 16");
  EXPECT_EQ(dongleStatus, 0);
  EXPECT_TRUE(board_entries(window()).empty());
  EXPECT_EQ(window().board_selected, 0);
  EXPECT_EQ(window().selected_board_field->getText(), "");
}

// Each instance is named after its stick path's name.
INSTANTIATE_TEST_SUITE_P(Sticks, WirelessBoardsTest, ::testing::ValuesIn(stick_paths()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
