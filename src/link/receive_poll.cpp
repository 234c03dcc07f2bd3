// The receive poll: every 100 ms it takes what the active link received and hands it to the
// link session, which decides what the bytes mean; the window does what the session says.
#include <vector>

#include "app/Kelvaro.h"
#include "codec/poll_rules.h"
#include "link/stick_loss.h"
#include "platform/serial_port.h"
#include "platform/steady_clock.h"
#include "platform/stick_connection.h"
#include "session/firmware_download_machine.h"

namespace {

constexpr int kPollPeriodMs = 100;

AckAwaiters ack_awaiters(const Kelvaro& w) {
  return {w.atst_state != 0, w.update_state == kUpdateSending || w.update_state == kUpdateLastBlock};
}

TickReport poll_wired(Kelvaro& w) {
  uint8_t block[kPollReadMax];
  const int n = serial_read(w.com_handle, block, sizeof block);
  if (n < 0) {
    w.link_session.wiredReadFailed();
    return w.link_session.lastRead();
  }
  w.port_reading = true;
  w.applyLinkActions(w.link_session.wiredBytesArrived(block, static_cast<size_t>(n), steady_now_ms(), ack_awaiters(w)));
  w.port_reading = false;
  return w.link_session.lastRead();
}

// The tick's read of the open port; the session joins it with what was read as it arrived.
// The port stays watched while reads bring bytes or find none waiting; a failed read or a
// readable port with nothing in it (hung up) leaves the polling to the ticks, so a dead line
// never wakes the loop at every turn.
WaitActions wired_tick(Kelvaro& w, bool& received) {
  const bool watched = w.watched_port.has_value();
  w.unwatchPortInput();
  const TickReport read = poll_wired(w);
  if (read.received > 0 || (read.received == 0 && watched)) w.watchPortInput();
  received = read.received > 0;
  return w.link_session.wiredTick();
}

WaitActions stick_tick(Kelvaro& w, bool& received) {
  DWORD queued = 0, tx_queued = 0, events = 0;
  DWORD n = 0;
  uint8_t block[kPollReadMax];
  if (FT_GetStatus(config_handle, &queued, &tx_queued, &events) == FT_OK && queued > 0)
    FT_Read(config_handle, block, queued < sizeof block ? queued : sizeof block, &n);
  w.applyLinkActions(w.link_session.stickBytesArrived(block, static_cast<int>(n), w.log_mode == 1));
  received = n > 0;
  return w.link_session.stickTick();
}

}  // namespace

// Returns 0 for a tick that changed nothing on screen: FOX then skips the update pass over
// every widget that a handled timer costs, which ten times a second was most of the idle load.
// A tick that moves the status on returns 1, as the status lines show their new normal text in
// that pass.
long Kelvaro::onTimer(FXObject*, FXSelector, void*) {
  bool changed = false;
  bool received = false;
  if (port_reading) {
    // A box opened while received bytes were handled: the poll waits until it is closed.
  } else if (com_connected == 1) {
    changed = applyWaitActions(wired_tick(*this, received)) || received;
  } else if (pending_reply != 0 && wired_mode == 1) {
    applyWaitActions(link_session.noPort());
    changed = true;
  } else if (dongleStatus == DONGLE_OPEN && handle_stick_loss(*this)) {
    changed = true;
  } else if (dongleStatus == DONGLE_OPEN) {
    changed = applyWaitActions(stick_tick(*this, received)) || received;
  }
  scrollTraceToEnd();
  getApp()->addTimeout(this, ID_TIMER, kPollPeriodMs);
  return changed ? 1 : 0;
}

// Unwatched while the bytes are handled and watched again afterwards, as the tick re-arms
// itself only at its end: a box opened meanwhile never reads the port again.
long Kelvaro::onPortReadable(FXObject*, FXSelector, void*) {
  unwatchPortInput();
  if (port_reading || com_connected != 1) return 0;
  const TickReport read = poll_wired(*this);
  link_session.readBetweenTicks();
  if (read.received > 0) watchPortInput();
  // Only a frame can change what the status lines and the tabs show: bytes that complete
  // nothing (junk on a noisy line) skip the toolkit's update pass over every widget.
  return read.frame_completed ? 1 : 0;
}

void Kelvaro::applyLinkActions(const std::vector<LinkAction>& actions) {
  for (const LinkAction& action : actions) {
    const auto* bytes = reinterpret_cast<const char*>(action.bytes.data());
    const int length = static_cast<int>(action.bytes.size());
    switch (action.kind) {
      case LinkAction::Kind::Write: COMwrite(bytes, length); break;
      case LinkAction::Kind::TraceFrame:
        writeMaskedDump(true, action.bytes.data(), length, action.key_positions);
        break;
      case LinkAction::Kind::TraceBytes: writeDataToRS232IN(bytes, length); break;
      case LinkAction::Kind::TraceText: writeToRS232IN(action.text.c_str()); break;
      case LinkAction::Kind::Reply:
        applyWaitActions(link_session.replyRead(dispatchReply(action.bytes), action.started_ms));
        break;
      case LinkAction::Kind::DownloadFrame: onUpdateFrame(); break;
      case LinkAction::Kind::AutoTestAck: atst_ack_0xe5(); break;
      case LinkAction::Kind::Acknowledged:
        recordAcknowledgement(action.awaited);
        onUpdateAck();
        break;
      case LinkAction::Kind::LoggedTelegram: surveyTelegramLogged(action.bytes.data(), length); break;
      case LinkAction::Kind::Wait: applyWaitActions(action.wait); break;
    }
  }
}
