// A sequence of dongles on the wired bus, as an installer connects them one after the other
// for a batch: dongle k (1..N) has the address 4000000k (hex) and the start state of the
// wired dongle. Each one is unplugged a pause after the last settings write it took, the
// line then stays empty for a gap, and the next one is connected.
#pragma once

#include <cstdint>
#include <set>
#include <string>

struct SequenceSettings {
  int count = 0;              // 0: one dongle, always connected
  int swap_pause_ms = 3000;   // from the last write to unplugging
  int swap_gap_ms = 1000;     // no dongle on the line
  std::set<int> mute;         // these dongles answer their first frame, then nothing
  std::set<int> mute_write;   // these dongles take their first settings write, unanswered, then nothing
};

// Handles the sequence's own options; true when `argv[i]` was one of them (`error` is set
// when its value is bad).
bool parse_sequence_option(int argc, char** argv, int& i, SequenceSettings& s, std::string& error);

class DongleSequence {
 public:
  explicit DongleSequence(const SequenceSettings& s) : settings_(s) {}

  bool enabled() const { return settings_.count > 0; }
  static uint32_t address_of(int number) { return 0x40000000u + static_cast<uint32_t>(number); }

  // Brings the line up to `now_ms`; returns a log line when a dongle was unplugged or
  // connected, and sets *connected to the number of a dongle that was just connected.
  std::string advance(long long now_ms, int* connected);
  // Whether a dongle answers a frame that arrives now (none on the line, or a mute one).
  bool answers(long long now_ms);
  // The dongle took a settings write; false when it goes quiet instead of acknowledging it.
  bool written(long long now_ms);

 private:
  SequenceSettings settings_;
  int current_ = 1;            // number of the dongle on the line (or the last one)
  bool plugged_ = true;
  bool answered_ = false;      // the current dongle answered a frame
  long long unplug_at_ms_ = -1;
  long long connect_at_ms_ = -1;
};
