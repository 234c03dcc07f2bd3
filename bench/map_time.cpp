// Start-up to the window mapped, told by the X server itself: the time from starting a program
// to the MapNotify of its first top-level window, with no polling that competes with the program
// for the processor. Programs alternate, each run once per round.
// Usage: map_time ROUNDS PROGRAM...   prints each program's median in milliseconds, one a line.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Milliseconds until a child window of the root is mapped; -1 when none is within 10 s.
double one_start(Display* display, const char* program) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  double ms = -1;
  const int fd = ConnectionNumber(display);
  while (ms < 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && ms < 0)
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    if (ms >= 0) break;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{0, 100000};
    select(fd + 1, &readable, nullptr, nullptr, &wait);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XSync(display, False);
  while (XPending(display)) {  // the unmapping of the window just closed
    XEvent event;
    XNextEvent(display, &event);
  }
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS PROGRAM...\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: no X display\n", argv[0]);
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const int rounds = std::atoi(argv[1]);
  std::vector<std::vector<double>> times(argc - 2);
  for (int round = 0; round < rounds; ++round)
    for (int p = 2; p < argc; ++p) {
      const double ms = one_start(display, argv[p]);
      if (ms < 0) {
        std::fprintf(stderr, "%s: %s mapped no window\n", argv[0], argv[p]);
        return 1;
      }
      times[p - 2].push_back(ms);
    }
  for (const auto& t : times) std::printf("%.1f\n", median(t));
  return 0;
}
