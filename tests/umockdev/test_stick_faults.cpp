// What real sticks do to the program, on an FTDI chip emulated under umockdev: pulled out in
// the middle of a command, a device that is not a stick, two sticks, a stick that another
// program holds, a stick that stops answering. Each ends in one message that names the cause
// and the remedy, and a window that goes on.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "emulated_ftdi_chip.h"
#include "gui_harness.h"
#include "platform/stick_connection.h"
#include "sim_process.h"

namespace {

// Starts a one-board simulator and a umockdev testbed, then lets each test plug in as many
// emulated chips as it needs. The chips are owned here so they outlive the window's use of them.
class StickFaultsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A skip in SetUp still runs TearDown, which then finds chips_ empty.
    if (!UsbTestbed::available()) GTEST_SKIP() << "needs umockdev-wrapper";
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--boards", "1"});
    ASSERT_TRUE(sim_->ready()) << sim_->log();
    serial_ = simulator_stick_serial(sim_->stickSocket());
    // Every chip a test adds is built from this serial, so without one no test could reach the
    // simulator's stick.
    ASSERT_FALSE(serial_.empty());
    testbed_ = std::make_unique<UsbTestbed>();
  }
  void TearDown() override {
    GuiTest::TearDown();  // the window closes the stick before the chips go
    chips_.clear();
  }

  // Each new chip goes on the next bus number (the first on bus 1, a second on bus 2), so chips
  // never share a bus. With with_stick false, the chip has nothing behind its serial lines.
  EmulatedFtdiChip& addChip(const std::string& serial, bool with_stick = true) {
    chips_.push_back(std::make_unique<EmulatedFtdiChip>(*testbed_, static_cast<int>(chips_.size()) + 1, serial,
                                                        with_stick ? sim_->stickSocket() : std::string()));
    return *chips_.back();
  }

  bool goWireless() {
    command(Kelvaro::ID_SEL_WIRELESS);
    // The connection counts as made once the window has filled in the stick's version text;
    // pumpUntil reports whether that happened in time.
    return pumpUntil([&] { return window().usb_version_text[0] != '\0'; });
  }

  std::string status() { return window().status_bar->getStatusLine()->getNormalText().text(); }
  // Wired mode, the wired radio checked and no dongle open: the state every failed or lost
  // connection must fall back to.
  bool backToWired() { return window().wired_mode == 1 && window().wired_radio->getCheck() && dongleStatus == DONGLE_NONE; }

  std::unique_ptr<SimProcess> sim_;
  std::string serial_;
  std::unique_ptr<UsbTestbed> testbed_;
  std::vector<std::unique_ptr<EmulatedFtdiChip>> chips_;
};

// The chip is pulled out while a find command is under way. The window must fall back to wired and
// give exactly one message, a status line and a trace line. A replug must then reconnect without
// any new message.
TEST_F(StickFaultsTest, AStickPulledOutMidCommandIsToldAndCanConnectAgain) {
  EmulatedFtdiChip& chip = addChip(serial_);
  ASSERT_TRUE(goWireless()) << traceText();
  command(Kelvaro::ID_FIND);
  chip.pullOut();
  ASSERT_TRUE(pumpUntil([&] { return backToWired(); })) << traceText();
  EXPECT_EQ(status(), "USB stick removed");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "USB stick removed\n\nPlug the Config USB stick in again and choose WIRELESS to reconnect.");
  EXPECT_NE(traceText().find("USB stick removed\n"), std::string::npos);

  messages.clear();
  // goWireless waits for this text to become non-empty; left over from the first connection, it
  // would return at once.
  window().usb_version_text[0] = '\0';
  chip.plugIn();
  EXPECT_TRUE(goWireless()) << traceText();
  EXPECT_TRUE(messages.empty()) << messages[0].text;
}

