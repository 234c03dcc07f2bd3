#include "gui_harness.h"

using WindowTest = GuiTest;

TEST_F(WindowTest, WithoutConfigurationShowsTheBasicTabs) {
  EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Main", "Dongle", "Meter 1", "Meter 2", "Meter 3", "Meter 4", "Trace"}));
  EXPECT_STREQ(window().status_bar->getStatusLine()->getNormalText().text(), "Serial not connected.");
}
