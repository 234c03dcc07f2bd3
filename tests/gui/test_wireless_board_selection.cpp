// Finding, selecting and clearing boards, and the check in front of every board command,
// with scan replies handed to the window as the reply dispatch hands them over.
#include <cstring>

#include "gui_harness.h"
#include "mbus/mbus_frame.h"
#include "wireless_test_support.h"

namespace {

const uint8_t kBoardA[8] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x01, 0x07};  // 1234-12345678-01-07
const uint8_t kBoardB[8] = {0xD2, 0x2E, 0xD0, 0x62, 0xD0, 0x94, 0x07, 0x03};  // 2ed2-94d062d0-07-03
const uint8_t kBoardC[8] = {0x01, 0x80, 0x0A, 0x0B, 0x0C, 0x0D, 0x1E, 0x37};  // 8001-0d0c0b0a-1e-37

class BoardSelectionTest : public GuiTest {
 protected:
  // Sets open_line in the constructor, before any test body runs.
  BoardSelectionTest() { open_line = true; }
  // The WIRELESS application without a stick: what is sent is only echoed.
  Kelvaro& wireless() {
    Kelvaro& w = window();
    // wired_mode 0 puts the window on the WIRELESS path, which every board command below depends
    // on.
    w.wired_mode = 0;
    return w;
  }
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }
  std::string selectedField() { return window().selected_board_field->getText().text(); }
};

TEST_F(BoardSelectionTest, BoardsAreListedInFirstAnswerOrderAndOnlyOnce) {
  Kelvaro& w = wireless();
  // Five replies hold three distinct boards; they are listed B, A, C in order of first reply, and
  // the repeats of B and A add nothing.
  for (const uint8_t* board : {kBoardB, kBoardA, kBoardB, kBoardC, kBoardA}) w.handleScan(board, 8);
  EXPECT_EQ(board_entries(w), (std::vector<std::string>{"2ed2-94d062d0-07-03", "1234-12345678-01-07", "8001-0d0c0b0a-1e-37"}));

  // A new search adds to the list instead of starting it afresh.
  command(Kelvaro::ID_FIND);
  // A board already listed stays single after a new Find, so the count remains 3.
  w.handleScan(kBoardA, 8);
  EXPECT_EQ(board_entries(w).size(), 3u);
}

TEST_F(BoardSelectionTest, ScanReplyTooShortForAnAddressAddsNothing) {
  Kelvaro& w = wireless();
  // Seven bytes are one short of the eight an address needs, so the reply is dropped.
  w.handleScan(kBoardA, 7);
  EXPECT_TRUE(board_entries(w).empty());
}

TEST_F(BoardSelectionTest, FindSendsTheScanAndWaitsForAnyNumberOfReplies) {
  Kelvaro& w = wireless();
  command(Kelvaro::ID_FIND);
  EXPECT_NE(traceText().find("Search for Dongles\n"), std::string::npos);
  EXPECT_EQ(tx_rows(traceText()), (std::vector<std::string>{"68 09 09 68 53 FB 7A 00 00 00 00 0F 80 57 16"}));
  // The status text is compared exactly as the window writes it.
  EXPECT_EQ(commText(), "  ...Searcing");
  // The value is pinned so that a change in the awaited reply is noticed; Select expects a
  // different value.
  EXPECT_EQ(w.pending_reply, 16);
}

