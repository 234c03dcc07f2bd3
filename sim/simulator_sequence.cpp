// The simulator's side of a dongle sequence: which dongle is on the wired bus.
#include "log.h"
#include "simulator.h"

bool Simulator::sequence_answers(long long now_ms) {
  int connected = 0;
  const std::string change = sequence_.advance(now_ms, &connected);
  if (!change.empty()) log_line(change);
  if (connected) dongle_->state = wired_start_state(DongleSequence::address_of(connected));
  if (sequence_.answers(now_ms)) return true;
  log_line("sequence: no dongle answers");
  return false;
}

bool Simulator::sequence_after(const std::string& dongle_log, long long now_ms) {
  if (dongle_log.rfind("set ", 0) != 0 || sequence_.written(now_ms)) return true;
  log_line("sequence: the dongle went quiet while the write went in");
  return false;
}
