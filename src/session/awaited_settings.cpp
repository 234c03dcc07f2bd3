#include "session/awaited_settings.h"

namespace {
bool valid(int which, std::size_t count) { return which >= 0 && static_cast<std::size_t>(which) < count; }
}  // namespace

void AwaitedSettings::expect(int which, int silent_ticks) {
  if (valid(which, ticks_left_.size())) ticks_left_[which] = silent_ticks;
}

void AwaitedSettings::silentTick() {
  for (int& ticks : ticks_left_)
    if (ticks > 0) --ticks;
}

bool AwaitedSettings::take(int which) {
  if (!valid(which, ticks_left_.size()) || ticks_left_[which] == 0) return false;
  ticks_left_[which] = 0;
  return true;
}

void AwaitedSettings::forgetAll() { ticks_left_.fill(0); }
