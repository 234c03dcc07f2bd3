// The main window: tabs and service mode, trace console, command availability.
#include <fxkeys.h>

#include <regex>

#include <cstring>
#include <optional>

#include "platform/settings.h"
#include "gui_harness.h"
#include "update_test_support.h"

namespace {

// The Survey tab comes last, after the tabs whose order is fixed.
const std::vector<std::string> kBasicTabs = {"Main", "Dongle", "Meter 1", "Meter 2", "Meter 3", "Meter 4", "Trace",
                                             "Survey"};
// The service tab list keeps every basic tab in its order and adds four tabs between Trace and
// Survey, so Survey stays last in both lists (8 tabs basic, 12 in service mode).
const std::vector<std::string> kServiceTabs = {"Main",    "Dongle",  "Meter 1", "Meter 2", "Meter 3",
                                               "Meter 4", "Trace",   "Tx cmds", "Auto test", "EEPROM",
                                               "Convert", "Survey"};

// Each char goes through unsigned char before toupper, because a negative char value passed to
// toupper is undefined behaviour.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// One configuration file content, or no file at all, paired with whether the window is expected to
// start in service mode.
struct ServiceCase {
  const char* name;
  std::optional<std::string> config;  // none: no configuration file at all
  bool service;
};

// Lets GoogleTest print a failing parameter as its case name instead of the raw bytes of the
// struct.
void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

// The cases are built from the access code itself, so they keep holding whatever that code is.
// Together they expect an exact, case-sensitive match of the whole code, found on any line after
// the COM line, with or without a final line feed, and no service mode when an earlier line
// already holds an '@'.
std::vector<ServiceCase> service_cases() {
  const std::string code = settings::service_access_code();
  std::string wrong_last = code;
  // Swaps the last character between ';' and ':', so it always differs from the code's own last
  // character.
  wrong_last.back() = wrong_last.back() == ';' ? ':' : ';';
  return {
      {"NoFile", std::nullopt, false},
      {"CodeAlone", code + "\n", true},
      {"CodeAfterComLine", "COM  5;\n\n" + code + "\n", true},
      {"CodeWithoutLineFeed", "COM  5;\n" + code, true},
      {"UpperCase", "COM  5;\n" + upper(code) + "\n", false},
      {"WrongFourteenthCharacter", "COM  5;\n" + wrong_last + "\n", false},
      {"EarlierAt", "COM  5;\nUsers:\n0010me@home;x\n" + code + "\n", false},
      {"CodeCutShort", "COM  5;\n" + code.substr(0, 13), false},
  };
}

}  // namespace

class ServiceModeTest : public GuiTest, public ::testing::WithParamInterface<ServiceCase> {};

// The same checks run for every case: the tab labels, the service_mode flag, the two log buttons,
// the two service-only tab pointers, the status line and the absence of any message box at
// start-up.
TEST_P(ServiceModeTest, DecidesTabsAndLogButtons) {
  const ServiceCase& c = GetParam();
  // The NoFile case writes nothing, so the window starts without a configuration file.
  if (c.config) writeConfig(*c.config);
  EXPECT_EQ(tabLabels(), c.service ? kServiceTabs : kBasicTabs);
  EXPECT_EQ(window().service_mode, c.service ? 1 : 0);
  EXPECT_EQ(findByLabel("Start log") != nullptr, c.service);
  EXPECT_EQ(findByLabel("Stop log") != nullptr, c.service);
  EXPECT_EQ(window().tx_cmds_tab != nullptr, c.service);
  EXPECT_EQ(window().auto_test_tab != nullptr, c.service);
  EXPECT_STREQ(window().status_bar->getStatusLine()->getNormalText().text(), "Serial not connected.");
  EXPECT_TRUE(messages.empty()) << "start-up must not show a message box";
}

// The name generator gives each instance its case name, so a failure reads as
// Config/ServiceModeTest.DecidesTabsAndLogButtons/UpperCase and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Config, ServiceModeTest, ::testing::ValuesIn(service_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using WindowTest = GuiTest;

TEST_F(WindowTest, LogButtonsSitAtTheRightEndStopRightmost) {
  writeConfig(settings::service_access_code() + "\n");
  // Pumping events first lets the layout give the buttons their positions before their x
  // coordinates are compared.
  pump(50);
  FXWindow* clear = findByLabel("Clear display");
  FXWindow* start = findByLabel("Start log");
  FXWindow* stop = findByLabel("Stop log");
  ASSERT_TRUE(clear && start && stop);
  EXPECT_LT(clear->getX(), start->getX());
  EXPECT_LT(start->getX(), stop->getX());
}