TEST_F(BoardSelectionTest, SelectSendsTheCurrentEntryInWireOrder) {
  Kelvaro& w = wireless();
  w.handleScan(kBoardB, 8);
  w.handleScan(kBoardA, 8);
  // Index 1 is board A, because B answered first.
  w.board_list->setCurrentItem(1);
  command(Kelvaro::ID_SELECT);
  EXPECT_EQ(selectedField(), "1234-12345678-01-07");
  // The frame carries the eight address bytes in the order the scan reply delivered them
  // (kBoardA's bytes), not in the order the entry displays them.
  EXPECT_EQ(tx_rows(traceText()).back(), "68 11 11 68 53 FB 7A 00 00 00 00 0F 81 34 12 78 56 34 12 01 07 BA 16");
  EXPECT_EQ(w.pending_reply, 17);
  EXPECT_EQ(w.board_selected, 1);

  // A second Select tells the stick the new address.
  w.board_list->setCurrentItem(0);
  command(Kelvaro::ID_SELECT);
  EXPECT_EQ(selectedField(), "2ed2-94d062d0-07-03");
  EXPECT_EQ(tx_rows(traceText()).back(), "68 11 11 68 53 FB 7A 00 00 00 00 0F 81 D2 2E D0 62 D0 94 07 03 F8 16");
}

TEST_F(BoardSelectionTest, SelectWithAnEmptyListShowsTheNoBoardDialogAndSendsNothing) {
  Kelvaro& w = wireless();
  command(Kelvaro::ID_SELECT);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "No boards in range found");
  EXPECT_EQ(messages[0].text,
            "No board to configure found in range\n\nTry moving closer to the meter you want to configure\n"
            "and press 'find boards' in range\non the 'Main' tab and 'select board'.");
  // Besides the dialog, the empty list leaves no Tx row, no selection and no pending reply.
  EXPECT_TRUE(tx_rows(traceText()).empty());
  EXPECT_EQ(w.board_selected, 0);
  EXPECT_EQ(w.pending_reply, 0);
}

TEST_F(BoardSelectionTest, ClearEmptiesTheListButKeepsTheShownBoard) {
  Kelvaro& w = wireless();
  w.handleScan(kBoardA, 8);
  command(Kelvaro::ID_SELECT);
  command(Kelvaro::ID_CLEAR);
  EXPECT_TRUE(board_entries(w).empty());
  EXPECT_EQ(w.board_selected, 0);
  // Clear resets board_selected to 0 but leaves the last selected entry in the field.
  EXPECT_EQ(selectedField(), "1234-12345678-01-07");

  // The shown text does not count as a selection: the check fails with a single error box titled
  // with the application title.
  EXPECT_FALSE(w.chk_board_selected());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_EQ(messages[0].title, app_title);
  EXPECT_EQ(messages[0].text, "Please Select board.");
}

TEST_F(BoardSelectionTest, TheWiredApplicationNeedsNoBoardAndIgnoresFindAndSelect) {
  Kelvaro& w = window();
  // Under the WIRED application the check passes with no board selected.
  EXPECT_TRUE(w.chk_board_selected());
  w.handleScan(kBoardA, 8);
  command(Kelvaro::ID_FIND);
  command(Kelvaro::ID_SELECT);
  // A scan reply, Find and Select under WIRED send nothing, wait for nothing and show no message.
  EXPECT_TRUE(tx_rows(traceText()).empty());
  EXPECT_EQ(w.pending_reply, 0);
  EXPECT_EQ(w.board_selected, 0);
  EXPECT_TRUE(messages.empty());
}

// Every command that goes to the board asks for a selection first and sends nothing
// without one.
TEST_F(BoardSelectionTest, EveryBoardCommandAsksForASelectedBoard) {
  // Meter commands for meter 4 are reached by adding 3 to the meter 1 identifier, as in the
  // dispatch.
  const struct {
    const char* name;
    int id;
  } commands[] = {
      {"Get Statistics", Kelvaro::ID_STATS},
      {"Get EEPROM", Kelvaro::ID_EEPROM_GET},
      {"Get Dongle Settings", Kelvaro::ID_DONGLE_GET},
      {"Set Dongle Settings", Kelvaro::ID_DONGLE_SET},
      {"Remove Dongle Encryption", Kelvaro::ID_DONGLE_REMOVE_ENC},
      {"Get Meter 1", Kelvaro::ID_METER1_GET},
      {"Get Meter 4", Kelvaro::ID_METER1_GET + 3},
      {"Set Meter 1", Kelvaro::ID_METER1_SET},
      {"Set Meter 4", Kelvaro::ID_METER1_SET + 3},
      {"GetDongleVer", Kelvaro::ID_GET_DONGLE_SERIAL_NO},
  };
  Kelvaro& w = wireless();
  for (const auto& c : commands) {
    messages.clear();
    // Messages and the trace are emptied before each command, so each check counts only that
    // command's output.
    w.trace_text->setText(FXString::null);
    command(c.id);
    // Expected rather than asserted, so that a failing command does not stop the remaining ones
    // from being checked; the guard on the next line protects the index.
    EXPECT_EQ(messages.size(), 1u) << c.name;
    if (!messages.empty()) {
      EXPECT_EQ(messages[0].text, "Please Select board.") << c.name;
    }
    EXPECT_TRUE(tx_rows(traceText()).empty()) << c.name;
    EXPECT_EQ(w.pending_reply, 0) << c.name;
  }
}

