// xdg-open, started without a shell: the page's path goes to it as one argument, as a file URL.
#include "platform/open_in_browser.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

namespace {

constexpr int kOpenerMissing = 127;

std::string file_url(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string program(path, static_cast<size_t>(n));
  return program.substr(0, program.rfind('/'));
}

}  // namespace

std::string open_in_browser(const std::string& path) {
  std::string url = file_url(path);
  char opener_name[] = "xdg-open";
  char* argv[] = {opener_name, url.data(), nullptr};
  // A child starts the opener and ends at once, so the opener (and a browser it may keep in
  // the foreground) belongs to init: the window neither waits for it nor leaves a zombie.
  const pid_t child = fork();
  if (child < 0) return std::string("Could not start the browser: ") + std::strerror(errno);
  if (child == 0) {
    setsid();
    pid_t opener = 0;
    _exit(posix_spawnp(&opener, opener_name, nullptr, nullptr, argv, environ) == 0 ? 0 : kOpenerMissing);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return "Could not start xdg-open, which opens the desktop's browser: install the package xdg-utils, or open " +
         path + " in a browser yourself";
}

std::vector<std::string> manual_locations() {
  const std::string folder = program_folder();
  return {folder + "/manual/manual.html", folder + "/../share/kelvaro/manual/manual.html"};
}
