// F1, "Help > Manual" and the About box open the installer's manual in the desktop's browser.
#include <fxkeys.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "gui_harness.h"
#include "platform/open_in_browser.h"

namespace {

// Tests here replace PATH, so SetUp saves it and TearDown restores it for the tests that follow.
class ManualTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // An unset PATH is saved as an empty string, because getenv returns null for it.
    saved_path = getenv("PATH") ? getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    GuiTest::TearDown();
  }
  // An xdg-open that writes what it was given to a file, first in PATH.
  std::string fakeBrowser() {
    const std::string bin = data_dir + "/bin", opened = data_dir + "/opened";
    mkdir(bin.c_str(), 0755);
    // The script writes to a .part file and then renames it, so the file the test waits for
    // appears only once it is complete.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened << ".part'\nmv '" << opened
                                     << ".part' '" << opened << "'\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    // The fake's directory goes first, with /usr/bin and /bin after it so that sh, printf and mv
    // are still found.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    return opened;
  }
  std::string saved_path;
};

TEST_F(ManualTest, F1OpensTheManualBesideTheProgramInTheBrowser) {
  const std::string opened = fakeBrowser();
  // F1 must resolve to the Help menu's Manual entry, which carries the ID_MANUAL selector.
  ASSERT_TRUE(window().getAccelTable()->hasAccel(KEY_F1));
  auto* entry = dynamic_cast<FXMenuCommand*>(window().getAccelTable()->targetOfAccel(KEY_F1));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->getSelector(), static_cast<FXSelector>(Kelvaro::ID_MANUAL));
  EXPECT_EQ(entry->getParent(), window().help_menu);
  const std::string manual = find_manual();
  ASSERT_FALSE(manual.empty()) << "the build copies the manual beside the programs";
  command(Kelvaro::ID_MANUAL);
  ASSERT_TRUE(pumpUntil([&] { return access(opened.c_str(), F_OK) == 0; }, 5000));
  std::stringstream text;
  text << std::ifstream(opened).rdbuf();
  // The browser receives one argument: a file URL built from the manual's path, followed by
  // printf's newline.
  EXPECT_EQ(text.str(), "file://" + manual + "\n");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ManualTest, WithoutABrowserItSaysWhatToInstall) {
  // With only the data directory on PATH, no xdg-open can be found, and the single error message
  // must name the package to install.
  setenv("PATH", data_dir.c_str(), 1);
  command(Kelvaro::ID_MANUAL);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Error);
  EXPECT_NE(messages[0].text.find("xdg-utils"), std::string::npos) << messages[0].text;
}

}  // namespace
