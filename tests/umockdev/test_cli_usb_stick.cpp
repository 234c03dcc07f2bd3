// kelvaro-cli through a USB radio stick as a real one is reached: libftdi1 and libusb against
// an FTDI chip emulated under umockdev, the simulator's stick behind it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_process.h"
#include "emulated_ftdi_chip.h"
#include "sim_process.h"

namespace {

// Reads one of the two simulated boards through the emulated chip. It checks that the reply names
// that board's id and that the host really wrote bytes to the chip's serial line, so the answer
// came through the chip.
TEST(CliThroughTheUsbChip, ReadsTheBoardChosen) {
  if (!UsbTestbed::available()) GTEST_SKIP() << "needs umockdev-wrapper";
  SimProcess sim({"--boards", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  UsbTestbed testbed;
  // The chip gets the serial the simulator gives its stick and is wired to the same socket, so the
  // CLI sees it as that stick.
  EmulatedFtdiChip chip(testbed, 1, simulator_stick_serial(sim.stickSocket()), sim.stickSocket());
  unsetenv("KELVARO_STICK");  // the libftdi1 back end
  CliResult read = run_cli(sim.dir(), {"read", "--stick", "--board", "2ed2-21000002-01-0e"});
  ASSERT_EQ(read.exit_code, 0) << read.err << sim.log();
  EXPECT_NE(read.out.find("\"id\": \"21000002\""), std::string::npos) << read.out;
  EXPECT_FALSE(chip.written().empty());
}

// Runs a two-row plan with --stick. The result file must hold a header plus one line per board,
// and each line is checked only by its prefix. The leading 2 and 3 follow the rows' positions
// after the plan's header line.
TEST(CliThroughTheUsbChip, RunsABatchBoardByBoard) {
  if (!UsbTestbed::available()) GTEST_SKIP() << "needs umockdev-wrapper";
  SimProcess sim({"--boards", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  UsbTestbed testbed;
  EmulatedFtdiChip chip(testbed, 1, simulator_stick_serial(sim.stickSocket()), sim.stickSocket());
  unsetenv("KELVARO_STICK");
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, "dongle,board,meter1.t1\n21000001,2ed2-21000001-01-0e,600\n21000002,2ed2-21000002-01-0e,700\n");
  CliResult batch = run_cli(sim.dir(), {"batch", plan, "--stick"});
  ASSERT_EQ(batch.exit_code, 0) << batch.out << batch.err << sim.log();
  const auto result = lines_of(file_text(sim.dir() + "/plan-result.csv"));
  ASSERT_EQ(result.size(), 3u);
  // rfind(prefix, 0) == 0 is a starts-with test; the tail of each result line is not fixed.
  EXPECT_EQ(result[1].rfind("2,21000001,verified,meter1.t1,", 0), 0u) << result[1];
  EXPECT_EQ(result[2].rfind("3,21000002,verified,meter1.t1,", 0), 0u) << result[2];
}

}  // namespace
