#include "gui_harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

std::string make_temp_dir() {
  char pattern[] = "/tmp/kelvaro-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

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

}  // namespace

FXApp* GuiTest::app() {
  static FXApp* instance = [] {
    static int argc = 1;
    static char name[] = "kelvaro-tests";
    static char* argv[] = {name, nullptr};
    auto* a = new FXApp("kelvaro-tests", "tests");
    a->init(argc, argv);
    a->create();
    return a;
  }();
  return instance;
}

void GuiTest::SetUp() {
  data_dir = make_temp_dir();
  setenv("KELVARO_DATA_DIR", data_dir.c_str(), 1);
  std::string ports = data_dir + "/ports";
  mkdir(ports.c_str(), 0755);
  setenv("KELVARO_PORTS_DIR", ports.c_str(), 1);
  mkdir((data_dir + "/Pellorin").c_str(), 0775);
  mkdir((data_dir + "/Pellorin/Kelvaro").c_str(), 0775);
  app();
}

void GuiTest::TearDown() {
  delete window_;
  window_ = nullptr;
  std::string cmd = "rm -rf '" + data_dir + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << data_dir;
}

void GuiTest::writeConfig(const std::string& content) {
  std::ofstream(data_dir + "/Pellorin/Kelvaro/Kelvaro.ini", std::ios::binary) << content;
}

Kelvaro& GuiTest::window() {
  if (!window_) {
    window_ = new Kelvaro(app());
    window_->message_boxes.answer = [this](MessageKind kind, const FXString& title, const FXString& text) {
      messages.push_back({kind, title.text(), text.text()});
      return answer_ok;
    };
    window_->create();
  }
  return *window_;
}

long GuiTest::command(FXSelector id, void* data) {
  return window().handle(nullptr, FXSEL(SEL_COMMAND, id), data);
}

void GuiTest::pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    app()->runWhileEvents();
    app()->runOneEvent(false);
    usleep(1000);
  }
  app()->forceRefresh();
  app()->refresh();
  app()->runWhileEvents();
}

FXWindow* GuiTest::findByLabel(const std::string& label) { return find_in(&window(), label); }

std::vector<std::string> GuiTest::tabLabels() {
  std::vector<std::string> labels;
  for (FXWindow* child = window().tab_book->getFirst(); child; child = child->getNext())
    if (auto* item = dynamic_cast<FXTabItem*>(child)) labels.push_back(item->getText().text());
  return labels;
}

std::string GuiTest::traceText() { return window().trace_text->getText().text(); }
