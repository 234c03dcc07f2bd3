// The "Tx cmds" tab (service mode): single commands to a meter's option board and the
// production commands for serial numbers and the carrier.
#include "app/Kelvaro.h"

namespace {

// Style shared by both group boxes: title at the left, ridged frame, full width.
constexpr FXuint kGroup = GROUPBOX_TITLE_LEFT | FRAME_RIDGE | LAYOUT_FILL_X;

// Builds a sunken list box with the items in the given order, showing `visible` rows when it drops
// down; it has no target, so choosing an item sends no message, and the choice is reached only
// through the returned pointer.
FXListBox* make_list(FXComposite* parent, std::initializer_list<const char*> items, int visible) {
  auto* list = new FXListBox(parent, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X);
  for (const char* item : items) list->appendItem(item);
  list->setNumVisible(visible);
  return list;
}

// Fills one matrix cell with an empty label, so that the widgets after it land in the intended
// columns.
void empty_cell(FXComposite* parent) { new FXLabel(parent, FXString::null); }

}  // namespace

// Lays out two group boxes on the page and keeps the editable widgets in members; each button
// sends its own ID_ selector to this window, and the letter after & in its caption is its keyboard
// mnemonic.
void Kelvaro::buildTxCmdsTab(FXComposite* page) {
  auto* extra = new FXGroupBox(page, "Extra buttons", kGroup);
  auto* address_row = new FXHorizontalFrame(extra, LAYOUT_FILL_X);
  new FXLabel(address_row, "Address ");
  tx_address_field = new FXTextField(address_row, 3, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  tx_address_field->setText("1");

  auto* buttons = new FXHorizontalFrame(extra, LAYOUT_FILL_X);
  new FXButton(buttons, "SND_N&KE", nullptr, this, ID_TX_SND_NKE);
  new FXButton(buttons, "&Reset App", nullptr, this, ID_TX_RESET_APP);
  new FXButton(buttons, "Data re&q", nullptr, this, ID_TX_DATA_REQ);
  new FXButton(buttons, "&Alarm req", nullptr, this, ID_TX_ALARM_REQ);
  new FXButton(buttons, "Time/Date S&et", nullptr, this, ID_TX_WATCH_SET);

  // Four columns filled row by row: a label, one or two inputs and a button; empty_cell stands in
  // for a missing input, so each row ends on its button.
  auto* grid = new FXMatrix(extra, 4, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXLabel(grid, "Alarm Reset");
  // Each item begins with a code and a colon; the alarm list's 4: item has no name, and F: stands
  // for all alarms.
  alarm_action_list = make_list(grid, {"4:AND alarm", "7:RST alarm"}, 2);
  alarm_list = make_list(grid,
                         {"0:Sys error", "1:Batt low", "2:Temp low", "3:Temp max", "4:", "5:ValveLeak",
                          "6:High Flow", "7:Motor err", "F:All"},
                         9);
  new FXButton(grid, "A&larm Rst", nullptr, this, ID_TX_ALARM_RST);

  new FXLabel(grid, "Valve control");
  valve_list = make_list(grid, {"0:CloseValve", "1:Open Valve", "2:Wait f key", "3:Force open"}, 4);
  empty_cell(grid);
  new FXButton(grid, "Valve &Ctrl", nullptr, this, ID_VALVE_CTRL);

  new FXLabel(grid, "Set new Address");
  new_address_field = new FXTextField(grid, 5, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  new_address_field->setText("0");
  empty_cell(grid);
  new FXButton(grid, "Set Ne&wAddr", nullptr, this, ID_NEW_ADDR);

  new FXLabel(grid, "Select device (ex:123456782ed20103)");
  device_field = new FXTextField(grid, 16, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  empty_cell(grid);
  new FXButton(grid, "Sel dev&ice", nullptr, this, ID_DEVICE);

  new FXLabel(grid, "Add/Set days left before battery change");
  batt_action_list = make_list(grid, {"0:Write", "1:Add"}, 2);
  batt_days_field = new FXTextField(grid, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  new FXButton(grid, "Set &BattDays", nullptr, this, ID_BATT_DAYS);

  new FXLabel(grid, "Select values for readout");
  read_out_list = make_list(grid,
                            {"0:Vol Corr", "1:VolErrState", "2:Vol Stored", "3:Unc volume", "4:UncVolSto",
                             "5:Energy kWh", "6:Valve pos", "7:M Cfg mask", "8:Prod no", "9:Days batt",
                             "a:Date form 1"},
                            11);
  empty_cell(grid);
  new FXButton(grid, "Read &Out", nullptr, this, ID_READ_OUT);

  // A header row over the two time fields below: its empty first and last cells keep the two
  // labels in the second and third columns.
  empty_cell(grid);
  new FXLabel(grid, "Actuel time");
  new FXLabel(grid, "New time");
  empty_cell(grid);

  new FXLabel(grid, "Set Date/Time.  Ex:30/06-09 14:30");
  actual_time_field = new FXTextField(grid, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  new_time_field = new FXTextField(grid, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  new FXButton(grid, "&Set Date/Time", nullptr, this, ID_TX_NEW_WATCH_SET);

  auto* production = new FXGroupBox(page, "Pellorin proprietary test commands in UNINSTALLED mode", kGroup);
  // Six columns: each row holds up to two buttons, then a hardware-number field and a
  // serial-number field, each after its label.
  auto* numbers = new FXMatrix(production, 6, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
  new FXButton(numbers, "SaveRadioVer Radio", nullptr, this, ID_SET_RADIO_SERIAL_NO);
  new FXButton(numbers, "SaveRadioVer Serial", nullptr, this, ID_SET_RADIO_SERNO_DIRECT);
  new FXLabel(numbers, "Key in Hardware no:");
  radio_hw_no_field = new FXTextField(numbers, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  new FXLabel(numbers, "Key in Serial no:");
  radio_serial_no_field = new FXTextField(numbers, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);

  new FXButton(numbers, "GetRadioVer Radio", nullptr, this, ID_GET_RADIO_SERIAL_NO);
  new FXButton(numbers, "GetRadioVer Serial", nullptr, this, ID_GET_RADIO_SERNO_DIRECT);
  // Four empty cells complete the row of two Get buttons, so the dongle row starts in the first
  // column.
  for (int i = 0; i < 4; ++i) empty_cell(numbers);

  new FXButton(numbers, "SaveDongleVer", nullptr, this, ID_SET_DONGLE_SERIAL_NO);
  // Stands in for a second button, so the dongle's labels and fields line up under the radio's.
  empty_cell(numbers);
  new FXLabel(numbers, "Key in Hardware no:");
  dongle_hw_no_field = new FXTextField(numbers, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  new FXLabel(numbers, "Key in Serial no:");
  dongle_serial_no_field = new FXTextField(numbers, 10, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);

  // The last row holds only these two cells.
  new FXButton(numbers, "Set Carrier", nullptr, this, ID_SET_CARRIER);
  new FXButton(numbers, "Clr Carrier", nullptr, this, ID_CLR_CARRIER);
}
