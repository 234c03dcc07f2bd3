// The ways a test's window can reach kelvaro-sim's radio stick. Each test program that runs
// stick sessions defines stick_paths(): the plain test programs use the simulator's socket
// (the virtual-stick back end); the one under umockdev goes through libftdi1 and libusb to an
// emulated FTDI chip that carries the same bytes.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct StickPath {
  std::string name;
  // Points the program at the stick served on `stick_socket`; keep the result while the
  // program uses the stick.
  std::function<std::shared_ptr<void>(const std::string& stick_socket)> attach;
};

inline std::ostream& operator<<(std::ostream& out, const StickPath& path) { return out << path.name; }

StickPath socket_stick_path();
std::vector<StickPath> stick_paths();  // defined once in each test program
