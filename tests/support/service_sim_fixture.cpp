#include "service_sim_fixture.h"

#include <chrono>
#include <cstdlib>

void ServiceOnSimulator::SetUp() {
  GuiTest::SetUp();
  SimProcess::Config config;
  config.stick = false;
  sim = std::make_unique<SimProcess>(config, std::vector<std::string>{"--meter", "1"});
  ASSERT_TRUE(sim->ready()) << sim->log();
  setenv("KELVARO_PORTS_DIR", sim->portsDir().c_str(), 1);
  writeConfig("COM  7;\n@qzr_40293517;\n");
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(window().com_connected, 1) << traceText();
}

void ServiceOnSimulator::TearDown() {
  sim.reset();
  GuiTest::TearDown();
}

bool ServiceOnSimulator::pumpUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pump(10);
  }
  return true;
}

size_t ServiceOnSimulator::traceCount(const std::string& text) {
  std::string trace = traceText();
  size_t n = 0;
  for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
  return n;
}
