// In-process GUI testing: one FXApp on the virtual display for the whole test program,
// a fresh Kelvaro window for each test, message boxes answered without a modal loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Kelvaro.h"

struct ShownMessage {
  MessageKind kind;
  std::string title;
  std::string text;
};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the configuration file (in a fresh temporary data folder) before the window is made.
  void writeConfig(const std::string& content);
  // Builds the window; call after writeConfig() when a test needs one.
  Kelvaro& window();

  // Sends a command to the window as a button press would.
  long command(FXSelector id, void* data = nullptr);
  // Runs the event loop for about `ms` milliseconds (timers fire, updates run).
  void pump(int ms);
  // Runs the event loop until `w` has done what it leaves for once it is shown (the COM search).
  void settleStartUp(Kelvaro& w);
  // Sends a command and waits (at most 5 s) for the receive poll to end the wait; true when
  // the reply came (the status line shows "  ...Done").
  bool exchange(FXSelector id);
  // Runs the event loop until `done` holds; false when it has not after `timeout_ms`.
  bool pumpUntil(const std::function<bool()>& done, int timeout_ms = 3000);
  // Makes the COM ports those of `ports_folder` (a simulator's), writes the configuration
  // file and presses Connect; true when the port opened.
  bool connectTo(const std::string& ports_folder, const std::string& config = "COM  7;\n");

  // Widgets found by their label under the window (labels, buttons, group boxes, tabs).
  FXWindow* findByLabel(const std::string& label);
  // The widget that sends `id` to the window, or null.
  FXWindow* findById(FXSelector id);
  // Whether the widget that sends `id` is enabled after the toolkit's refresh.
  bool isEnabled(FXSelector id);
  std::vector<std::string> tabLabels();
  std::string traceText();

  // Gives the window an open COM port at once: a pseudo-terminal that takes whatever is sent
  // (for tests of what the commands send; a command needs an open port to send anything).
  void openLine(Kelvaro& w);

  // Makes COMn a pseudo-terminal in the ports folder, so the COM port search finds it.
  // All other COM ports are absent.
  void addPort(int n);
  std::string ports_dir;

  std::string data_dir;
  std::vector<ShownMessage> messages;
  bool answer_ok = true;  // how OK/Cancel and Yes/No boxes are answered
  bool open_line = false;  // window() opens a line (openLine) for the new window

  static FXApp* app();

 private:
  Kelvaro* window_ = nullptr;
  std::vector<int> port_masters_;
};
