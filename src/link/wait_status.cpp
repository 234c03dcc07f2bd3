// A request that awaits its reply, and what the reply wait decided, shown: the communication
// status, the trace line after a time-out, the lost line, the missing port, the board
// search's quiet timer.
#include "app/Kelvaro.h"
#include "app/status_lines.h"

namespace {
constexpr const char* kLineLostText = "Serial line lost: the port hung up. Reconnect.";
}  // namespace

bool Kelvaro::applyWaitActions(const WaitActions& actions) {
  const bool comm_changes =
      !actions.comm_text.empty() && comm_bar->getStatusLine()->getNormalText() != actions.comm_text.c_str();
  if (comm_changes) show_comm(*this, actions.comm_text.c_str());
  if (actions.line_lost) show_main_status(*this, kLineLostText);
  // What to check after a time-out stands where the installer looks, and in the trace.
  if (!actions.trace_line.empty())
    showOutcome(actions.trace_line.substr(0, actions.trace_line.find_last_not_of('\n') + 1));
  if (actions.show_not_connected) showError(app_title, "Serial NOT connected.");
  if (actions.search_quiet_ms) getApp()->addTimeout(this, ID_SEARCH_END_TIMER, actions.search_quiet_ms);
  return comm_changes || actions.line_lost;
}

void Kelvaro::awaitReply(uint8_t kind) { applyWaitActions(link_session.requestSent(kind)); }

void Kelvaro::awaitSettingsReply(int which) { link_session.settingsRequested(which); }
