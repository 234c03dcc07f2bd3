// kelvaro-sim: the other side of Kelvaro's links, for tests and for trying the program
// without hardware. See --help and sim/README.md.
#include <cstdio>
#include <string>

#include "options.h"
#include "simulator.h"

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "kelvaro-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  Simulator simulator(options);
  if (!simulator.open()) return 1;
  std::printf("%s\n", simulator.ready_line().c_str());
  std::fflush(stdout);
  return simulator.run();
}
