// The Main tab: its groups, controls and identifiers, and the COM port preselection.
#include "gui_harness.h"
#include "platform/com_names.h"

namespace {

// Returns the caption of a label or group box, and an empty string for any other widget, so a
// control of an unexpected kind fails the text comparison instead of being dereferenced as the
// wrong class.
std::string text_of(FXWindow* widget) {
  if (auto* label = dynamic_cast<FXLabel*>(widget)) return label->getText().text();
  if (auto* group = dynamic_cast<FXGroupBox*>(widget)) return group->getText().text();
  return {};
}

// Screen position of a widget, to compare the order of controls on the tab.
FXint root_x(FXWindow* w) {
  FXint x = 0, y = 0;
  // getX and getY are relative to the parent, so the parent translates them into root-window
  // coordinates; this lets controls in different groups be compared directly.
  w->getParent()->translateCoordinatesTo(x, y, w->getRoot(), w->getX(), w->getY());
  return x;
}
FXint root_y(FXWindow* w) {
  FXint x = 0, y = 0;
  // Same translation as root_x, keeping the vertical coordinate instead.
  w->getParent()->translateCoordinatesTo(x, y, w->getRoot(), w->getX(), w->getY());
  return y;
}

}  // namespace

using MainTabTest = GuiTest;

TEST_F(MainTabTest, GroupsStandTopToBottomWithTheChoiceAndLoginInOneRow) {
  // Positions are read only after pump(50), so they come from the finished layout rather than from
  // widgets not yet placed.
  pump(50);
  FXWindow* choice = findByLabel("Choose application");
  FXWindow* login = findByLabel("Login");
  FXWindow* wired = findByLabel("WIRED: Communication settings");
  FXWindow* wireless = findByLabel("WIRELESS: Address selection");
  FXWindow* realtime = findByLabel("Realtime Dongle data");
  // Asserted rather than expected, because every later line passes these pointers to root_x or
  // root_y.
  ASSERT_TRUE(choice && login && wired && wireless && realtime);
  EXPECT_EQ(wired, window().wired_group);
  EXPECT_EQ(wireless, window().wireless_group);
  EXPECT_EQ(realtime, window().realtime_group);
  // Equal vertical positions put Choose application and Login on one row.
  EXPECT_EQ(root_y(choice), root_y(login));
  // The spacer takes what the 860-pixel window leaves between the groups.
  EXPECT_GT(root_x(login) - (root_x(choice) + choice->getWidth()), 200) << "spacer between the groups";
  // The right edge of Login must not pass the right edge of the main window.
  EXPECT_LE(root_x(login) + login->getWidth(), root_x(&window()) + window().getWidth()) << "Login wholly inside";
  // Strictly increasing vertical positions fix the order from Login down to Realtime Dongle data.
  EXPECT_LT(root_y(login), root_y(wired));
  EXPECT_LT(root_y(wired), root_y(wireless));
  EXPECT_LT(root_y(wireless), root_y(realtime));
}

TEST_F(MainTabTest, ControlsCarryTheirLabelsAndIdentifiers) {
  pump(50);
  struct Control {
    FXSelector id;
    const char* label;
  };
  // Each row has room for four controls; rows given fewer leave the remaining Control entries
  // value-initialized with a null label, and the loop skips those.
  const Control rows[][4] = {
      {{Kelvaro::ID_SEL_WIRED, " Run the WIRED Application"}, {Kelvaro::ID_SEL_WIRELESS, " Run the WIRELESS Application"}},
      {{Kelvaro::ID_NEW_DATA_LOGIN, "Store Data"}, {Kelvaro::ID_SEL_LOGIN, "Login"}, {Kelvaro::ID_REMOVE_LOGIN, "Remove"}},
      {{Kelvaro::ID_CONNECT, "Connect"}, {Kelvaro::ID_DISCONNECT, "Disconnect"}, {Kelvaro::ID_COM_SEARCH, "Search COM"}},
      {{Kelvaro::ID_FIND, "Find boards in range"},
       {Kelvaro::ID_SELECT, "Select board"},
       {Kelvaro::ID_CLEAR, "Clear boards selection"}},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    // Only rows 2 and 3 are checked for left-to-right order; rows 0 and 1 are checked for their
    // text and identifier alone.
    const bool one_row = r >= 2;  // the WIRED and WIRELESS groups: left to right
    // Starting at -1 lets a first control at x 0 still pass the strict greater-than check.
    FXint previous_x = -1;
    for (const Control& control : rows[r]) {
      if (!control.label) continue;
      FXWindow* widget = findById(control.id);
      ASSERT_TRUE(widget) << control.label;
      EXPECT_EQ(text_of(widget), control.label);
      if (one_row) {
        EXPECT_GT(root_x(widget), previous_x) << control.label;
        previous_x = root_x(widget);
      }
    }
  }
  // At start-up the WIRED radio is checked and the WIRELESS radio is not.
  EXPECT_TRUE(window().wired_radio->getCheck());
  EXPECT_FALSE(window().wireless_radio->getCheck());
}