// With a board selected, board commands go to the stick plain even when the Dongle tab asks
// for encryption: the stick encrypts the radio hop with its own key.
TEST_F(BoardSelectionTest, BoardCommandsGoPlainOverTheStick) {
  const struct {
    const char* name;
    int id;
    const char* frame_start;
  } commands[] = {
      {"Get Statistics", Kelvaro::ID_STATS, "10 5B FB 56 16"},
      {"Get EEPROM", Kelvaro::ID_EEPROM_GET, "68 0B 0B 68 53 FB 7A 00 00 00 00 0F 05"},
      {"Get Dongle Settings", Kelvaro::ID_DONGLE_GET, "68 09 09 68 53 FB 7A 00 00 00 00 0F 01 D8 16"},
      {"Get Meter 2", Kelvaro::ID_METER1_GET + 1, "68 0A 0A 68 53 FB 7A 00 00 00 00 0F 03 01 DB 16"},
      {"GetDongleVer", Kelvaro::ID_GET_DONGLE_SERIAL_NO, "68 09 09 68 53 FB 7A 00 00 00 00 0F 11"},
  };
  writeConfig("@qzr_40293517;\n");  // service mode: the EEPROM tab exists
  Kelvaro& w = wireless();
  ASSERT_EQ(w.service_mode, 1);
  w.handleScan(kBoardA, 8);
  command(Kelvaro::ID_SELECT);
  for (const auto& c : commands) {
    // The options field is reset before every command, because the claim is that the stick stays
    // plain whatever this field asks for.
    w.dongle_tab.options_field->setText("84");
    w.trace_text->setText(FXString::null);
    command(c.id);
    const std::vector<std::string> rows = tx_rows(traceText());
    ASSERT_EQ(rows.size(), 1u) << c.name << "\n" << traceText();
    // rfind with position 0 is a prefix test: the Tx row must begin with the expected frame start.
    EXPECT_EQ(rows[0].rfind(c.frame_start, 0), 0u) << c.name << ": " << rows[0];
    // No row of the trace may mention encryption for any command in the table.
    EXPECT_EQ(traceText().find("Encrypted:"), std::string::npos) << c.name;
  }
  EXPECT_TRUE(messages.empty());
}

// A scan reply frame as the stick sends it, through the reply dispatch.
TEST_F(BoardSelectionTest, ScanReplyFrameReachesTheBoardList) {
  Kelvaro& w = wireless();
  // The last eight bytes of this payload are kBoardA's address bytes, so the list must end up
  // holding A's entry.
  const uint8_t reply[] = {0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x0F, 0x90, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x01, 0x07};
  MBUS_create_long_frame(0xFB, 0x08, reply, sizeof reply);
  // The dispatch reports the frame as handled and hands its address to the same scan handling that
  // the direct calls above use.
  EXPECT_TRUE(w.handleReceivedMBUSmessage());
  EXPECT_EQ(board_entries(w), (std::vector<std::string>{"1234-12345678-01-07"}));
}

}  // namespace
