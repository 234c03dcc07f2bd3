// The "Auto test" tab (service mode): rounds, the three test choices and the statistics.
#include "app/Kelvaro.h"

namespace {

// Fields get no target, so typing in them sends no message; their text is read only when a handler
// needs it.
FXTextField* make_field(FXComposite* parent, int columns) {
  return new FXTextField(parent, columns, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
}

}  // namespace

void Kelvaro::buildAutoTestTab(FXComposite* page) {
  auto* settings = new FXGroupBox(page, "Auto Test settings", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  // Matrices fill row by row with as many children per row as columns: here label, rounds, label,
  // finished.
  auto* rounds = new FXMatrix(settings, 4, MATRIX_BY_COLUMNS);
  new FXLabel(rounds, "Set no of test rounds:");
  atst_rounds_field = make_field(rounds, 6);
  // One round unless the user changes it.
  atst_rounds_field->setText("1");
  new FXLabel(rounds, "   Finished:");
  atst_finished_field = make_field(rounds, 6);

  auto* tests = new FXMatrix(settings, 3, MATRIX_BY_COLUMNS);
  // Each box sends its own ID to this window, where the handlers below pass the choice to the
  // machine.
  check_box_valve = new FXCheckButton(tests, "Va&lve test", this, ID_CHK_VALVE);
  new FXLabel(tests, "     Errors valve test:");
  atst_valve_errors_field = make_field(tests, 10);
  check_box_time = new FXCheckButton(tests, "Date/T&ime", this, ID_CHK_TIME);
  new FXLabel(tests, "     Errors DateTime test:");
  atst_time_errors_field = make_field(tests, 10);

  // Three columns: the check box and two empty labels fill the first row, and the percent heading
  // ends the second. Each later row holds a label, a count and a percentage.
  auto* requd2 = new FXMatrix(settings, 3, MATRIX_BY_COLUMNS);
  check_box_requd2 = new FXCheckButton(requd2, "RE&Q_UD2 test", this, ID_CHK_REQUD2);
  new FXLabel(requd2, FXString::null);
  new FXLabel(requd2, FXString::null);
  new FXLabel(requd2, "REQ_UD2 Packets requested:");
  requd2_requested_field = make_field(requd2, 10);
  new FXLabel(requd2, "  Percent:");
  new FXLabel(requd2, "REQ_UD2 Packets received:");
  requd2_received_field = make_field(requd2, 10);
  requd2_received_percent_field = make_field(requd2, 10);
  new FXLabel(requd2, "REQ_UD2 Packets missed:");
  requd2_missed_field = make_field(requd2, 10);
  requd2_missed_percent_field = make_field(requd2, 10);

  auto* run = new FXGroupBox(page, "Do Auto Test", GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X);
  auto* buttons = new FXHorizontalFrame(run);
  new FXButton(buttons, " &Auto test ", nullptr, this, ID_AUTO_TEST);
  new FXButton(buttons, " St&op test ", nullptr, this, ID_AUTO_STOP);
  // Holds the state line that showAutoTestState rewrites.
  atst_state_label = new FXLabel(run, "Stopped", nullptr, LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_FILL_X);
}

long Kelvaro::onCmdChkBoxValve(FXObject*, FXSelector, void*) {
  // Guards against a click before the tab is built; the handler then reports the missing box
  // instead of touching it.
  if (!check_box_valve) {
    showError(app_title, "check_box_valve == NULL");
    return 1;
  }
  auto_test.chooseValve(check_box_valve->getCheck() == TRUE);
  return 1;
}

long Kelvaro::onCmdChkBoxTime(FXObject*, FXSelector, void*) {
  if (!check_box_time) {
    showError(app_title, "check_box_time == NULL");
    return 1;
  }
  auto_test.chooseDateTime(check_box_time->getCheck() == TRUE);
  return 1;
}

// The REQ_UD2 test never runs together with the other two.
long Kelvaro::onCmdChkBoxREQUD2(FXObject*, FXSelector, void*) {
  if (!check_box_requd2) {
    showError(app_title, "check_box_requd2 == NULL");
    return 1;
  }
  bool on = check_box_requd2->getCheck() == TRUE;
  // Checking REQ_UD2 clears and disables both other boxes; clearing it enables them again but
  // leaves them unchecked.
  for (FXCheckButton* other : {check_box_valve, check_box_time}) {
    if (!other) continue;
    if (on) {
      other->setCheck(FALSE);
      other->disable();
    } else {
      other->enable();
    }
  }
  auto_test.chooseRequd2(on);
  return 1;
}
