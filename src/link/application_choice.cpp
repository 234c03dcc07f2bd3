// The choice between the WIRED and the WIRELESS application: switching, opening and closing
// the USB radio stick, its version query and the two dialogs of a failed switch.
#include <cstdio>

#include "app/Kelvaro.h"
#include "platform/settings.h"
#include "app/status_lines.h"
#include "codec/poll_rules.h"
#include "platform/stick_connection.h"
#include "app/stick_dialog.h"
#include "link/stick_loss.h"
#include "codec/command_codes.h"
#include "codec/command_payload.h"
#include "codec/stick_commands.h"
#include "app/stick_send.h"

namespace {

// Enables or disables both service tabs together; a tab that was never built (null) is skipped.
void enable_service_tabs(Kelvaro& w, bool enabled) {
  for (FXTabItem* tab : {w.tx_cmds_tab, w.auto_test_tab})
    if (tab) enabled ? tab->enable() : tab->disable();
}

}  // namespace

// Switches to the wired link. It clears the last outcome and the stick readings, locks the
// wireless controls and empties the board list, then enables the COM controls and the service
// tabs.
long Kelvaro::onCmdSelWired(FXObject*, FXSelector, void*) {
  clearOutcome();
  forgetDongleReadings();
  wired_radio->setCheck(TRUE);
  wireless_radio->setCheck(FALSE);
  wireless_group->disable();
  board_list->disable();
  selected_board_field->disable();
  selected_board_field->setText(FXString::null);
  board_list->clearItems();
  board_selected = 0;
  enable_service_tabs(*this, true);
  wired_mode = 1;
  wired_group->enable();
  com_list->enable();
  show_main_status(*this, "Serial not connected.");
  // The stick is told to select no board (every address byte zero) before close_Dongle, while it
  // may still be open; COMwrite sends only on the link that is open, so with no stick open nothing
  // goes out.
  const uint8_t no_board[kBoardAddressBytes] = {0};
  send_stick_command(*this, stick_select_payload(no_board));
  close_Dongle();
  show_comm(*this, "Ready");
  // Tells the link session which link replies are now awaited on.
  link_session.linkChosen(WaitLink::Wired);
  return 1;
}

long Kelvaro::onCmdSelWireless(FXObject*, FXSelector, void*) {
  // Pressed again while the stick is open: stay as we are rather than open it twice.
  if (wired_mode == 0 && dongleStatus == DONGLE_OPEN) return 1;
  clearOutcome();
  forgetDongleReadings();
  wired_radio->setCheck(FALSE);
  wireless_radio->setCheck(TRUE);
  wired_mode = 0;
  wireless_group->enable();
  board_list->enable();
  selected_board_field->enable();
  // Any COM port is disconnected before the stick is opened, so that at most one of the two links
  // is open, as COMwrite relies on.
  onCmdDisconnect(nullptr, 0, nullptr);
  wired_group->disable();
  com_list->disable();
  show_comm(*this, "Ready");
  enable_service_tabs(*this, false);

  // open_Dongle is tried only when find_Dongle found a stick. On either failure the window leaves
  // wireless mode and the handler returns 0.
  if (!find_Dongle() || !open_Dongle()) {
    leave_wireless_for_stick_problem(*this);
    return 0;
  }
  // With several sticks attached, the one named by dongleSerialString is used and the trace says
  // so.
  if (stick_report.sticks_found > 1)
    writeToRS232IN(FXStringFormat("%d Config USB sticks found, using %s: unplug the others to use another one\n",
                                  stick_report.sticks_found, dongleSerialString)
                       .text());
  show_main_status(*this, "USB stick is open.");
  writeToRS232IN("USB stick is open, OK\n");
  link_session.linkChosen(WaitLink::Stick);
  // The version query goes out only after the session knows the stick is the link, so its reply is
  // awaited there.
  getUSBVersion();
  return 1;
}

// Sends an unencrypted version command and records PENDING_STICK_VERSION as the reply now awaited.
void Kelvaro::getUSBVersion() {
  writeToRS232IN("Get USB Version\n");
  send_stick_command(*this, build_command_payload(CMD_STICK_GET_VERSION, nullptr, 0, ENCRYPT_NONE));
  awaitReply(PENDING_STICK_VERSION);
}

void Kelvaro::handleUSBVersion(const uint8_t* data, int len) {
  // "USB-Stick Ver " + text + "\n" must fit the 32 characters: a longer text is cut.
  constexpr int kMaxVersionText = sizeof usb_version_text - sizeof "USB-Stick Ver " - 1;
  int text_length = 0;
  while (text_length < len && text_length < kMaxVersionText && data[text_length] != 0) ++text_length;
  // %.*s prints exactly text_length characters, so data needs no terminator.
  std::snprintf(usb_version_text, sizeof usb_version_text, "USB-Stick Ver %.*s\n", text_length,
                reinterpret_cast<const char*>(data));
  writeToRS232IN(usb_version_text);
}

// Tells the user a stick is needed and gives the vendor URL taken from settings.
void Kelvaro::showNotFoundError() {
  show_stick_dialog(*this, "Config USB stick not found", "Config USB stick not found!",
                    FXStringFormat("\nA Config USB stick is needed to operate.\n\nVisit %s\n\nFor more information "
                                   "about obtaining a Config USB stick.",
                                   settings::vendor_url().c_str()));
}

void Kelvaro::showNotOpenError() {
  show_stick_dialog(*this, "Unable to open config USB stick", "No communication with the config USB stick",
                    "\nTry unplugging and replugging the config USB stick and rerun this program.");
}
