// kelvaro-cli through the USB radio stick: the simulator's stick relays to the board chosen
// with --board.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_process.h"
#include "sim_process.h"

namespace {

const char* const BOARD_2 = "2ED2-21000002-01-0E";  // any case: the address as the board list shows it

class CliThroughTheStick : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ready()) << sim_.log();
    setenv("KELVARO_STICK", sim_.stickLocation().c_str(), 1);
  }
  void TearDown() override { unsetenv("KELVARO_STICK"); }

  SimProcess sim_{{"--boards", "2"}};
};

TEST_F(CliThroughTheStick, ReadsAndAppliesTheBoardChosen) {
  CliResult read = run_cli(sim_.dir(), {"read", "--stick", "--board", BOARD_2});
  ASSERT_EQ(read.exit_code, 0) << read.err << sim_.log();
  EXPECT_NE(read.out.find("\"id\": \"21000002\""), std::string::npos) << read.out;
  EXPECT_NE(sim_.log().find(" selected"), std::string::npos) << sim_.log();

  std::string site = read.out;
  const size_t t1 = site.find("\"t1\": 900");
  ASSERT_NE(t1, std::string::npos) << site;
  site.replace(t1, 9, "\"t1\": 450");
  write_file(sim_.dir() + "/site.json", site);
  CliResult apply = run_cli(sim_.dir(), {"apply", sim_.dir() + "/site.json", "--board", BOARD_2});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err << sim_.log();
  EXPECT_NE(apply.out.find("meter1.t1: 900 -> 450 (written, verified)\n"), std::string::npos) << apply.out;
  EXPECT_NE(sim_.log().find("stick: board deselected"), std::string::npos) << "the stick is left without a board";
}

TEST_F(CliThroughTheStick, ABoardOutOfRangeOrNoStickIsNamed) {
  CliResult far = run_cli(sim_.dir(), {"read", "--stick", "--board", "2ed2-29999999-01-0e"});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_EQ(far.err,
            "kelvaro-cli: board 2ed2-29999999-01-0e: the board did not answer over the air (is it in radio range? move "
            "closer to it)\n");

  CliResult bad = run_cli(sim_.dir(), {"read", "--stick", "--board", "2ed2-2100000Z-01-0e"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err,
            "kelvaro-cli: --board \"2ed2-2100000Z-01-0e\" is not a board address (mmmm-iiiiiiii-vv-tt, e.g. "
            "2ed2-21000001-01-0e) (see kelvaro-cli --help)\n");
  CliResult both = run_cli(sim_.dir(), {"read", "--stick", "--board", BOARD_2, "--port", "COM1"});
  EXPECT_EQ(both.exit_code, 2);

  setenv("KELVARO_STICK", ("sim:" + sim_.dir() + "/no-socket").c_str(), 1);
  CliResult none = run_cli(sim_.dir(), {"read", "--board", BOARD_2});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err.rfind("kelvaro-cli: the USB radio stick cannot be used: Config USB stick not found! Plug in", 0), 0u)
      << none.err;
  EXPECT_NE(none.err.find("run kelvaro-cli again"), std::string::npos) << none.err;
}

}  // namespace