TEST_F(WindowTest, InitialStateAndFirstPoll) {
  Kelvaro& w = window();
  EXPECT_STREQ(w.getTitle().text(), app_name);
  EXPECT_EQ(w.getWidth(), 860);
  EXPECT_EQ(w.getHeight(), 640);
  EXPECT_EQ(w.wired_mode, 1);
  EXPECT_EQ(w.com_connected, 0);
  EXPECT_EQ(w.pending_reply, 0);
  EXPECT_EQ(w.wait_countdown, 20);
  EXPECT_EQ(w.board_selected, 0);
  EXPECT_EQ(w.log_mode, 0);
  EXPECT_EQ(w.update_state, 0);
  EXPECT_EQ(w.atst_state, 0);
  EXPECT_STREQ(w.usb_version_text, "");
  EXPECT_STREQ(w.status_text, "Serial not connected.");
  ASSERT_TRUE(app()->hasTimeout(&w, Kelvaro::ID_TIMER));
  // The first poll is expected about one second after the window is created; some of that time has
  // already passed, so the remaining time must fall between 800 and 1000 ms.
  FXuint remaining = app()->remainingTimeout(&w, Kelvaro::ID_TIMER);
  EXPECT_GT(remaining, 800u);
  EXPECT_LE(remaining, 1000u);
}

TEST_F(WindowTest, MenusCarryTheirAccelerators) {
  const std::pair<const char*, const char*> entries[] = {{"quit", "ctrl-q"}, {"Dongle Update", "ctrl-l"}, {"about", "ctrl-a"}};
  for (const auto& [label, accel] : entries) {
    FXMenuCommand* found = nullptr;
    // Both menus are scanned for each label; if a label appears twice, the last command found is
    // the one checked.
    for (FXMenuPane* pane : {window().file_menu, window().help_menu})
      for (FXWindow* item = pane->getFirst(); item; item = item->getNext())
        if (auto* command = dynamic_cast<FXMenuCommand*>(item))
          if (command->getText() == label) found = command;
    ASSERT_TRUE(found) << label;
    EXPECT_STREQ(found->getAccelText().text(), accel);
  }
  FXAccelTable* accels = window().getAccelTable();
  ASSERT_TRUE(accels);
  EXPECT_TRUE(accels->hasAccel(MKUINT(KEY_q, CONTROLMASK)));
  EXPECT_TRUE(accels->hasAccel(MKUINT(KEY_l, CONTROLMASK)));
  EXPECT_TRUE(accels->hasAccel(MKUINT(KEY_a, CONTROLMASK)));
}

TEST_F(WindowTest, TraceEntriesAreTimeStampedAndFollowTheCallersLineBreaks) {
  Kelvaro& w = window();
  w.writeToRS232IN("first line\n");
  w.writeToRS232IN("no line feed");
  w.writeToRS232IN("continued\n");
  // The second entry has no line feed, so the third entry's time stamp follows it on the same
  // line: every call gets its own stamp, even in mid-line.
  const std::regex expected(
      "(\\d\\d:\\d\\d:\\d\\d):   first line\n"
      "(\\d\\d:\\d\\d:\\d\\d):   no line feed"
      "(\\d\\d:\\d\\d:\\d\\d):   continued\n");
  EXPECT_TRUE(std::regex_match(traceText(), expected)) << traceText();
}

TEST_F(WindowTest, HexDumpsSentLowerCaseReceivedUpperCase) {
  std::string bytes;
  // Each byte is 0xA0 plus i % 16, so the 32 bytes run 0xA0..0xAF twice; for i = 17 that gives
  // 0xA1, shown as "a1 ".
  for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(0xA0 + i % 16));
  std::string groups;
  for (int i = 0; i < 32; ++i) groups += "a" + std::string(1, "0123456789abcdef"[i % 16]) + " ";

  window().writeDataToRS232OUT(bytes.data(), 32);
  window().writeDataToRS232IN(bytes.data(), 32);
  window().writeDataToRS232OUT("\x10\x5b\xfe\x59\x16", 5);

  const std::string text = traceText();
  const std::regex stamp("\\d\\d:\\d\\d:\\d\\d:   ");
  const std::string without_stamps = std::regex_replace(text, stamp, "");
  // Each dump is one row of "xx " groups ending in a space and then a line feed; sent bytes appear
  // in lower case and received bytes in upper case.
  EXPECT_EQ(without_stamps, "Tx: " + groups + "\n" + "Rx: " + upper(groups) + "\n" + "Tx: 10 5b fe 59 16 \n");
}

