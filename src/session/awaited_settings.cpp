/*
 * Counts outstanding Gets per target, each with one silence countdown: expect arms the countdown
 * and adds a Get, silentTick clears the Gets when the countdown runs out, and take spends one.
 */
#include "session/awaited_settings.h"

namespace {
bool valid(int which, std::size_t count) { return which >= 0 && static_cast<std::size_t>(which) < count; }
}  // namespace

void AwaitedSettings::expect(int which, int silent_ticks) {
  if (!valid(which, awaited_.size())) return;
  awaited_[which].ticks_left = silent_ticks;
  ++awaited_[which].gets;
}

void AwaitedSettings::silentTick() {
  for (Awaited& read : awaited_)
    if (read.ticks_left > 0 && --read.ticks_left == 0) read.gets = 0;
}

bool AwaitedSettings::take(int which) {
  if (!valid(which, awaited_.size()) || awaited_[which].ticks_left == 0) return false;
  // The last awaited reply also ends the wait.
  if (--awaited_[which].gets == 0) awaited_[which].ticks_left = 0;
  return true;
}

void AwaitedSettings::forgetAll() { awaited_.fill({}); }
