/*
 * Takes incoming bytes and cuts them into items, using the wired receiver on the wired link and
 * the shared frame parser for the stick. Each item becomes trace, write or reply actions, and its
 * outcome is reported to the reply wait. Both paths record in last_read_ what the read brought.
 * The tick methods hand that record to the wait, and on the wired link read_since_tick_ merges the
 * reads that come between ticks. Every wait result passes through settle, so the awaited settings
 * reads age and are forgotten in step with the wait. A Reply action leaves the wait alone until
 * the caller calls replyRead with the reader's verdict.
 */
#include "session/link_session.h"

#include <cstdio>

#include "codec/command_codes.h"
#include "codec/poll_rules.h"
#include "codec/trace_mask.h"
#include "mbus/mbus_frame.h"
#include "session/dongle_exchange.h"

// Checked at compile time: the wait's board-search tag must equal the pending tag it is compared
// against.
static_assert(kBoardSearchPending == PENDING_STICK_SCAN, "the reply wait knows the board search by its tag");

namespace {

using Frame = std::vector<uint8_t>;

LinkAction action(LinkAction::Kind kind, Frame bytes = {}) {
  LinkAction made;
  made.kind = kind;
  made.bytes = std::move(bytes);
  return made;
}

// awaited holds the pending tag at the moment the acknowledgement arrived, so the caller can tell
// which request it answers.
LinkAction acknowledged(uint8_t awaited) {
  LinkAction made = action(LinkAction::Kind::Acknowledged);
  made.awaited = awaited;
  return made;
}

LinkAction trace_frame(const Frame& frame) {
  LinkAction made = action(LinkAction::Kind::TraceFrame, frame);
  // The key byte positions are computed from the frame itself, so the trace can mask them.
  made.key_positions = reply_key_positions(frame.data(), static_cast<int>(frame.size()));
  return made;
}

LinkAction trace_text(std::string text) {
  LinkAction made = action(LinkAction::Kind::TraceText);
  made.text = std::move(text);
  return made;
}

LinkAction wait_action(const WaitActions& wait) {
  LinkAction made = action(LinkAction::Kind::Wait);
  made.wait = wait;
  return made;
}

// The warning for a long frame whose checksum does not fit, naming the right one; empty when
// it fits after all.
std::string checksum_warning(const Frame& frame) {
  // frame[1] is the L field. The checksum covers L bytes starting at index 4 and sits right after
  // them; for example, L = 10 sums bytes 4 to 13 and is compared with byte 14.
  const uint8_t l_field = frame[1];
  const uint8_t expected = MBUS_calc_checksum(frame.data() + 4, l_field);
  if (expected == frame[l_field + 4]) return {};
  char line[64];
  std::snprintf(line, sizeof line, "WARNING: CHECKSUM FALSE Should be: 0x%x\n", expected);
  return line;
}

ReceivedKind kind_of_parse(uint8_t result) {
  switch (result) {
    case MBUS_PARSE_SHORT_FRAME: return ReceivedKind::ShortFrame;
    case MBUS_PARSE_ACK: return ReceivedKind::Ack;
    case MBUS_PARSE_LONG_FRAME: return ReceivedKind::LongFrame;
    // Any other parser result is treated as a bad checksum.
    default: return ReceivedKind::BadChecksum;
  }
}

// The frame the parser holds, read once.
Frame parsed_frame() {
  uint16_t length = 0;
  // Copied out of the parser's buffer, because the stick path resets the parser as soon as the
  // frame has been handled.
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  return Frame(frame, frame + length);
}

}  // namespace

// A Get is answered by its reply frame, never by an acknowledgement: while one waits, a lone
// 0xE5 is a stray byte, unless the automatic test or a firmware download awaits it. Anything
// else sent (a Set or Remove, the meter service commands) may be acknowledged.
bool LinkSession::ackAwaited(const AckAwaiters& awaiters) const {
  const uint8_t tag = wait_.pending();
  // The Set tags are the dongle Set, the encryption removal, and a run of METER_SLOTS tags
  // starting at PENDING_SET_METER_FIRST.
  const bool set_sent = tag == PENDING_SET_DONGLE || tag == PENDING_REMOVE_ENCRYPTION ||
                        (tag >= PENDING_SET_METER_FIRST && tag < PENDING_SET_METER_FIRST + METER_SLOTS);
  const bool reply_awaited = tag != PENDING_NOTHING && !set_sent;
  // An acknowledgement counts as awaited when nothing is pending, when a Set is pending, or when
  // the test or download is listening. For example, with a Get pending and both flags false, the
  // receiver is told that no acknowledgement is awaited.
  return !reply_awaited || awaiters.auto_test || awaiters.download;
}

