/*
 * Starts the simulator without a stick, with the arguments "--meter" and "1", then connects the
 * window through the simulator's ports folder. The configuration has COM 7 and one more line. A
 * simulator that is not ready stops the test with its log, and a failed connect stops it with the
 * trace. TearDown stops the simulator before the GUI teardown deletes the window.
 */
#include "service_sim_fixture.h"


void ServiceOnSimulator::SetUp() {
  GuiTest::SetUp();
  SimProcess::Config config;
  config.stick = false;
  sim = std::make_unique<SimProcess>(config, std::vector<std::string>{"--meter", "1"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  ASSERT_TRUE(connectTo(sim->portsDir(), "COM  7;\n@qzr_40293517;\n")) << traceText();
}

void ServiceOnSimulator::TearDown() {
  sim.reset();
  GuiTest::TearDown();
}

// Each search resumes one character past the last hit, so overlapping occurrences all count.
size_t ServiceOnSimulator::traceCount(const std::string& text) {
  std::string trace = traceText();
  size_t n = 0;
  for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
  return n;
}
