// Opening the manual in the desktop's browser: xdg-open gets the page as one file URL, never
// through a shell; without xdg-open the message says what to install.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/open_in_browser.h"

namespace {

// Gives each test its own temporary folder and restores PATH afterwards, so a fake xdg-open placed
// there is the one the code finds.
class OpenInBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvaro-browser-XXXXXX";
    dir = mkdtemp(pattern);
    // getenv can return null, and an unset PATH is then restored as empty.
    saved_path = getenv("PATH") ? getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  // An xdg-open that writes its arguments, one a line, to `received`.
  void fakeOpener() {
    const std::string opener = dir + "/xdg-open";
    // The script writes to a .part file and renames it, so readReceived never sees half the
    // arguments.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << received() << ".part'\n"
                          << "mv '" << received() << ".part' '" << received() << "'\n";
    chmod(opener.c_str(), 0755);
    // The temporary folder comes first on PATH; /usr/bin and /bin stay so that sh, printf and mv
    // are found.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
  }
  std::string received() const { return dir + "/received"; }
  std::string readReceived() {
    // Waits up to 500 × 10 ms = 5 s for the file, so the test also holds if the opener finishes
    // after open_in_browser returns.
    for (int i = 0; i < 500 && access(received().c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::stringstream text;
    text << std::ifstream(received()).rdbuf();
    return text.str();
  }
  std::string dir, saved_path;
};

TEST_F(OpenInBrowserTest, PassesThePageAsOneFileUrl) {
  fakeOpener();
  // An empty result means success. The space, quote, semicolon, dollar and brackets arrive
  // percent-encoded in a single argument, while the slashes stay.
  EXPECT_EQ(open_in_browser("/opt/Kelvaro manual/it's; $(rm -rf x)/manual.html"), "");
  EXPECT_EQ(readReceived(), "file:///opt/Kelvaro%20manual/it%27s%3B%20%24%28rm%20-rf%20x%29/manual.html\n");
}

TEST_F(OpenInBrowserTest, WithoutXdgOpenSaysWhatToInstall) {
  // With PATH set to the empty folder, no xdg-open can be found.
  setenv("PATH", dir.c_str(), 1);  // an empty folder: no xdg-open anywhere
  const std::string message = open_in_browser("/usr/share/kelvaro/manual/manual.html");
  EXPECT_NE(message.find("xdg-utils"), std::string::npos) << message;
  EXPECT_NE(message.find("/usr/share/kelvaro/manual/manual.html"), std::string::npos) << message;
}

TEST(ManualLocation, BesideTheProgramThenInTheSharedDataFolder) {
  char program[4096];
  // readlink adds no terminating null, so n sets the string length and one byte is kept spare.
  const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  ASSERT_GT(n, 0);
  const std::string path(program, static_cast<size_t>(n));
  const std::string folder = path.substr(0, path.rfind('/'));
  EXPECT_EQ(manual_locations(), (std::vector<std::string>{folder + "/manual/manual.html",
                                                          folder + "/../share/kelvaro/manual/manual.html"}));
}

}  // namespace