std::vector<LinkAction> LinkSession::wiredBytesArrived(const uint8_t* bytes, size_t n, long long now_ms,
                                                       const AckAwaiters& awaiters) {
  const bool awaited = ackAwaited(awaiters);
  // An empty read still goes to the receiver, so a stalled frame can give way once now_ms shows
  // the line has been quiet.
  const std::vector<WiredItem> items =
      n > 0 ? wired_.bytesArrived(bytes, n, awaited, now_ms) : wired_.nothingArrived(awaited, now_ms);
  std::vector<LinkAction> actions;
  last_read_ = {static_cast<int>(n), false, false};
  for (const WiredItem& item : items) {
    wiredItem(item, awaiters, actions);
    // Zeros, unawaited acknowledgements and stray bytes are noise; any other item means a frame or
    // an awaited acknowledgement has finished.
    last_read_.frame_completed = last_read_.frame_completed || (item.kind != WiredItem::Kind::Zeros &&
                                                                item.kind != WiredItem::Kind::UnawaitedAck &&
                                                                item.kind != WiredItem::Kind::StrayBytes);
  }
  last_read_.frame_in_progress = wired_.frameInProgress();
  return actions;
}

void LinkSession::wiredReadFailed() {
  // Drops any partial frame; a count of -1 marks the failed read for the wait.
  wired_.reset();
  last_read_ = {-1, false, false};
}

void LinkSession::wiredItem(const WiredItem& item, const AckAwaiters& awaiters, std::vector<LinkAction>& actions) {
  const Frame& frame = item.bytes;
  ReceivedKind kind = ReceivedKind::Ack;
  switch (item.kind) {
    case WiredItem::Kind::Zeros:
    case WiredItem::Kind::UnawaitedAck:
      actions.push_back(action(LinkAction::Kind::TraceBytes, frame));
      return;
    case WiredItem::Kind::StrayBytes:
      actions.push_back(trace_text(stray_bytes_line(item.passed_over)));
      return;
    case WiredItem::Kind::Ack:
      actions.push_back(action(LinkAction::Kind::TraceBytes, frame));
      // While the automatic test runs, the acknowledgement goes to it instead of being reported as
      // Acknowledged; either way it still reaches the wait below.
      actions.push_back(awaiters.auto_test ? action(LinkAction::Kind::AutoTestAck) : acknowledged(wait_.pending()));
      break;
    case WiredItem::Kind::ShortFrame: {
      actions.push_back(trace_frame(frame));
      int answer_length = 0;
      // The short frame's control byte, frame[1], selects a prepared answer. A null result means
      // nothing is written.
      const uint8_t* answer = short_frame_answer(frame[1], &answer_length);
      if (answer) actions.push_back(action(LinkAction::Kind::Write, Frame(answer, answer + answer_length)));
      kind = ReceivedKind::ShortFrame;
      break;
    }
    case WiredItem::Kind::LongFrame:
      actions.push_back(trace_frame(frame));
      actions.push_back(action(LinkAction::Kind::DownloadFrame));
      // A long frame that needs no acknowledgement is a reply for the reader. It returns before
      // the wait action, because the wait learns of it later through replyRead.
      if (!is_acknowledged_long_frame(frame.data(), static_cast<int>(frame.size()))) {
        LinkAction reply = action(LinkAction::Kind::Reply, frame);
        reply.started_ms = item.started_ms;
        actions.push_back(reply);
        return;  // the wait hears of it through replyRead
      }
      // A long frame that does need one is confirmed with a single acknowledgement byte and
      // reported to the wait as handled.
      actions.push_back(action(LinkAction::Kind::Write, Frame{MBUS_ACK}));
      kind = ReceivedKind::LongFrame;
      break;
    case WiredItem::Kind::BadChecksum: {
      actions.push_back(trace_frame(frame));
      std::string warning = checksum_warning(frame);
      if (!warning.empty()) actions.push_back(trace_text(std::move(warning)));
      kind = ReceivedKind::BadChecksum;
      break;
    }
  }
  // Every item that reaches this line is reported to the wait as handled on the wired link,
  // together with the time its first byte arrived.
  actions.push_back(wait_action(settle(wait_.frameReceived(WaitLink::Wired, kind, ReplyVerdict::Handled, item.started_ms))));
}

WaitActions LinkSession::replyRead(ReplyVerdict verdict, long long started_ms) {
  // Uses link_, because a reply can arrive on either link.
  return settle(wait_.frameReceived(link_, ReceivedKind::LongFrame, verdict, started_ms));
}

