// Main tab, group "WIRELESS: Address selection": finding the boards in radio range,
// selecting one in the stick, and the check that guards every command to a board.
#include <string>

#include "app/Kelvaro.h"
#include "app/stick_dialog.h"
#include "codec/command_codes.h"
#include "codec/board_address.h"
#include "codec/stick_commands.h"
#include "app/stick_send.h"

long Kelvaro::onCmdFind(FXObject*, FXSelector, void*) {
  if (wired_mode == 1) return 1;
  writeToRS232IN("Search for Dongles\n");
  send_stick_command(*this, stick_scan_payload());
  comm_bar->getStatusLine()->setNormalText(COMM_BAR_SEARCH_TEXT);
  awaitReply(PENDING_STICK_SCAN);
  return 1;
}

long Kelvaro::onSearchEndTimer(FXObject*, FXSelector, void*) {
  applyWaitActions(link_session.searchQuiet(board_list->getNumItems()));
  return 1;
}

void Kelvaro::handleScan(const uint8_t* data, int len) {
  if (len < kBoardAddressBytes) {
    writeReplyTooShort("Scan", len, kBoardAddressBytes);
    return;
  }
  const FXString entry = board_entry_text(data).c_str();
  if (board_list->findItem(entry) < 0) board_list->appendItem(entry);
  applyWaitActions(link_session.boardFound());
}

long Kelvaro::onCmdSelect(FXObject*, FXSelector, void*) {
  if (wired_mode == 1) return 1;
  if (board_list->getNumItems() == 0) {
    showNoBoardError();
    return 1;
  }
  const FXString entry = board_list->getItemText(board_list->getCurrentItem());
  if (entry != selected_board_field->getText()) forgetDongleReadings();
  selected_board_field->setText(entry);
  uint8_t wire[kBoardAddressBytes];
  if (!board_entry_to_wire(entry.text(), wire)) return 1;
  send_stick_command(*this, stick_select_payload(wire));
  awaitReply(PENDING_STICK_SELECT);
  board_selected = 1;
  return 1;
}

long Kelvaro::onCmdClear(FXObject*, FXSelector, void*) {
  board_list->clearItems();
  board_selected = 0;
  return 1;
}

void Kelvaro::showNoBoardError() {
  show_stick_dialog(*this, "No boards in range found", "No board to configure found in range",
                    "\nTry moving closer to the meter you want to configure\nand press 'find boards' in range\non the "
                    "'Main' tab and 'select board'.");
}

// Every command starts here: the outcome of the one before no longer applies.
bool Kelvaro::chk_link_open() {
  clearOutcome();
  if (wired_mode != 1 || com_connected == 1) return true;
  showError(app_title, "Serial NOT connected.\nChoose the COM port on the Main tab and press Connect.");
  return false;
}

// In the WIRED application the dongle on the open COM port is the board.
bool Kelvaro::chk_board_selected() {
  if (!chk_link_open()) return false;
  if (wired_mode == 1 || board_selected == 1) return true;
  showError(app_title, "Please Select board.");
  return false;
}
