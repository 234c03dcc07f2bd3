/*
 * Tracks which numbered dongle is on the wired line and whether it answers, and parses the options
 * that shape that sequence. advance() moves the line through unplug and connect events by time,
 * written() schedules the unplug after a settings write, and answers() decides per frame whether
 * the current dongle replies. All three share the plugged, answered and due-time fields, which
 * answers() and written() set and advance() acts on at its next call.
 */
#include "dongle_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool parse_sequence_option(int argc, char** argv, int& i, SequenceSettings& s, std::string& error) {
  const std::string arg = argv[i];
  int* target = arg == "--dongle-sequence" ? &s.count
                : arg == "--swap-pause"    ? &s.swap_pause_ms
                : arg == "--swap-gap"      ? &s.swap_gap_ms
                                           : nullptr;
  const bool mute = arg == "--sequence-mute" || arg == "--sequence-mute-write";
  if (!target && !mute) return false;
  char* end = nullptr;
  // With no value after the option, n becomes -1, so the range check below rejects it without
  // reading `end`.
  const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
  // Trailing characters are refused, the dongle count and mute numbers must be at least 1, the
  // pause and gap may be 0, and every value is capped at 600000.
  if (i + 1 >= argc || *end || n < (mute || arg == "--dongle-sequence" ? 1 : 0) || n > 600000) {
    error = arg + " needs a number";
    return true;
  }
  ++i;
  if (target) {
    *target = static_cast<int>(n);
  } else {
    (arg == "--sequence-mute" ? s.mute : s.mute_write).insert(static_cast<int>(n));
  }
  return true;
}

// Makes at most one transition per call, so an unplug and the next connect need two calls even
// when both are due.
std::string DongleSequence::advance(long long now_ms, int* connected) {
  *connected = 0;
  if (!enabled()) return "";
  if (plugged_ && unplug_at_ms_ >= 0 && now_ms >= unplug_at_ms_) {
    plugged_ = false;
    unplug_at_ms_ = -1;
    // After the last dongle no connect is scheduled, and the line stays empty for good.
    connect_at_ms_ = current_ < settings_.count ? now_ms + settings_.swap_gap_ms : -1;
    return "sequence: dongle " + std::to_string(current_) + " unplugged" +
           (connect_at_ms_ < 0 ? " (it was the last)" : "");
  }
  if (!plugged_ && connect_at_ms_ >= 0 && now_ms >= connect_at_ms_) {
    plugged_ = true;
    answered_ = false;
    connect_at_ms_ = -1;
    *connected = ++current_;
    char line[80];
    std::snprintf(line, sizeof line, "sequence: dongle %d (address %08X) connected", current_, address_of(current_));
    return line;
  }
  return "";
}

// Each write moves the unplug time on, so the unplug comes a pause after the last write taken.
bool DongleSequence::written(long long now_ms) {
  unplug_at_ms_ = now_ms + settings_.swap_pause_ms;
  if (!settings_.mute_write.count(current_)) return true;
  answered_ = true;  // as if pulled while the write went in: no acknowledgement, nothing more
  return false;
}

bool DongleSequence::answers(long long now_ms) {
  if (!enabled()) return true;
  if (!plugged_) return false;
  const bool muted = settings_.mute.count(current_) || settings_.mute_write.count(current_);
  if (!muted) return true;
  // A mute dongle that has given its one answer, or a mute-write dongle whose write went in, stays
  // silent until it is unplugged.
  if (answered_) return false;
  // A dongle only in `mute_write` keeps answering until written() marks it answered.
  if (!settings_.mute.count(current_)) return true;
  // It goes quiet after this answer, as if pulled half-way, and is gone a pause later.
  answered_ = true;
  unplug_at_ms_ = now_ms + settings_.swap_pause_ms;
  return true;
}