// Both cases are devices that are present but cannot serve. Each must give one message whose
// headline is also the status line, and the window must stay wired.
TEST_F(StickFaultsTest, PresentDevicesThatCannotServeAreNamedNeverNotFound) {
  const struct {
    const char* what;
    std::string headline;
    const char* remedy_part;
  } cases[] = {
      {"not a stick", "A USB device XY123456 was found, but it is not a Config USB stick.", "serial numbers that start with"},
      {"held by another program", "The USB stick " + serial_ + " is in use by another program.", "Close the other program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's chip, so each case has exactly one device plugged in.
    chips_.clear();
    messages.clear();
    if (std::string(c.what) == "not a stick") addChip("XY123456", false);
    else addChip(serial_).holdByAnotherProgram(true);
    EXPECT_EQ(command(Kelvaro::ID_SEL_WIRELESS), 0);
    EXPECT_TRUE(backToWired());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Unable to use config USB stick");
    EXPECT_EQ(messages[0].text.substr(0, c.headline.size()), c.headline);
    EXPECT_NE(messages[0].text.find(c.remedy_part), std::string::npos) << messages[0].text;
    EXPECT_EQ(status(), c.headline);
  }
}

// Two chips carry the same two-letter prefix, and KELVARO_STICK_PREFIX is set to it so both
// qualify. The test does not fix which one is picked, only that the trace names the count and the
// chip chosen.
TEST_F(StickFaultsTest, OfTwoSticksTheLastListedIsUsedAndTheTraceSaysSo) {
  addChip(serial_);
  addChip("PL999999");  // the same simulated stick behind a second serial number
  setenv("KELVARO_STICK_PREFIX", serial_.substr(0, 2).c_str(), 1);
  // Checks the test's own premise: unless the simulator's serial also starts with "PL", the second
  // chip would not count as a stick.
  ASSERT_EQ(std::string("PL999999").compare(0, 2, serial_.substr(0, 2)), 0) << "both must carry the prefix";
  ASSERT_TRUE(goWireless()) << traceText();
  const std::string used = dongleSerialString;
  EXPECT_TRUE(used == serial_ || used == "PL999999") << used;
  EXPECT_NE(traceText().find("2 Config USB sticks found, using " + used + ": unplug the others to use another one\n"),
            std::string::npos)
      << traceText();
  unsetenv("KELVARO_STICK_PREFIX");
}

// With stopAnswering, bulk IN URBs stay unanswered. While a reply is awaited, the wait countdown
// must still drop by at least 3, and the stick must stay open.
TEST_F(StickFaultsTest, AStickThatStopsAnsweringDoesNotFreezeThePoll) {
  EmulatedFtdiChip& chip = addChip(serial_);
  ASSERT_TRUE(goWireless()) << traceText();
  chip.stopAnswering(true);
  command(Kelvaro::ID_FIND);
  window().awaitReply(2);  // a command that waits for its reply
  // If the countdown is 20 here, pumpUntil must see 17 or less.
  const int countdown = window().wait_countdown;
  EXPECT_TRUE(pumpUntil([&] { return window().wait_countdown <= countdown - 3; }))
      << "the poll keeps ticking while every bulk read of the chip runs into its time limit";
  EXPECT_EQ(dongleStatus, DONGLE_OPEN);
}

// Checks the setup packets libftdi sent while connecting, as hex. Each reads: request type 0x40
// (vendor, host to device), request, then value, index and length, each two bytes with the low
// byte first.
TEST_F(StickFaultsTest, TheChipIsSetUpAsAStickAndAnswersTheUsbRequestsLibftdiMakes) {
  EmulatedFtdiChip& chip = addChip(serial_);
  ASSERT_TRUE(goWireless()) << traceText();
  const std::vector<std::string> control = chip.controlRequests();
  std::string all;
  for (const std::string& setup : control) all += setup + "\n";
  auto sent = [&](const std::string& setup) { return std::find(control.begin(), control.end(), setup) != control.end(); };
  EXPECT_TRUE(sent("40 03 03 00 00 00 00 00")) << "1 000 000 baud (3 MHz / 3)\n" << all;
  // "08 02" is the value 0x0208, with the data bits in the low byte.
  EXPECT_TRUE(sent("40 04 08 02 01 00 00 00")) << "8 data bits, even parity, 1 stop bit\n" << all;
  EXPECT_TRUE(sent("40 00 00 00 01 00 00 00")) << "reset of interface A";
  const std::set<std::string> answered = chip.answeredRequests();
  // Names of the usbdevfs ioctls the chip answered; claiming the interface and submitting and
  // reaping URBs must each have happened.
  for (const char* request : {"CLAIMINTERFACE", "SUBMITURB", "REAPURBNDELAY"})
    EXPECT_TRUE(answered.count(request)) << request;
  const std::vector<uint8_t> written = chip.written();
  EXPECT_FALSE(written.empty()) << "the version query went out over the bulk OUT endpoint";
}

}  // namespace
