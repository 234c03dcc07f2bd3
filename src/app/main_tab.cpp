// The "Main" tab: application choice, login, the wired and wireless link controls and
// the realtime data group. The behaviour behind each control lives with its subsystem.
#include "app/Kelvaro.h"
#include "app/enter_field.h"

namespace {

constexpr FXint kFieldColumns = 16;
constexpr FXint kBoardListRows = 5;
constexpr FXint kBoardEntryColumns = 20;  // a whole entry: "1234-12345678-01-07"

FXHorizontalFrame* group_row(FXComposite* parent, const FXString& title, FXGroupBox** group) {
  *group = new FXGroupBox(parent, title, GROUPBOX_TITLE_LEFT | FRAME_GROOVE | LAYOUT_FILL_X);
  return new FXHorizontalFrame(*group, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

void Kelvaro::buildMainTab(FXComposite* page) {
  auto* top_row = new FXMatrix(page, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);

  auto* choice = new FXGroupBox(top_row, "Choose application", GROUPBOX_TITLE_LEFT | FRAME_GROOVE);
  wired_radio = new FXRadioButton(choice, " Run the &WIRED Application", this, ID_SEL_WIRED);
  wireless_radio = new FXRadioButton(choice, " Run the W&IRELESS Application", this, ID_SEL_WIRELESS);
  wired_radio->setCheck(TRUE);

  // The spacer takes the room left between the two groups, so the row fits the window.
  new FXGroupBox(top_row, FXString::null, FRAME_NONE | LAYOUT_FILL_COLUMN | LAYOUT_FILL_X);

  auto* login = new FXGroupBox(top_row, "Login", GROUPBOX_TITLE_LEFT | FRAME_GROOVE);
  // Filled column by column, so that Tab goes from the user name to the password and then to
  // the buttons, while the grid looks as a four-column grid of two rows.
  auto* login_grid = new FXMatrix(login, 2, MATRIX_BY_ROWS);
  new FXLabel(login_grid, "User Name: ");
  new FXLabel(login_grid, "Password: ");
  user_name_field = new FXTextField(login_grid, kFieldColumns);
  // The password is typed hidden; the field has no target and sends nothing, but Enter in it
  // presses Login.
  auto* password = new EnterField(login_grid, kFieldColumns, ID_PASSWORD, TEXTFIELD_NORMAL | TEXTFIELD_PASSWD);
  password_field = password;
  new FXButton(login_grid, "&Store Data", nullptr, this, ID_NEW_DATA_LOGIN, BUTTON_NORMAL);
  password->pressOnEnter(new FXButton(login_grid, "&Login", nullptr, this, ID_SEL_LOGIN, BUTTON_NORMAL));
  new FXLabel(login_grid, FXString::null);
  new FXButton(login_grid, "&Remove", nullptr, this, ID_REMOVE_LOGIN, BUTTON_NORMAL);

  auto* wired_row = group_row(page, "WIRED: Communication settings", &wired_group);
  new FXLabel(wired_row, "Com port: ", nullptr, LAYOUT_CENTER_Y);
  // The entries name the device and what it is: the list takes the row's free width.
  com_list = new FXListBox(wired_row, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_CENTER_Y | LAYOUT_FILL_X);
  new FXButton(wired_row, "&Connect", nullptr, this, ID_CONNECT, BUTTON_NORMAL);
  new FXButton(wired_row, "Disconn&ect", nullptr, this, ID_DISCONNECT, BUTTON_NORMAL);
  new FXButton(wired_row, "Search C&OM", nullptr, this, ID_COM_SEARCH, BUTTON_NORMAL);

  auto* wireless_row = group_row(page, "WIRELESS: Address selection", &wireless_group);
  new FXLabel(wireless_row, "Board to configure: ", nullptr, LAYOUT_CENTER_Y);
  board_list = new FXListBox(wireless_row, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL | LAYOUT_CENTER_Y);
  board_list->setNumVisible(kBoardListRows);
  new FXButton(wireless_row, "Find boards i&n range", nullptr, this, ID_FIND, BUTTON_NORMAL);
  new FXButton(wireless_row, "Select &board", nullptr, this, ID_SELECT, BUTTON_NORMAL);
  new FXButton(wireless_row, "Cle&ar boards selection", nullptr, this, ID_CLEAR, BUTTON_NORMAL);
  selected_board_field = new FXTextField(wireless_row, kBoardEntryColumns, nullptr, 0,
                                         TEXTFIELD_NORMAL | TEXTFIELD_READONLY | LAYOUT_CENTER_Y);
  wireless_group->disable();
  board_list->disable();
  selected_board_field->disable();

  realtime_group = new FXGroupBox(page, "Realtime Dongle data", GROUPBOX_TITLE_LEFT | FRAME_GROOVE | LAYOUT_FILL_X);
  buildRealtimeGroup(realtime_group);

  auto* report_row = new FXHorizontalFrame(page, LAYOUT_FILL_X);
  new FXButton(report_row, "Site report...", nullptr, this, ID_SITE_REPORT, BUTTON_NORMAL);
  new FXLabel(report_row, "What this session read and wrote, dongle by dongle: a page to print and a JSON file", nullptr,
              LAYOUT_CENTER_Y);
}
