/*
 * Test fixture for in-process GUI tests. One FXApp is made on first use and kept for the whole
 * test program. For each test, SetUp makes a temporary data folder and points the KELVARO_*
 * environment variables at paths in it, so it must run before window() builds the Kelvaro window.
 * window() routes message boxes into `messages` and can give the window a pseudo-terminal line.
 * pump, pumpUntil and exchange drive the event loop from the test thread. Pseudo-terminal masters
 * stay open in port_masters_ until TearDown, which deletes the window, closes them and removes the
 * folder.
 */
#include "gui_harness.h"

#include <fcntl.h>
#include <termios.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

// Falls back to /tmp when mkdtemp fails.
std::string make_temp_dir() {
  char pattern[] = "/tmp/kelvaro-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

// Depth-first search in child order: a widget's own label is checked before its children, and the
// first match wins. Only FXLabel and FXGroupBox texts, their subclasses included, are compared.
FXWindow* find_in(FXWindow* root, const std::string& label) {
  for (FXWindow* child = root->getFirst(); child; child = child->getNext()) {
    if (auto* l = dynamic_cast<FXLabel*>(child)) {
      if (std::string(l->getText().text()) == label) return child;
    }
    if (auto* g = dynamic_cast<FXGroupBox*>(child)) {
      if (std::string(g->getText().text()) == label) return child;
    }
    if (FXWindow* found = find_in(child, label)) return found;
  }
  return nullptr;
}

// Matches the first widget, depth first, whose target and selector both equal those given.
FXWindow* find_by_id(FXWindow* root, FXObject* target, FXSelector id) {
  for (FXWindow* child = root->getFirst(); child; child = child->getNext()) {
    if (child->getTarget() == target && child->getSelector() == id) return child;
    if (FXWindow* found = find_by_id(child, target, id)) return found;
  }
  return nullptr;
}

}  // namespace

FXApp* GuiTest::app() {
  // Initialised once, on the first call. argc and argv are static so they outlive this lambda,
  // since init is given their addresses.
  static FXApp* instance = [] {
    static int argc = 1;
    static char name[] = "kelvaro-tests";
    static char* argv[] = {name, nullptr};
    auto* a = new FXApp("kelvaro-tests", "tests");
    a->init(argc, argv);
    a->setNormalFont(new FXFont(a, window_font));
    a->create();
    return a;
  }();
  return instance;
}

void GuiTest::SetUp() {
  data_dir = make_temp_dir();
  setenv("KELVARO_DATA_DIR", data_dir.c_str(), 1);
  ports_dir = data_dir + "/ports";
  mkdir(ports_dir.c_str(), 0755);
  setenv("KELVARO_PORTS_DIR", ports_dir.c_str(), 1);
  setenv("KELVARO_LOCK_DIR", data_dir.c_str(), 1);  // the serial ports' lock files
  setenv("KELVARO_JOBS_DIR", (data_dir + "/jobs").c_str(), 1);  // the window's job records
  // Every COM port is an absent device unless a test adds it, so the machine's own serial
  // ports never show up in the list.
  for (int n = 1; n <= 100; ++n)
    if (symlink((ports_dir + "/absent").c_str(), (ports_dir + "/COM" + std::to_string(n)).c_str()) != 0)
      ADD_FAILURE() << "could not mask COM" << n;
  unsetenv("KELVARO_SERVICE_CODE");
  unsetenv("KELVARO_STICK");
  // These folders hold the configuration file that writeConfig writes.
  mkdir((data_dir + "/Pellorin").c_str(), 0775);
  mkdir((data_dir + "/Pellorin/Kelvaro").c_str(), 0775);
  app();
}

void GuiTest::TearDown() {
  delete window_;
  window_ = nullptr;
  for (int fd : port_masters_) close(fd);
  port_masters_.clear();
  // The whole data folder is removed through the shell, with the path in single quotes.
  std::string cmd = "rm -rf '" + data_dir + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << data_dir;
}

void GuiTest::writeConfig(const std::string& content) {
  std::ofstream(data_dir + "/Pellorin/Kelvaro/Kelvaro.ini", std::ios::binary) << content;
}

