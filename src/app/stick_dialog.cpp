// The dialog form of the stick's error messages, and the way back to WIRED when the stick
// cannot be used.
#include "app/stick_dialog.h"

#include "app/Kelvaro.h"
#include "app/status_lines.h"
#include "platform/settings.h"
#include "platform/stick_connection.h"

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
