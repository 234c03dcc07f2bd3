/*
 * Builds the link-test fixture on top of GuiTest. The stick is pointed at a socket that does not
 * exist and the stick prefix is set, with a default configuration written. win() removes the
 * window's ID_TIMER timeout, so the receive poll runs only when tick() calls onTimer itself.
 * tick() also removes whatever timeout that call set again. Pseudo-terminals from addPty stay in
 * ptys until TearDown.
 */
#include "link_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/com_names.h"
#include "platform/stick_connection.h"

void LinkTest::SetUp() {
  GuiTest::SetUp();
  setenv("KELVARO_STICK", "sim:/nonexistent/kelvaro-stick.sock", 1);  // no stick unless a test serves one
  setenv("KELVARO_STICK_PREFIX", "PL", 1);
  writeConfig("COM  1;\n");  // Connect remembers its port here; tests of that file write their own
}

void LinkTest::TearDown() {
  GuiTest::TearDown();
  close_Dongle();
  ptys.clear();
  unsetenv("KELVARO_STICK");
  unsetenv("KELVARO_STICK_PREFIX");
}

Kelvaro& LinkTest::win() {
  Kelvaro& w = window();
  app()->removeTimeout(&w, Kelvaro::ID_TIMER);
  return w;
}

void LinkTest::tick() {
  win().onTimer(nullptr, 0, nullptr);
  app()->removeTimeout(&win(), Kelvaro::ID_TIMER);
}

// 10 ms pause between ticks, so the default 100 ticks wait at least about a second.
bool LinkTest::tickUntilTrace(const std::string& text, int max_ticks) {
  for (int i = 0; i < max_ticks; ++i) {
    tick();
    if (traceText().find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

PtyPair& LinkTest::addPty(int n) {
  ptys.push_back(std::make_unique<PtyPair>());
  PtyPair& pty = *ptys.back();
  EXPECT_TRUE(pty.ok());
  EXPECT_TRUE(pty.linkAs(ports_dir, n));
  return pty;
}

// The search runs before Connect. EXPECT rather than ASSERT lets the pty be returned even when the
// port did not open.
PtyPair& LinkTest::connectedPty(int n) {
  PtyPair& pty = addPty(n);
  win();
  command(Kelvaro::ID_COM_SEARCH);
  command(Kelvaro::ID_CONNECT);
  EXPECT_EQ(win().com_connected, 1);
  return pty;
}

std::string LinkTest::commText() { return win().comm_bar->getStatusLine()->getNormalText().text(); }
std::string LinkTest::statusText() { return win().status_bar->getStatusLine()->getNormalText().text(); }

std::vector<std::string> LinkTest::comItems() {
  std::vector<std::string> items;
  // One item for each list row, in list order.
  for (int i = 0; i < win().com_list->getNumItems(); ++i) items.push_back(com_item_of_entry(win().com_list->getItemText(i).text()));
  return items;
}

int LinkTest::countInTrace(const std::string& text) {
  const std::string trace = traceText();
  int count = 0;
  // Each search resumes one character past the last hit, so overlaps count: "aa" in "aaa" counts
  // 2.
  for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++count;
  return count;
}

// Counts messages, not occurrences: a message containing `text` twice counts once.
int LinkTest::shown(const std::string& text) {
  int count = 0;
  for (const ShownMessage& m : messages)
    if (m.text.find(text) != std::string::npos) ++count;
  return count;
}
