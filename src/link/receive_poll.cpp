// The receive poll: every 100 ms it takes what the active link received, hands it to the
// receiver of that link, answers the dongle's meter polls on the wired bus, hands replies to
// the dispatch, and tells the reply wait what the tick brought.
#include <cstdio>
#include <vector>

#include "app/Kelvaro.h"
#include "platform/steady_clock.h"
#include "app/status_lines.h"
#include "codec/poll_rules.h"
#include "platform/serial_port.h"
#include "platform/stick_connection.h"
#include "codec/wired_receiver.h"
#include "app/status_lines.h"
#include "codec/poll_rules.h"
#include "platform/serial_port.h"
#include "platform/stick_connection.h"
#include "codec/wired_receiver.h"
#include "link/stick_loss.h"
#include "session/firmware_download_machine.h"
#include "mbus/mbus_frame.h"
#include "codec/command_codes.h"
#include "codec/trace_mask.h"

namespace {

constexpr int kPollPeriodMs = 100;
constexpr const char* kLineLostText = "Serial line lost: the port hung up. Reconnect.";

using Frame = std::vector<uint8_t>;

static_assert(kBoardSearchPending == PENDING_STICK_SCAN, "the reply wait knows the board search by its tag");

// The frame the parser holds, read once.
Frame received_frame() {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  return Frame(frame, frame + length);
}

ReceivedKind kind_of(uint8_t result) {
  switch (result) {
    case MBUS_PARSE_SHORT_FRAME: return ReceivedKind::ShortFrame;
    case MBUS_PARSE_ACK: return ReceivedKind::Ack;
    case MBUS_PARSE_LONG_FRAME: return ReceivedKind::LongFrame;
    default: return ReceivedKind::BadChecksum;
  }
}

void dump_frame(Kelvaro& w, const Frame& frame) {
  const int length = static_cast<int>(frame.size());
  w.writeMaskedDump(true, frame.data(), length, reply_key_positions(frame.data(), length));
}

void answer_short_frame(Kelvaro& w, const Frame& frame) {
  int answer_length = 0;
  const uint8_t* answer = short_frame_answer(frame[1], &answer_length);
  if (answer) w.COMwrite(reinterpret_cast<const char*>(answer), answer_length);
}

ReplyVerdict handle_wired_long_frame(Kelvaro& w, const Frame& frame) {
  w.onUpdateFrame();
  if (!is_acknowledged_long_frame(frame.data(), static_cast<int>(frame.size()))) return w.dispatchReply(frame);
  const char ack = static_cast<char>(MBUS_ACK);
  w.COMwrite(&ack, 1);
  return ReplyVerdict::Handled;
}

void handle_wired_ack(Kelvaro& w) {
  if (w.atst_state != 0) {
    w.atst_ack_0xe5();
  } else {
    w.onUpdateAck();
  }
}

void warn_bad_checksum(Kelvaro& w, const Frame& frame) {
  const uint8_t l_field = frame[1];
  const uint8_t expected = MBUS_calc_checksum(frame.data() + 4, l_field);
  if (expected != frame[l_field + 4]) {
    char line[64];
    std::snprintf(line, sizeof line, "WARNING: CHECKSUM FALSE Should be: 0x%x\n", expected);
    w.writeToRS232IN(line);
  }
}

// A Get is answered by its reply frame, never by an acknowledgement: while one waits, a lone
// 0xE5 is a stray byte, unless the automatic test or a firmware download awaits it. Anything
// else sent (a Set or Remove, the meter service commands) may be acknowledged.
bool ack_awaited(const Kelvaro& w) {
  const uint8_t tag = w.pending_reply;
  const bool set_sent = tag == PENDING_SET_DONGLE || tag == PENDING_REMOVE_ENCRYPTION ||
                        (tag >= PENDING_SET_METER_FIRST && tag < PENDING_SET_METER_FIRST + METER_SLOTS);
  const bool reply_awaited = tag != PENDING_NOTHING && !set_sent;
  return !reply_awaited || w.atst_state != 0 || w.update_state == kUpdateSending ||
         w.update_state == kUpdateLastBlock;
}

void handle_wired_item(Kelvaro& w, const WiredItem& item) {
  const Frame& frame = item.bytes;
  const int length = static_cast<int>(frame.size());
  ReplyVerdict verdict = ReplyVerdict::Handled;
  ReceivedKind kind = ReceivedKind::Ack;
  switch (item.kind) {
    case WiredItem::Kind::Zeros:
    case WiredItem::Kind::UnawaitedAck:
      w.writeDataToRS232IN(reinterpret_cast<const char*>(frame.data()), length);
      return;
    case WiredItem::Kind::StrayBytes:
      w.writeToRS232IN(stray_bytes_line(item.passed_over).c_str());
      return;
    case WiredItem::Kind::Ack:
      w.writeDataToRS232IN(reinterpret_cast<const char*>(frame.data()), length);
      handle_wired_ack(w);
      break;
    case WiredItem::Kind::ShortFrame:
      dump_frame(w, frame);
      answer_short_frame(w, frame);
      kind = ReceivedKind::ShortFrame;
      break;
    case WiredItem::Kind::LongFrame:
      dump_frame(w, frame);
      verdict = handle_wired_long_frame(w, frame);
      kind = ReceivedKind::LongFrame;
      break;
    case WiredItem::Kind::BadChecksum:
      dump_frame(w, frame);
      warn_bad_checksum(w, frame);
      kind = ReceivedKind::BadChecksum;
      break;
  }
  w.applyWaitActions(w.reply_wait.frameReceived(WaitLink::Wired, kind, verdict, item.started_ms));
}

// What arrived on the wired link since the last read (perhaps nothing).
// True when a frame or an acknowledgement was completed.
bool wired_bytes_arrived(Kelvaro& w, const uint8_t* bytes, int n) {
  const bool awaited = ack_awaited(w);
  const long long now = steady_now_ms();
  const std::vector<WiredItem> items = n > 0 ? w.wired_receiver.bytesArrived(bytes, static_cast<size_t>(n), awaited, now)
                                             : w.wired_receiver.nothingArrived(awaited, now);
  bool completed = false;
  for (const WiredItem& item : items) {
    handle_wired_item(w, item);
    completed = completed || (item.kind != WiredItem::Kind::Zeros && item.kind != WiredItem::Kind::UnawaitedAck &&
                              item.kind != WiredItem::Kind::StrayBytes);
  }
  return completed;
}

TickReport poll_wired(Kelvaro& w) {
  uint8_t block[kPollReadMax];
  TickReport tick;
  tick.received = serial_read(w.com_handle, block, sizeof block);
  if (tick.received < 0) {
    w.wired_receiver.reset();  // the frame in progress will never complete
    return tick;
  }
  w.port_reading = true;
  tick.frame_completed = wired_bytes_arrived(w, block, tick.received);
  w.port_reading = false;
  tick.frame_in_progress = w.wired_receiver.frameInProgress();
  return tick;
}

// The tick's read of the open port, joined with what was read as it arrived. The port stays
// watched while reads bring bytes or find none waiting; a failed read or a readable port with
// nothing in it (hung up) leaves the polling to the ticks, so a dead line never wakes the loop
// at every turn.
TickReport wired_tick(Kelvaro& w) {
  const bool watched = w.watched_port.has_value();
  w.unwatchPortInput();
  const TickReport read = poll_wired(w);
  if (read.received > 0 || (read.received == 0 && watched)) w.watchPortInput();
  const TickReport tick = joined_reads(w.read_since_tick, read);
  w.read_since_tick = TickReport{};
  return tick;
}

// A telegram of the listening log becomes one trace line and touches nothing else.
void handle_stick_frame(Kelvaro& w, uint8_t result) {
  const Frame frame = received_frame();
  const int length = static_cast<int>(frame.size());
  if (w.log_mode == 1 && is_listening_log_frame(frame.data(), length)) {
    w.writeToRS232IN(listening_log_line(frame.data(), length).c_str());
    return;
  }
  dump_frame(w, frame);
  const ReplyVerdict verdict = result == MBUS_PARSE_LONG_FRAME ? w.dispatchReply(frame) : ReplyVerdict::Handled;
  w.applyWaitActions(w.reply_wait.frameReceived(WaitLink::Stick, kind_of(result), verdict));
}

TickReport poll_stick(Kelvaro& w) {
  DWORD queued = 0, tx_queued = 0, events = 0;
  DWORD n = 0;
  uint8_t block[kPollReadMax];
  if (FT_GetStatus(config_handle, &queued, &tx_queued, &events) == FT_OK && queued > 0)
    FT_Read(config_handle, block, queued < sizeof block ? queued : sizeof block, &n);
  TickReport tick;
  tick.received = static_cast<int>(n);
  for (int taken = 0; taken < tick.received;) {
    int consumed = 0;
    const uint8_t r = feed_block(block + taken, tick.received - taken, false, &consumed);
    if (r == MBUS_PARSE_ZERO)
      w.writeDataToRS232IN(reinterpret_cast<const char*>(block + taken), tick.received - taken);
    if (r >= MBUS_PARSE_SHORT_FRAME) {
      handle_stick_frame(w, r);
      MBUS_reset_parser();
      tick.frame_completed = true;
    }
    taken = ends_frame(r) ? taken + consumed : tick.received;
  }
  tick.frame_in_progress = frame_in_progress();
  return tick;
}

}  // namespace

