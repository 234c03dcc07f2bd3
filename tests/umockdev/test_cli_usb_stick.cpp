// kelvaro-cli through a USB radio stick as a real one is reached: libftdi1 and libusb against
// an FTDI chip emulated under umockdev, the simulator's stick behind it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_process.h"
#include "emulated_ftdi_chip.h"
#include "sim_process.h"

namespace {

TEST(CliThroughTheUsbChip, ReadsTheBoardChosen) {
  if (!UsbTestbed::available()) GTEST_SKIP() << "needs umockdev-wrapper";
  SimProcess sim({"--boards", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  UsbTestbed testbed;
  EmulatedFtdiChip chip(testbed, 1, simulator_stick_serial(sim.stickSocket()), sim.stickSocket());
  unsetenv("KELVARO_STICK");  // the libftdi1 back end
  CliResult read = run_cli(sim.dir(), {"read", "--stick", "--board", "2ed2-21000002-01-0e"});
  ASSERT_EQ(read.exit_code, 0) << read.err << sim.log();
  EXPECT_NE(read.out.find("\"id\": \"21000002\""), std::string::npos) << read.out;
  EXPECT_FALSE(chip.written().empty());
}

}  // namespace
