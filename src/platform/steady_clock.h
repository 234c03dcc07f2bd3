// Milliseconds of the monotonic clock: the time the window's state machines are fed with.
#pragma once

#include <chrono>

inline long long steady_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