// Returns 0 for a tick that changed nothing on screen: FOX then skips the update pass over
// every widget that a handled timer costs, which ten times a second was most of the idle load.
// A tick that moves the status on returns 1, as the status lines show their new normal text in
// that pass.
long Kelvaro::onTimer(FXObject*, FXSelector, void*) {
  bool changed = false;
  if (port_reading) {
    // A box opened while received bytes were handled: the poll waits until it is closed.
  } else if (com_connected == 1) {
    const TickReport tick = wired_tick(*this);
    changed = applyWaitActions(reply_wait.tick(WaitLink::Wired, tick)) || tick.received > 0;
  } else if (pending_reply != 0 && wired_mode == 1) {
    applyWaitActions(reply_wait.noPort());
    changed = true;
  } else if (dongleStatus == DONGLE_OPEN && handle_stick_loss(*this)) {
    changed = true;
  } else if (dongleStatus == DONGLE_OPEN) {
    const TickReport tick = poll_stick(*this);
    changed = applyWaitActions(reply_wait.tick(WaitLink::Stick, tick)) || tick.received > 0;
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
  read_since_tick = joined_reads(read_since_tick, read);
  if (read.received > 0) watchPortInput();
  // Only a frame can change what the status lines and the tabs show: bytes that complete
  // nothing (junk on a noisy line) skip the toolkit's update pass over every widget.
  return read.frame_completed ? 1 : 0;
}

bool Kelvaro::applyWaitActions(const WaitActions& actions) {
  if (actions.settings_tick) awaited_settings.silentTick();
  if (actions.forget_settings) awaited_settings.forgetAll();
  const bool comm_changes =
      !actions.comm_text.empty() && comm_bar->getStatusLine()->getNormalText() != actions.comm_text.c_str();
  if (comm_changes) show_comm(*this, actions.comm_text.c_str());
  if (actions.line_lost) show_main_status(*this, kLineLostText);
  if (!actions.trace_line.empty()) writeToRS232IN(actions.trace_line.c_str());
  if (actions.show_not_connected) showError(app_title, "Serial NOT connected.");
  if (actions.search_quiet_ms) getApp()->addTimeout(this, ID_SEARCH_END_TIMER, actions.search_quiet_ms);
  return comm_changes || actions.line_lost;
}

void Kelvaro::awaitReply(uint8_t kind) { applyWaitActions(reply_wait.requestSent(kind)); }
