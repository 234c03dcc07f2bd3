// A window in service mode connected on COM 7 to kelvaro-sim, which has an option board at
// address 1 in Meter 1 of its dongle: for the end-to-end tests of the service tabs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui_harness.h"
#include "sim_process.h"

class ServiceOnSimulator : public GuiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  size_t traceCount(const std::string& text);
  bool traced(const std::string& text) { return traceCount(text) > 0; }

  std::unique_ptr<SimProcess> sim;
};