TEST_F(WindowTest, SentFrameOf45BytesIsEchoedInRowsOf32And13) {
  std::string frame(45, '\x0f');
  window().COMwrite(frame.data(), 45);
  const std::string echo = std::regex_replace(traceText(), std::regex("\\d\\d:\\d\\d:\\d\\d:   "), "");
  std::string row32, row13;
  for (int i = 0; i < 32; ++i) row32 += "0f ";
  for (int i = 0; i < 13; ++i) row13 += "0f ";
  // 45 sent bytes are echoed in rows of at most 32 bytes: one row of 32 and one of 13, each with
  // its own Tx prefix and time stamp.
  EXPECT_EQ(echo, "Tx: " + row32 + "\nTx: " + row13 + "\n");
}

TEST_F(WindowTest, ClearDisplayEmptiesTheConsoleAndTheNextEntryStartsAtTheTop) {
  window().writeToRS232IN("something\n");
  command(Kelvaro::ID_TRACE_CLEAR);
  EXPECT_EQ(traceText(), "");
  window().writeToRS232IN("next\n");
  // regex_match must cover the whole trace, so nothing from before the clear may remain.
  EXPECT_TRUE(std::regex_match(traceText(), std::regex("\\d\\d:\\d\\d:\\d\\d:   next\n"))) << traceText();
}

TEST_F(WindowTest, LinkCommandsFollowTheChosenApplication) {
  writeConfig(settings::service_access_code() + "\n");
  window();
  // "Send AES to USBstick" lives on the Dongle tab and is checked when that tab provides it.
  const std::vector<FXSelector> wired_only = {Kelvaro::ID_CONNECT, Kelvaro::ID_DISCONNECT, Kelvaro::ID_COM_SEARCH};
  std::vector<FXSelector> wireless_only = {Kelvaro::ID_FIND, Kelvaro::ID_CLEAR, Kelvaro::ID_SELECT,
                                           Kelvaro::ID_LOG_START, Kelvaro::ID_LOG_STOP};
  if (findById(Kelvaro::ID_SEND_AES_TO_USB)) wireless_only.push_back(Kelvaro::ID_SEND_AES_TO_USB);

  // Going back from wireless to wired checks that enablement follows every change of wired_mode,
  // not just the first one.
  for (int wired : {1, 0, 1}) {
    window().wired_mode = wired;
    for (FXSelector id : wired_only) EXPECT_EQ(isEnabled(id), wired == 1) << "id " << id << " wired " << wired;
    for (FXSelector id : wireless_only) EXPECT_EQ(isEnabled(id), wired == 0) << "id " << id << " wired " << wired;
  }
}

TEST_F(WindowTest, AboutBoxKeepsALineForTheStickVersion) {
  auto about_text = [this] {
    std::string caption, text;
    ModalSteps steps(app());
    steps.at(100, [&] {
      auto* dialog = dynamic_cast<FXDialogBox*>(app()->getModalWindow());
      if (!dialog) return;
      caption = dialog->getTitle().text();
      std::vector<FXWindow*> pending{dialog};
      // A depth-first walk with an explicit stack gathers the text of every label in the dialog;
      // buttons are skipped, because FXButton derives from FXLabel in FOX and its caption would
      // otherwise join the text.
      while (!pending.empty()) {
        FXWindow* w = pending.back();
        pending.pop_back();
        if (auto* label = dynamic_cast<FXLabel*>(w); label && !dynamic_cast<FXButton*>(w))
          text += label->getText().text();
        for (FXWindow* child = w->getFirst(); child; child = child->getNext()) pending.push_back(child);
      }
      close_modal_dialog(app());
    });
    command(Kelvaro::ID_ABOUT);
    return std::make_pair(caption, text);
  };

  const auto [caption, without_stick] = about_text();
  EXPECT_EQ(caption, app_title);
  const std::string expected_head = std::string(app_name) + "\n" + app_ver + "\n\n";
  const std::string expected_tail = "\n" + settings::vendor_url();
  EXPECT_EQ(without_stick, expected_head + expected_tail);

  std::strcpy(window().usb_version_text, "USB-Stick Ver 1.3\n");
  const auto with_stick = about_text().second;
  // The stick's version text brings its own line feed, so it fills the line that stays empty
  // without a stick, and the vendor URL follows it.
  EXPECT_EQ(with_stick, expected_head + "USB-Stick Ver 1.3" + expected_tail);
}
