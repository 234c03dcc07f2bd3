/*
 * Draws every line fault from the one seeded generator; the order of calls fixes which faults a
 * run gets.
 */
#include "faults.h"

bool Faults::chance(double p) {
  // Returns early without drawing a number when the probability is 0 or below.
  if (p <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

bool Faults::drop_frame() { return chance(settings.drop_frames); }

unsigned Faults::corrupt(Bytes& frame) {
  unsigned changed = 0;
  for (uint8_t& b : frame) {
    if (!chance(settings.corrupt_bytes)) continue;
    // XOR with 1..255 is never zero, so every chosen byte really changes.
    b ^= static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
    ++changed;
  }
  return changed;
}

int Faults::extra_delay_ms() {
  if (settings.delay_max_ms <= 0) return 0;
  return std::uniform_int_distribution<int>(0, settings.delay_max_ms)(rng_);
}

bool Faults::stray_byte(uint8_t& noise) {
  if (!chance(settings.stray_byte)) return false;
  if (settings.stray_value >= 0)
    noise = static_cast<uint8_t>(settings.stray_value);
  else
    noise = std::uniform_int_distribution<int>(0, 1)(rng_) ? 0xFF : 0x00;
  return true;
}
