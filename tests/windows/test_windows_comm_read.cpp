// Reading the COM port when its USB adapter is pulled out. Wine keeps a pty answering, so the
// port's calls are played here: the read reports the loss (-1, "Serial line lost") whether
// ReadFile fails or keeps answering with nothing while ClearCommError fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/windows/comm_read.h"

namespace {

struct FakePort {
  bool read_fails = false;
  std::string waiting;  // the bytes the next read brings
  bool state_fails = false;
  int state_asked = 0;
};
FakePort port;

BOOL WINAPI fake_read_file(HANDLE, LPVOID buffer, DWORD wanted, LPDWORD got, LPOVERLAPPED) {
  if (port.read_fails) return FALSE;
  *got = static_cast<DWORD>(std::min<size_t>(wanted, port.waiting.size()));
  port.waiting.copy(static_cast<char*>(buffer), *got);
  return TRUE;
}

BOOL WINAPI fake_clear_comm_error(HANDLE, LPDWORD errors, LPCOMSTAT) {
  ++port.state_asked;
  *errors = 0;
  return port.state_fails ? FALSE : TRUE;
}

}  // namespace

TEST(WindowsCommRead, APulledOutAdapterIsTheLineLost) {
  const struct {
    const char* why;
    FakePort port;
    int result;
    int state_asked;
  } cases[] = {
      {"bytes arrived", {false, "\x10\x5b", false, 0}, 2, 0},
      {"nothing arrived on a present port", {false, "", false, 0}, 0, 1},
      {"the read fails (the driver reports the device gone)", {true, "", false, 0}, -1, 0},
      {"the read brings nothing and the state fails (usbser after unplugging)", {false, "", true, 0}, -1, 1},
  };
  for (const auto& c : cases) {
    port = c.port;
    unsigned char buffer[16] = {};
    EXPECT_EQ(read_comm(nullptr, buffer, sizeof buffer, fake_read_file, fake_clear_comm_error), c.result) << c.why;
    EXPECT_EQ(port.state_asked, c.state_asked) << c.why;
  }
}