WaitActions LinkSession::replyUnusable(const std::string& reason) { return settle(wait_.replyUnusable(link_, reason)); }

WaitActions LinkSession::wiredTick() {
  // Reads made between ticks are joined with the tick's own read, and the accumulator then starts
  // empty again.
  const TickReport tick = joined_reads(read_since_tick_, last_read_);
  read_since_tick_ = TickReport{};
  return settle(wait_.tick(WaitLink::Wired, tick));
}

WaitActions LinkSession::noPort() { return settle(wait_.noPort()); }

std::vector<LinkAction> LinkSession::stickBytesArrived(const uint8_t* bytes, int n, bool listening_log) {
  std::vector<LinkAction> actions;
  last_read_ = {n, false, false};
  // One delivery can hold several frames, so each pass feeds the parser whatever is left of the
  // buffer.
  for (int taken = 0; taken < n;) {
    int consumed = 0;
    const uint8_t r = feed_block(bytes + taken, n - taken, false, &consumed);
    if (r == MBUS_PARSE_ZERO) actions.push_back(action(LinkAction::Kind::TraceBytes, Frame(bytes + taken, bytes + n)));
    if (r >= MBUS_PARSE_SHORT_FRAME) {
      stickFrame(r, listening_log, actions);
      MBUS_reset_parser();
      last_read_.frame_completed = true;
    }
    // Advances by the number of bytes consumed only when the result ends a frame; otherwise the
    // rest of the buffer is taken. For example, with n = 30 and a frame ending after 12 bytes, a
    // second pass starts at byte 12.
    taken = ends_frame(r) ? taken + consumed : n;
  }
  last_read_.frame_in_progress = frame_in_progress();
  return actions;
}

// A telegram of the listening log becomes one trace line and touches nothing else.
void LinkSession::stickFrame(uint8_t result, bool listening_log, std::vector<LinkAction>& actions) {
  const Frame frame = parsed_frame();
  const int length = static_cast<int>(frame.size());
  // Listening-log telegrams return before the wait is told, so they never end a wait.
  if (listening_log && is_listening_log_frame(frame.data(), length)) {
    actions.push_back(trace_text(listening_log_line(frame.data(), length)));
    actions.push_back(action(LinkAction::Kind::LoggedTelegram, frame));
    return;
  }
  actions.push_back(trace_frame(frame));
  if (result == MBUS_PARSE_LONG_FRAME) {
    actions.push_back(action(LinkAction::Kind::Reply, frame));
    return;
  }
  if (result == MBUS_PARSE_ACK) actions.push_back(acknowledged(wait_.pending()));
  // Short frames, acknowledgements and bad checksums go straight to the wait, with no reply
  // verdict and no start time.
  actions.push_back(wait_action(settle(wait_.frameReceived(WaitLink::Stick, kind_of_parse(result)))));
}

WaitActions LinkSession::stickTick() { return settle(wait_.tick(WaitLink::Stick, last_read_)); }

void LinkSession::bytesWritten(size_t n, long long now_ms, bool command_frame, bool encrypted) {
  // Only a dongle command is reported to the wait as sent, but the wired receiver hears of every
  // write.
  if (command_frame) wait_.frameSent(encrypted);
  wired_.requestWritten();
  const bool line_time = link_ == WaitLink::Wired && line_takes_time_;
  // On a wired line that takes time, the send time is moved forward by the time n bytes need at
  // kWiredBaud.
  wait_.bytesWritten(line_time ? now_ms + wire_ms(n, kWiredBaud) : now_ms);
}

void LinkSession::wiredLineOpened(bool takes_time) {
  wired_.reset();
  line_takes_time_ = takes_time;
}

void LinkSession::settingsRequested(int which) {
  // A settings Get is allowed one tick more than the link's reply wait.
  awaited_.expect(which, (link_ == WaitLink::Wired ? kWiredWaitTicks : kStickWaitTicks) + 1);
}

void LinkSession::linkChosen(WaitLink link) {
  if (link == WaitLink::Stick) MBUS_reset_parser();  // the stick's first frame starts afresh
  link_ = link;
  wait_.linkChosen(link);
  // Settings that were requested over the previous link no longer await their replies.
  awaited_.forgetAll();
}

WaitActions LinkSession::settle(const WaitActions& actions) {
  // A settings tick ages the awaited reads, and forget_settings drops them all.
  if (actions.settings_tick) awaited_.silentTick();
  if (actions.forget_settings) awaited_.forgetAll();
  return actions;
}
