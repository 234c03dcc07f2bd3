// Line faults, drawn from one seeded generator so that a run can be repeated exactly.
#pragma once

#include <cstdint>
#include <random>

#include "bytes.h"

struct FaultSettings {
  double drop_frames = 0;     // probability that a frame the simulator sends is lost
  double corrupt_bytes = 0;   // probability that a byte it sends is changed
  int delay_max_ms = 0;       // each frame it sends waits 0..this many ms more
  double stray_byte = 0;      // probability that one noise byte goes before a frame
  int stray_value = -1;       // that byte's value; -1: 0x00 or 0xFF, as a line turning round gives
  long silent_after = -1;     // answer nothing after this many received frames (-1: never)
  long hangup_after = -1;     // hang up the pty after this many received frames (-1: never)
  uint32_t seed = 1;
};

class Faults {
 public:
  explicit Faults(const FaultSettings& settings) : settings(settings), rng_(settings.seed) {}

  bool drop_frame();
  // Changes bytes of `frame` in place; returns how many were changed.
  unsigned corrupt(Bytes& frame);
  int extra_delay_ms();
  // True (with the byte in `noise`) when a stray byte goes before the next frame on the pty.
  bool stray_byte(uint8_t& noise);

  const FaultSettings settings;

 private:
  bool chance(double p);
  std::mt19937 rng_;
};