TEST_F(MainTabTest, LoginFieldsAndLinkFields) {
  Kelvaro& w = window();
  ASSERT_TRUE(findByLabel("User Name: ") && findByLabel("Password: "));
  ASSERT_TRUE(findByLabel("Com port: ") && findByLabel("Board to configure: "));
  EXPECT_EQ(w.user_name_field->getNumColumns(), 16);
  EXPECT_EQ(w.password_field->getNumColumns(), 16);
  // The field keeps its ID_PASSWORD selector but has no target, so typing in it reaches no
  // handler.
  EXPECT_EQ(w.password_field->getTarget(), nullptr) << "the password field sends nothing";
  EXPECT_EQ(w.password_field->getSelector(), static_cast<FXSelector>(Kelvaro::ID_PASSWORD));
  EXPECT_TRUE(w.password_field->getTextStyle() & TEXTFIELD_PASSWD) << "the password is typed hidden";
  EXPECT_EQ(w.selected_board_field->getNumColumns(), 20) << "room for a whole entry";
  // The board field only displays the selected entry; it cannot be typed into.
  EXPECT_FALSE(w.selected_board_field->isEditable());
  EXPECT_EQ(w.board_list->getNumVisible(), 5);
}

// Matching the WIRED radio being checked at start, the WIRELESS group, its board list and its
// board field are disabled, while the WIRED group and COM list are enabled.
TEST_F(MainTabTest, WirelessControlsStartDisabled) {
  Kelvaro& w = window();
  EXPECT_TRUE(w.wired_group->isEnabled());
  EXPECT_TRUE(w.com_list->isEnabled());
  EXPECT_FALSE(w.wireless_group->isEnabled());
  EXPECT_FALSE(w.board_list->isEnabled());
  EXPECT_FALSE(w.selected_board_field->isEnabled());
}

struct PreselectCase {
  const char* name;
  std::vector<int> ports;
  const char* config;  // null: no configuration file
  // Item text compared after com_item_of_entry; the number is padded to three characters, as in
  // "COM  5", "COM 12" and "COM100".
  const char* expected;
  bool remembered_present;  // the configuration file names a port that is there
};

// Lets Google Test show a failing parameter by its case name instead of a dump of the struct's
// bytes.
void PrintTo(const PreselectCase& c, std::ostream* os) { *os << c.name; }

class ComPreselectTest : public GuiTest, public ::testing::WithParamInterface<PreselectCase> {};

TEST_P(ComPreselectTest, SelectsTheRememberedPort) {
  const PreselectCase& c = GetParam();
  for (int port : c.ports) addPort(port);
  if (c.config) writeConfig(c.config);
  FXListBox* list = window().com_list;
  // At once the remembered port alone, selected; every port once the window is shown.
  if (c.remembered_present) {
    // Before start-up settles, a remembered port that exists is the only item in the list, and it
    // is current.
    ASSERT_EQ(list->getNumItems(), 1);
    EXPECT_EQ(com_item_of_entry(list->getItemText(list->getCurrentItem()).text()), c.expected);
  } else {
    EXPECT_EQ(list->getNumItems(), 0);
  }
  settleStartUp(window());
  // After start-up, each added port has one item, and the visible row count equals the port count,
  // so no port is hidden behind scrolling.
  ASSERT_EQ(list->getNumItems(), static_cast<FXint>(c.ports.size()));
  EXPECT_EQ(list->getNumVisible(), static_cast<FXint>(c.ports.size()));
  // With no ports there is no current item to read, so the case ends here.
  if (c.ports.empty()) return;
  EXPECT_EQ(com_item_of_entry(list->getItemText(list->getCurrentItem()).text()), c.expected);
  EXPECT_TRUE(messages.empty());
}

// Cases without a usable remembered port (no file, port absent, no semicolon, not a COM line) fall
// back to "COM  1", the first port; the lambda turns each case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Config, ComPreselectTest,
    ::testing::Values(PreselectCase{"NoFile", {1, 3}, nullptr, "COM  1", false},
                      PreselectCase{"Remembered", {1, 3, 12}, "COM 12;\n", "COM 12", true},
                      PreselectCase{"RememberedWithServiceCode", {1, 5}, "COM  5;\n\n@qzr_40293517;\n", "COM  5", true},
                      PreselectCase{"NotPresent", {1, 3}, "COM  7;\n", "COM  1", false},
                      PreselectCase{"NoSemicolon", {1, 3}, "COM  3\n", "COM  1", false},
                      PreselectCase{"NotAComLine", {1, 3}, "Users:\n", "COM  1", false},
                      PreselectCase{"Port100", {2, 100}, "COM100;\n", "COM100", true},
                      PreselectCase{"NoPorts", {}, "COM  3;\n", "", false}),
    [](const auto& info) { return std::string(info.param.name); });
