// The program's icon on its windows, as task bars and docks read it (_NET_WM_ICON), and the
// window class the desktop entry names.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/window_icon.h"
#include "gui_harness.h"
#include "update_test_support.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Size = std::pair<unsigned long, unsigned long>;

// The images of a window's _NET_WM_ICON as (width, height), after checking that the data
// holds exactly their pixels.
std::vector<Size> icon_sizes(Display* display, Window window) {
  // Asks for up to 1 << 20 items of the property. For format 32, Xlib hands the data back as an
  // array of long, which is why it is read as unsigned long below.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Size> sizes;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
    return sizes;
  const auto* cardinals = reinterpret_cast<const unsigned long*>(data);
  // Each image is stored as width, height and then width * height pixels. Example: a 16x16 image
  // moves i from 0 to 2 + 256 = 258, where the next image starts.
  for (unsigned long i = 0; data && format == 32 && i + 2 <= count;) {
    const Size size{cardinals[i], cardinals[i + 1]};
    i += 2 + size.first * size.second;
    // An image whose pixels would run past the data returned is not counted, and the scan stops
    // there.
    if (i > count) break;
    sizes.push_back(size);
  }
  if (data) XFree(data);
  return sizes;
}

// The expected images and their order: 16x16, then 32x32, then 48x48.
const std::vector<Size> kIconSizes = {{16, 16}, {32, 32}, {48, 48}};

struct ClassHint {
  std::string name, klass;
};

ClassHint class_hint(Display* display, Window window) {
  XClassHint hint{};
  // On failure both names are empty. On success Xlib allocates both strings, and they must be
  // released with XFree once they are copied.
  if (!XGetClassHint(display, window, &hint)) return {};
  ClassHint result{hint.res_name, hint.res_class};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return result;
}

std::vector<Window> top_level_windows(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> windows;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    windows.assign(children, children + count);
  if (children) XFree(children);
  return windows;
}

// A top-level window not among `before` whose title holds `title`, or None.
long window_pid(Display* display, Window window) {
  // Returns -1 when the window has no _NET_WM_PID property or it does not hold exactly one value.
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data && items == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// A new window of the process `pid` (other test programs may open windows with the same title
// on the same display meanwhile).
Window new_window_titled(Display* display, const std::vector<Window>& before, const std::string& title, pid_t pid) {
  // Windows that existed before the program started, windows of other processes, and windows
  // without a name are all skipped before the title is compared.
  for (Window window : top_level_windows(display)) {
    if (std::find(before.begin(), before.end(), window) != before.end()) continue;
    if (window_pid(display, window) != pid) continue;
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name) continue;
    const bool found = std::string(name).find(title) != std::string::npos;
    XFree(name);
    if (found) return window;
  }
  return None;
}

// FOX gives the display as void*, so it is cast to an Xlib Display pointer here.
Display* display_of(FXApp* app) { return static_cast<Display*>(app->getDisplay()); }

}  // namespace

TEST(NetWmIcon, PixelsBecomeArgbAfterTheirSize) {
  const FXColor pixels[] = {FXRGBA(0x11, 0x22, 0x33, 0xFF), FXRGBA(0xF2, 0xA9, 0x00, 0x80),
                            FXRGBA(0x0B, 0x3D, 0x6E, 0x00)};
  std::vector<unsigned long> cardinals = {7};  // what an earlier image left
  append_net_wm_icon(cardinals, pixels, 3, 1);
  // The earlier content (7) is kept. Then come width 3 and height 1, and each pixel with alpha in
  // the top byte followed by red, green and blue: FXRGBA(0x11, 0x22, 0x33, 0xFF) becomes
  // 0xFF112233.
  EXPECT_EQ(cardinals, (std::vector<unsigned long>{7, 3, 1, 0xFF112233, 0x80F2A900, 0x000B3D6E}));
}

TEST(ProgramWindow, HasTheDesktopEntrysClassAndTheIcon) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X display";
  char data_dir[] = "/tmp/kelvaro-window.XXXXXX";
  ASSERT_NE(mkdtemp(data_dir), nullptr);
  std::filesystem::create_directories(std::string(data_dir) + "/Pellorin/Kelvaro");
  const std::vector<Window> before = top_level_windows(display);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KELVARO_DATA_DIR", data_dir, 1);
    execl(KELVARO_BIN_PATH, "kelvaro", static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit ends the forked copy without running atexit handlers or
    // the test framework's teardown twice.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  Window window = None;
  // Polls every 50 ms for up to 200 tries, about 10 s, until the new process shows its window.
  for (int tries = 0; tries < 200 && window == None; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window = new_window_titled(display, before, "tessaro InstallTool", pid);
  }
  // The properties are read while the child still runs, and the assertions come only after
  // cleanup, so a failed assertion cannot leave the child running or the temporary folder behind.
  ClassHint hint;
  std::vector<Size> sizes;
  if (window != None) {
    hint = class_hint(display, window);
    sizes = icon_sizes(display, window);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  std::filesystem::remove_all(data_dir);

  ASSERT_NE(window, None) << "the program's window did not appear";
  EXPECT_EQ(hint.name, "kelvaro");
  EXPECT_EQ(hint.klass, "Kelvaro");
  EXPECT_EQ(sizes, kIconSizes);
}

class WindowIconTest : public GuiTest {};

TEST_F(WindowIconTest, MainWindowAndAboutBoxCarryTheIcon) {
  EXPECT_EQ(icon_sizes(display_of(app()), window().id()), kIconSizes);

  std::vector<Size> about_sizes;
  bool shown = false;
  ModalSteps steps(app());
  steps.at(100, [&] {
    // The About box's icon is read inside the modal step, because the dialog exists only while it
    // is shown.
    if (auto* dialog = dynamic_cast<FXDialogBox*>(app()->getModalWindow())) {
      shown = true;
      about_sizes = icon_sizes(display_of(app()), dialog->id());
    }
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_ABOUT);
  ASSERT_TRUE(shown);
  EXPECT_EQ(about_sizes, kIconSizes);
}
