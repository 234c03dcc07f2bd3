// A window test fixture for the links: a pseudo-terminal as COM port, a fake USB stick,
// and the receive poll fired by hand so that long waits take no time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_stick.h"
#include "gui_harness.h"
#include "pty_pair.h"

class LinkTest : public GuiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window with the poll's own timer stopped: the test fires every tick.
  Kelvaro& win();
  void tick();
  // Ticks (with a short pause between) until the trace contains `text`; true when it did.
  bool tickUntilTrace(const std::string& text, int max_ticks = 100);

  // Makes COMn a fresh pseudo-terminal; the test holds its master.
  PtyPair& addPty(int n);
  // Adds COMn, searches and connects to it.
  PtyPair& connectedPty(int n = 3);

  std::string commText();
  std::string statusText();
  std::vector<std::string> comItems();
  int countInTrace(const std::string& text);
  // Messages whose text contains `text`.
  int shown(const std::string& text);

  std::vector<std::unique_ptr<PtyPair>> ptys;
};
