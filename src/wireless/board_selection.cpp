// Main tab, group "WIRELESS: Address selection": finding the boards in radio range,
// selecting one in the stick, and the check that guards every command to a board.
#include <string>

#include "app/Kelvaro.h"
#include "app/stick_dialog.h"
#include "protocol/command_codes.h"
#include "wireless/board_address.h"
#include "wireless/stick_commands.h"
#include "wireless/stick_send.h"

namespace {

// The stick sends no end of a scan: the search counts as ended once no board has answered for
// this long. A board that answers later is still listed.
constexpr FXuint kSearchQuietMs = 5000;

}  // namespace

long Kelvaro::onCmdFind(FXObject*, FXSelector, void*) {
  if (wired_mode == 1) return 1;
  writeToRS232IN("Search for Dongles\n");
  send_stick_command(*this, stick_scan_payload());
  comm_bar->getStatusLine()->setNormalText(COMM_BAR_SEARCH_TEXT);
  pending_reply = PENDING_STICK_SCAN;
  getApp()->addTimeout(this, ID_SEARCH_END_TIMER, kSearchQuietMs);
  return 1;
}

long Kelvaro::onSearchEndTimer(FXObject*, FXSelector, void*) {
  if (pending_reply != PENDING_STICK_SCAN) return 1;  // another command took over the wait
  pending_reply = 0;
  const int boards = board_list->getNumItems();
  const std::string text = boards == 0 ? "  ...Search ended: no board in range"
                                       : "  ...Search ended: " + std::to_string(boards) +
                                             (boards == 1 ? " board in the list" : " boards in the list");
  comm_bar->getStatusLine()->setNormalText(text.c_str());
  return 1;
}

void Kelvaro::handleScan(const uint8_t* data, int len) {
  if (len < kBoardAddressBytes) {
    writeReplyTooShort("Scan", len, kBoardAddressBytes);
    return;
  }
  const FXString entry = board_entry_text(data).c_str();
  if (board_list->findItem(entry) < 0) board_list->appendItem(entry);
  if (pending_reply == PENDING_STICK_SCAN) getApp()->addTimeout(this, ID_SEARCH_END_TIMER, kSearchQuietMs);
}

long Kelvaro::onCmdSelect(FXObject*, FXSelector, void*) {
  if (wired_mode == 1) return 1;
  if (board_list->getNumItems() == 0) {
    showNoBoardError();
    return 1;
  }
  const FXString entry = board_list->getItemText(board_list->getCurrentItem());
  selected_board_field->setText(entry);
  uint8_t wire[kBoardAddressBytes];
  if (!board_entry_to_wire(entry.text(), wire)) return 1;
  send_stick_command(*this, stick_select_payload(wire));
  pending_reply = PENDING_STICK_SELECT;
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

bool Kelvaro::chk_board_selected() {
  if (wired_mode == 1 || board_selected == 1) return true;
  showError(app_title, "Please Select board.");
  return false;
}
