// A batch whose plan names the dongles by their serial numbers, against the simulator's
// sequence of dongles.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_process.h"
#include "sim_process.h"

namespace {

TEST(CliSerialPlan, DonglesAreFoundByTheirSerialNumbers) {
  SimProcess::Config config;
  config.stick = false;
  SimProcess sim(config, {"--dongle-sequence", "2", "--swap-pause", "150", "--swap-gap", "100"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const std::string plan = sim.dir() + "/plan.csv";
  write_file(plan, "serial,meter1.t1\nS0000002,62\nS0000001,61\n");
  CliResult batch = run_cli(sim.dir(), {"batch", plan, "--port", sim.comLink(), "--timeout", "300", "--poll-interval",
                                        "50", "--wait", "10"});
  ASSERT_EQ(batch.exit_code, 0) << batch.out << batch.err << sim.log();
  std::istringstream result(file_text(sim.dir() + "/plan-result.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(result, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // The first dongle connected is the plan's second row.
  EXPECT_EQ(lines[1].rfind("3,serial S0000001,verified,meter1.t1,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("2,serial S0000002,verified,meter1.t1,", 0), 0u) << lines[2];
  EXPECT_NE(batch.out.find("[1/2] serial S0000001: meter slot 1 written\n"), std::string::npos) << batch.out;
  EXPECT_NE(sim.log().find("get dongle version"), std::string::npos) << sim.log();
}

}  // namespace
