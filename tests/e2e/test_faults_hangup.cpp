// The pty hung up in the middle of a session (the adapter pulled): the window keeps running,
// reads fail quietly (no error box, no flood of trace lines), the port's lock file goes with
// the line, and Disconnect, then Connect to the port once it is back, work as before.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "gui_harness.h"
#include "sim_process.h"

namespace {

class HungUpPortTest : public GuiTest {
 protected:
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }
  std::string dongleId() { return window().dongle_tab.id_field->getText().text(); }

  // Get Dongle Settings; true when the reply filled the tab. The window's own wait decides: it
  // counts poll ticks, which a loaded machine spaces out beyond any fixed time.
  bool getDongle() {
    window().dongle_tab.id_field->setText(FXString::null);
    command(Kelvaro::ID_DONGLE_GET);
    pumpUntil([&] { return window().pending_reply == 0; }, kWaitBoundMs);
    return !dongleId().empty();
  }
  static constexpr int kWaitBoundMs = 60000;  // only a bound: the end of the window's wait ends it
};

// The lock files (LCK..*) in `dir`.
std::vector<std::string> lock_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("LCK..", 0) == 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST_F(HungUpPortTest, ReadsFailQuietlyAndTheRecreatedPortConnectsAgain) {
  SimProcess::Config config;
  config.stick = false;
  SimProcess sim(config, {"--hangup-after", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string locks = sim.dir() + "/locks";
  ASSERT_EQ(mkdir(locks.c_str(), 0755), 0);
  setenv("KELVARO_LOCK_DIR", locks.c_str(), 1);
  ASSERT_TRUE(connectTo(sim.portsDir())) << traceText();
  EXPECT_EQ(lock_files(locks).size(), 1u) << "the open port is locked";

  ASSERT_TRUE(getDongle()) << traceText();
  ASSERT_TRUE(getDongle()) << traceText();
  EXPECT_FALSE(getDongle());  // the third frame makes the simulator hang up
  ASSERT_TRUE(sim.waitForLog("FAULT: hung up the pty")) << sim.log();

  const size_t trace_before = traceText().size();
  pump(2000);  // twenty polls of a hung-up port
  EXPECT_TRUE(messages.empty()) << messages.front().text;
  EXPECT_LT(traceText().size() - trace_before, 200u) << traceText().substr(trace_before);
  EXPECT_TRUE(dongleId().empty());
  EXPECT_TRUE(lock_files(locks).empty()) << "a lost line holds no lock: " << lock_files(locks).front();

  // The simulator's end takes its pty and the link to it: the lock's name is kept from the open.
  sim.stop();
  command(Kelvaro::ID_DISCONNECT);
  EXPECT_EQ(window().com_connected, 0);
  EXPECT_TRUE(lock_files(locks).empty()) << lock_files(locks).front();
  ASSERT_TRUE(sim.restart()) << sim.log();  // the adapter plugged in again: COM7 is back
  // As a user would: search the ports and choose COM7 (the list may have fallen back to COM1
  // while COM7 was gone).
  command(Kelvaro::ID_COM_SEARCH);
  const FXint com7 = window().com_list->findItem("COM  7", -1, SEARCH_PREFIX);
  ASSERT_GE(com7, 0) << traceText();
  window().com_list->setCurrentItem(com7);
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(window().com_connected, 1) << traceText();
  EXPECT_TRUE(getDongle()) << traceText() << sim.log();
  EXPECT_EQ(dongleId(), "12345678");
  EXPECT_EQ(commText(), "  ...Done");
  EXPECT_TRUE(messages.empty());
  command(Kelvaro::ID_DISCONNECT);
  EXPECT_TRUE(lock_files(locks).empty()) << lock_files(locks).front();
  unsetenv("KELVARO_LOCK_DIR");
}

}  // namespace
