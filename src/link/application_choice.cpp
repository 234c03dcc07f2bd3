// The choice between the WIRED and the WIRELESS application: switching, opening and closing
// the USB radio stick, its version query and the two dialogs of a failed switch.
#include <cstdio>

#include "app/Kelvaro.h"
#include "app/settings.h"
#include "link/link_status.h"
#include "link/poll_rules.h"
#include "link/stick_connection.h"
#include "app/stick_dialog.h"
#include "protocol/command_codes.h"
#include "protocol/command_payload.h"
#include "wireless/stick_commands.h"
#include "wireless/stick_send.h"

namespace {

void enable_service_tabs(Kelvaro& w, bool enabled) {
  for (FXTabItem* tab : {w.tx_cmds_tab, w.auto_test_tab})
    if (tab) enabled ? tab->enable() : tab->disable();
}

}  // namespace

void show_stick_dialog(Kelvaro& w, const FXString& title, const FXString& headline, const FXString& explanation) {
  if (w.message_boxes.answer) {
    w.message_boxes.answer(MessageKind::Error, title, headline + "\n" + explanation);
    return;
  }
  FXDialogBox dialog(&w, title, DECOR_TITLE | DECOR_BORDER);
  auto* contents = new FXHorizontalFrame(&dialog, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  new FXLabel(contents, FXString::null, w.getIcon(), ICON_BEFORE_TEXT | LAYOUT_CENTER_Y);
  auto* right = new FXVerticalFrame(contents, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  new FXLabel(right, headline, nullptr, JUSTIFY_LEFT);
  new FXHorizontalSeparator(right, SEPARATOR_GROOVE | LAYOUT_FILL_X);
  new FXLabel(right, explanation, nullptr, JUSTIFY_LEFT);
  auto* ok = new FXButton(right, "&OK", nullptr, &dialog, FXDialogBox::ID_ACCEPT,
                          BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
  ok->setFocus();
  dialog.execute(PLACEMENT_OWNER);
}

void leave_wireless_for_stick_problem(Kelvaro& w) {
  const StickProblem problem = stick_report.problem;
  const StickProblemText text = stick_problem_text(problem, stick_report.serial, settings::stick_serial_prefix());
  if (problem == StickProblem::NotFound) {
    show_main_status(w, "USB stick not found.");
    w.writeToRS232IN("USB stick NOT Found\n");
    w.showNotFoundError();
  } else if (problem == StickProblem::Failed) {
    show_main_status(w, "USB stick did not open.");
    w.writeToRS232IN("USB stick did not open\n");
    w.showNotOpenError();
  } else {
    show_main_status(w, text.headline.c_str());
    w.writeToRS232IN((text.headline + "\n").c_str());
    show_stick_dialog(w, "Unable to use config USB stick", text.headline.c_str(), ("\n" + text.remedy).c_str());
  }
  w.onCmdSelWired(nullptr, 0, nullptr);
  // The cause stays in view where the switch to WIRED would say only "Serial not connected."
  if (problem != StickProblem::NotFound && problem != StickProblem::Failed) show_main_status(w, text.headline.c_str());
}

long Kelvaro::onCmdSelWired(FXObject*, FXSelector, void*) {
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
  const uint8_t no_board[kBoardAddressBytes] = {0};
  send_stick_command(*this, stick_select_payload(no_board));
  close_Dongle();
  show_comm(*this, "Ready");
  wait_countdown = kWiredWaitTicks;
  awaited_settings.forgetAll();
  return 1;
}

long Kelvaro::onCmdSelWireless(FXObject*, FXSelector, void*) {
  // Pressed again while the stick is open: stay as we are rather than open it twice.
  if (wired_mode == 0 && dongleStatus == DONGLE_OPEN) return 1;
  wired_radio->setCheck(FALSE);
  wireless_radio->setCheck(TRUE);
  wired_mode = 0;
  wireless_group->enable();
  board_list->enable();
  selected_board_field->enable();
  onCmdDisconnect(nullptr, 0, nullptr);
  wired_group->disable();
  com_list->disable();
  show_comm(*this, "Ready");
  enable_service_tabs(*this, false);

  if (!find_Dongle() || !open_Dongle()) {
    leave_wireless_for_stick_problem(*this);
    return 0;
  }
  if (stick_report.sticks_found > 1)
    writeToRS232IN(FXStringFormat("%d Config USB sticks found, using %s: unplug the others to use another one\n",
                                  stick_report.sticks_found, dongleSerialString)
                       .text());
  show_main_status(*this, "USB stick is open.");
  writeToRS232IN("USB stick is open, OK\n");
  wait_countdown = kStickWaitTicks;
  awaited_settings.forgetAll();
  getUSBVersion();
  return 1;
}

void Kelvaro::getUSBVersion() {
  writeToRS232IN("Get USB Version\n");
  send_stick_command(*this, build_command_payload(CMD_STICK_GET_VERSION, nullptr, 0, ENCRYPT_NONE));
  pending_reply = PENDING_STICK_VERSION;
}

void Kelvaro::handleUSBVersion(const uint8_t* data, int len) {
  // "USB-Stick Ver " + text + "\n" must fit the 32 characters: a longer text is cut.
  constexpr int kMaxVersionText = sizeof usb_version_text - sizeof "USB-Stick Ver " - 1;
  int text_length = 0;
  while (text_length < len && text_length < kMaxVersionText && data[text_length] != 0) ++text_length;
  std::snprintf(usb_version_text, sizeof usb_version_text, "USB-Stick Ver %.*s\n", text_length,
                reinterpret_cast<const char*>(data));
  writeToRS232IN(usb_version_text);
}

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
