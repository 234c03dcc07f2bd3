// The pictures of the installer's manual (doc/manual/manual.html): the real window, driven
// against kelvaro-sim through the steps of a job, saved as PNG into the build's manual folder
// (KELVARO_MANUAL_DIR/images), so that the manual shows the window as it is built.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gui_harness.h"
#include "platform/settings.h"
#include "protocol/survey_tab.h"
#include "sim_process.h"
#include "wireless_test_support.h"
#include "window_shot.h"

namespace {

class ManualPictures : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    mkdir(KELVARO_MANUAL_DIR, 0755);
    mkdir(KELVARO_MANUAL_DIR "/images", 0755);
  }
  void startSim(std::vector<std::string> args = {}) {
    sim = std::make_unique<SimProcess>(args);
    ASSERT_TRUE(sim->ready()) << sim->log();
  }
  // The port list is made before Connect, as at a start, so that it shows the port free.
  void connect(const std::string& config = "COM  7;\n") {
    ASSERT_NO_FATAL_FAILURE(startSim());
    setenv("KELVARO_PORTS_DIR", sim->portsDir().c_str(), 1);
    writeConfig(config);
    settleStartUp(window());
    command(Kelvaro::ID_CONNECT);
    ASSERT_EQ(window().com_connected, 1) << traceText();
  }
  void showTab(const std::string& label) {
    FXint index = 0;
    for (FXWindow* child = window().tab_book->getFirst(); child; child = child->getNext())
      if (auto* tab = dynamic_cast<FXTabItem*>(child)) {
        FXString text = tab->getText();
        text.substitute("&", "");
        if (text == label.c_str()) {
          window().tab_book->setCurrent(index, TRUE);
          pump(50);
          return;
        }
        ++index;
      }
    ADD_FAILURE() << "no tab " << label;
  }
  // The picture of the whole window, checked to be the window's size.
  void picture(const std::string& name) {
    const std::string path = std::string(KELVARO_MANUAL_DIR) + "/images/" + name;
    ASSERT_TRUE(save_window_png(&window(), path)) << path;
    EXPECT_EQ(png_size(path), std::make_pair(window().getWidth(), window().getHeight())) << path;
  }
  bool replied() { return pumpUntil([&] { return window().pending_reply == 0; }, 5000); }
  // A survey of a few polls, the strongest meters selected for the plot.
  void survey(SurveyTab& tab) {
    std::time_t now = 1800000000;
    tab.clock = [&now] { return now; };
    tab.handle(nullptr, FXSEL(SEL_COMMAND, SurveyTab::ID_START), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return tab.table().polls() == 1; })) << traceText();
    // Five more polls that each heard something new (the simulated meters send on the
    // simulator's clock, so a poll may find nothing new), ten seconds apart on the survey's clock.
    for (int round = 0; round < 5; ++round) {
      const int telegrams = tab.table().telegrams();
      now += 10;
      while (tab.table().telegrams() == telegrams) {
        ASSERT_LT(tab.table().polls(), 500) << "the simulated meters send nothing new";
        const int polls = tab.table().polls();
        tab.handle(app(), FXSEL(SEL_TIMEOUT, SurveyTab::ID_POLL_TIMER), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return tab.table().polls() == polls + 1; })) << traceText();
      }
    }
    for (FXint row : {0, 1, 2}) tab.table_list->selectItem(row, TRUE);
    tab.clock = [] { return std::time(nullptr); };
  }

  std::unique_ptr<SimProcess> sim;
};

TEST_F(ManualPictures, ConnectAndRead) {
  ASSERT_NO_FATAL_FAILURE(connect());
  picture("connect.png");
  command(Kelvaro::ID_DONGLE_GET);
  ASSERT_TRUE(replied()) << traceText();
  showTab("Dongle");
  picture("read.png");
}

TEST_F(ManualPictures, SurveyKeysAndSlot) {
  ASSERT_NO_FATAL_FAILURE(connect());
  SurveyTab& tab = *window().survey_tab;
  showTab("Survey");
  ASSERT_NO_FATAL_FAILURE(survey(tab));
  picture("survey.png");

  const std::string keys = data_dir + "/keys.csv";
  std::ofstream(keys) << "manufacturer;id;key\nHYD;12345678;00112233445566778899AABBCCDDEEFF\n"
                         "EWT;00112233;0F0E0D0C0B0A09080706050403020100\n";
  chmod(keys.c_str(), 0600);
  ASSERT_TRUE(tab.importKeysFrom(keys));
  picture("keys.png");

  for (size_t row = 0; row < tab.shownRows().size(); ++row)
    if (tab.shownRows()[row].address.id == 0x12345678) tab.transferRow(static_cast<int>(row), 0);
  showTab("Meter 1");
  picture("slot.png");
}

TEST_F(ManualPictures, OverTheAir) {
  ASSERT_NO_FATAL_FAILURE(startSim({"--boards", "3"}));
  setenv("KELVARO_STICK", sim->stickLocation().c_str(), 1);
  ASSERT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 1);
  ASSERT_TRUE(pumpUntil([&] { return window().usb_version_text[0] != '\0'; })) << traceText();
  command(Kelvaro::ID_FIND);
  ASSERT_TRUE(pumpUntil([&] { return board_entries(window()).size() == 3; }, 10000)) << traceText();
  command(Kelvaro::ID_SELECT);
  ASSERT_TRUE(pumpUntil([&] { return window().board_selected == 1; }, 10000)) << traceText();
  picture("wireless.png");
}

TEST_F(ManualPictures, ServiceWorkAndAMessage) {
  ASSERT_NO_FATAL_FAILURE(connect("COM  7;\n" + settings::service_access_code() + "\n"));
  showTab("Tx cmds");
  picture("service.png");
  // The dongle stops answering: the status line and the trace say what to check.
  sim->stop();
  command(Kelvaro::ID_DONGLE_GET);
  ASSERT_TRUE(replied()) << traceText();
  showTab("Trace");
  picture("timeout.png");
}

}  // namespace