Kelvaro& GuiTest::window() {
  if (!window_) {
    window_ = new Kelvaro(app());
    // The handler records each box and answers with answer_ok as it stands when the box is shown,
    // so a test can change it between boxes.
    window_->message_boxes.answer = [this](MessageKind kind, const FXString& title, const FXString& text) {
      messages.push_back({kind, title.text(), text.text()});
      return answer_ok;
    };
    window_->create();
    if (open_line) openLine(*window_);
  }
  return *window_;
}

long GuiTest::command(FXSelector id, void* data) {
  // Sent with a null sender as a SEL_COMMAND with `id`, the same message a widget sends on a
  // press.
  return window().handle(nullptr, FXSEL(SEL_COMMAND, id), data);
}

void GuiTest::pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // runWhileEvents handles everything pending, and runOneEvent(false) returns without blocking,
  // which lets due timers fire. The 1 ms sleep keeps the loop from spinning.
  while (std::chrono::steady_clock::now() < until) {
    app()->runWhileEvents();
    app()->runOneEvent(false);
    usleep(1000);
  }
  // The forced refresh runs the widgets' update handlers, so enabled states and texts match the
  // window's state when pump returns.
  app()->forceRefresh();
  app()->refresh();
  app()->runWhileEvents();
}

void GuiTest::settleStartUp(Kelvaro& w) {
  // The loop runs chores only when nothing else is pending, which the tests' loop seldom is.
  if (!app()->hasChore(&w, Kelvaro::ID_COM_SEARCH_CHORE)) return;
  // The chore is removed before its handler is called, so the loop cannot run the COM search a
  // second time.
  app()->removeChore(&w, Kelvaro::ID_COM_SEARCH_CHORE);
  w.handle(app(), FXSEL(SEL_CHORE, Kelvaro::ID_COM_SEARCH_CHORE), nullptr);
}

bool GuiTest::exchange(FXSelector id) {
  command(id);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (window().pending_reply != 0 && std::chrono::steady_clock::now() < until) pump(20);
  return window().pending_reply == 0 && window().comm_bar->getStatusLine()->getNormalText() == COMM_BAR_DONE_TEXT;
}

bool GuiTest::pumpUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pump(10);
  }
  return true;
}

bool GuiTest::connectTo(const std::string& ports_folder, const std::string& config) {
  setenv("KELVARO_PORTS_DIR", ports_folder.c_str(), 1);
  writeConfig(config);
  command(Kelvaro::ID_CONNECT);
  // Judged straight after the command, with no event loop run in between.
  return window().com_connected == 1;
}

FXWindow* GuiTest::findByLabel(const std::string& label) { return find_in(&window(), label); }

FXWindow* GuiTest::findById(FXSelector id) { return find_by_id(&window(), &window(), id); }

bool GuiTest::isEnabled(FXSelector id) {
  FXWindow* widget = findById(id);
  if (!widget) {
    ADD_FAILURE() << "no widget sends identifier " << id;
    return false;
  }
  // The refresh runs the update handlers that enable or disable the widget, so the answer reflects
  // the current state.
  app()->forceRefresh();
  return widget->isEnabled();
}

void GuiTest::addPort(int n) {
  // A failed ASSERT returns from this function at once. The master stays open until TearDown, so
  // the slave named by the link keeps existing.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  port_masters_.push_back(master);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string link = ports_dir + "/COM" + std::to_string(n);
  // Removes the absent-port mask that SetUp put there.
  unlink(link.c_str());
  ASSERT_EQ(symlink(ptsname(master), link.c_str()), 0) << link;
}

void GuiTest::openLine(Kelvaro& w) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  port_masters_.push_back(master);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // The slave is opened here, non-blocking and raw, so bytes pass unchanged and writes never wait
  // for the test to read. The master is kept open, so the line stays up.
  const int line = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(line, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(line, TCSANOW, &raw), 0);
  w.com_handle = line;  // closed by the window, as a port it opened
  w.com_connected = 1;
}

std::vector<std::string> GuiTest::tabLabels() {
  std::vector<std::string> labels;
  // Only FXTabItem children are counted, in the book's order.
  for (FXWindow* child = window().tab_book->getFirst(); child; child = child->getNext())
    if (auto* item = dynamic_cast<FXTabItem*>(child)) labels.push_back(item->getText().text());
  return labels;
}

std::string GuiTest::traceText() { return window().trace_text->getText().text(); }
