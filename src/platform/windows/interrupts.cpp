#include "platform/interrupts.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// How often a wait looks at the port: Windows has no call that waits for a COM port's input
// and an event at once without overlapped I/O.
constexpr DWORD kLookEveryMs = 5;

std::atomic<bool> interrupted{false};
HANDLE interrupt_event = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      interrupted = true;
      if (interrupt_event) SetEvent(interrupt_event);
      return TRUE;
    default: return FALSE;
  }
}

// True when the port has input, or has failed (the read then says so).
bool port_has_input(int fd) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &errors, &status)) return true;
  return status.cbInQue > 0;
}

}  // namespace

void catch_interrupts() {
  interrupt_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

PortWait wait_port_or_interrupt(int fd, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (interrupted.exchange(false)) return PortWait::Interrupted;
    if (fd >= 0 && port_has_input(fd)) return PortWait::Readable;
    const long long left =
        timeout_ms < 0 ? kLookEveryMs
                       : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return PortWait::TimedOut;
    const DWORD nap = static_cast<DWORD>(std::min<long long>(left, fd >= 0 ? kLookEveryMs : left));
    if (interrupt_event) WaitForSingleObject(interrupt_event, nap);
    else Sleep(nap);
  }
}
