/*
 * Turns poll events into the window's reply-wait actions. requestSent arms a wait by setting
 * pending_ and loading countdown_ with the link's reload value. tick hands each tick that counts
 * to countDown, and frameReceived or endWithoutReply end the wait. Whenever a wait ends,
 * countdown_ is put back to the reload value, so the next request starts from the full count.
 * Frames that began before the recorded reach time of a request sent over a pending one are set
 * aside as answers to the earlier request.
 */
#include "session/reply_wait.h"

#include "session/wait_texts.h"

namespace {

uint8_t reload_of(WaitLink link) { return link == WaitLink::Wired ? kWiredWaitTicks : kStickWaitTicks; }
int extra_dots_of(WaitLink link) { return link == WaitLink::Wired ? kWiredExtraDots : kStickExtraDots; }

}  // namespace

// Dots grow by one per five ticks as the count nears zero. With wired's 3 extra dots, 15 shows
// "Waiting.", 5 shows "Waiting..." and 0 shows "Waiting....". A negative extra, as at 20, is
// clamped to none.
std::string wait_text(uint8_t v, int extra_dots_at_zero) {
  if (v % 5 != 0) return {};
  int extra = extra_dots_at_zero - v / 5;
  return "Waiting." + std::string(extra > 0 ? extra : 0, '.');
}

TickReport joined_reads(const TickReport& earlier, const TickReport& later) {
  TickReport joined;
  // A failed read in either part marks the whole period as failed. Otherwise the byte counts add
  // up, and the in-progress flag is the state at the later tick's end.
  joined.received = earlier.received < 0 || later.received < 0 ? -1 : earlier.received + later.received;
  joined.frame_completed = earlier.frame_completed || later.frame_completed;
  joined.frame_in_progress = later.frame_in_progress;
  return joined;
}

WaitActions ReplyWait::requestSent(uint8_t kind) {
  // Only a request sent over a pending one gets a cut-off: the last reach time given to
  // bytesWritten. Otherwise kNoTime makes answersEarlierRequest false for every frame.
  earlier_replies_until_ms_ = pending_ != 0 ? written_reach_ms_ : kNoTime;
  pending_ = kind;
  countdown_ = reload_of(link_);
  WaitActions actions;
  if (kind == kBoardSearchPending) actions.search_quiet_ms = kSearchQuietMs;
  return actions;
}

void ReplyWait::requestAbandoned() { pending_ = 0; }

void ReplyWait::linkChosen(WaitLink link) {
  link_ = link;
  countdown_ = reload_of(link);
}

bool ReplyWait::answersEarlierRequest(long long started_ms) const {
  // With no cut-off (kNoTime, -1), no known start time is below it, so the check is false.
  return started_ms != kNoTime && started_ms < earlier_replies_until_ms_;
}

WaitActions ReplyWait::frameReceived(WaitLink link, ReceivedKind kind, ReplyVerdict verdict, long long started_ms) {
  // Any complete frame, even one that ends no wait, restarts tick's count of stray bytes.
  bytes_since_frame_ = 0;
  if (answersEarlierRequest(started_ms)) return {};
  // A late reply leaves the current wait running. An unusable one has already been ended by the
  // dispatcher.
  if (kind == ReceivedKind::LongFrame && (verdict == ReplyVerdict::LateReply || verdict == ReplyVerdict::Unusable))
    return {};
  const bool searching = pending_ == kBoardSearchPending;
  const bool not_used = kind == ReceivedKind::LongFrame &&
                        (verdict == ReplyVerdict::NotUsed || (link == WaitLink::Wired && verdict == ReplyVerdict::Failed));
  // A stick board search keeps collecting past such frames instead of ending.
  if (not_used && !(link == WaitLink::Stick && searching)) return endWithoutReply(link, COMM_BAR_NOT_USED_TEXT);
  if (link == WaitLink::Wired) {
    // A bad checksum on the wired line ends nothing, and the wait keeps counting.
    if (kind == ReceivedKind::BadChecksum) return {};
    pending_ = 0;
    countdown_ = kWiredWaitTicks;
    WaitActions actions;
    actions.comm_text = COMM_BAR_DONE_TEXT;
    return actions;
  }
  // Through the stick every frame ends the wait, but the board search goes on collecting.
  if (!searching) pending_ = 0;
  countdown_ = kStickWaitTicks;
  WaitActions actions;
  // During a search a long frame is a board's answer and changes no text; searchQuiet ends the
  // search.
  if (kind == ReceivedKind::LongFrame && verdict == ReplyVerdict::Failed)
    actions.comm_text = COMM_BAR_TIMEOUT_TEXT;
  else if (kind != ReceivedKind::BadChecksum && !(kind == ReceivedKind::LongFrame && searching))
    actions.comm_text = COMM_BAR_DONE_TEXT;
  return actions;
}

WaitActions ReplyWait::countDown(WaitLink link) {
  WaitActions actions;
  actions.settings_tick = true;
  // A stick board search never times out here; only searchQuiet ends it.
  const bool counts = pending_ != 0 && !(link == WaitLink::Stick && pending_ == kBoardSearchPending);
  if (!counts) return actions;
  // The count reached zero on an earlier tick, so this is the reload-plus-one tick: with 20, the
  // 21st counted tick times out.
  if (countdown_ == 0) {
    actions = endWithoutReply(link, COMM_BAR_TIMEOUT_TEXT);
    actions.settings_tick = true;
    actions.trace_line = std::string(link == WaitLink::Wired ? WIRED_TIMEOUT_ADVICE : STICK_TIMEOUT_ADVICE) +
                         (request_encrypted_ ? ENCRYPTED_TIMEOUT_ADVICE : "") + "\n";
    return actions;
  }
  --countdown_;
  actions.comm_text = wait_text(countdown_, extra_dots_of(link));
  return actions;
}

// The one end of a wait without its reply: the settings reads it awaited are forgotten and
// the next wait starts from the full count.
WaitActions ReplyWait::endWithoutReply(WaitLink link, const std::string& comm_text) {
  WaitActions actions;
  actions.comm_text = comm_text;
  actions.forget_settings = true;
  pending_ = 0;
  countdown_ = reload_of(link);
  return actions;
}

WaitActions ReplyWait::tick(WaitLink link, const TickReport& tick) {
  // line_lost is reported only on the change from working to failed reads, not on every failed
  // tick.
  const bool first_failure = tick.received < 0 && !line_lost_;
  line_lost_ = tick.received < 0;
  if (tick.received > 0) {
    // A tick that completed a frame is not counted and does not advance the settings reads either.
    if (tick.frame_completed) {
      bytes_since_frame_ = 0;
      return {};
    }
    bytes_since_frame_ += tick.received;
    // For example, after 300 bytes with no complete frame the parser may still hold a start, but
    // 300 exceeds 261, so the tick counts as noise.
    const bool frame_arriving = tick.frame_in_progress && bytes_since_frame_ <= kLongestFrameBytes;
    if (frame_arriving) return {};
  }
  WaitActions actions = countDown(link);
  actions.line_lost = first_failure;
  return actions;
}

WaitActions ReplyWait::noPort() {
  pending_ = 0;
  countdown_ = kWiredWaitTicks;
  WaitActions actions;
  actions.forget_settings = true;
  actions.show_not_connected = true;
  return actions;
}

WaitActions ReplyWait::replyUnusable(WaitLink link, const std::string& reason) {
  return endWithoutReply(link, reason);
}

WaitActions ReplyWait::boardFound() const {
  WaitActions actions;
  if (pending_ == kBoardSearchPending) actions.search_quiet_ms = kSearchQuietMs;
  return actions;
}

WaitActions ReplyWait::searchQuiet(int boards_listed) {
  WaitActions actions;
  // Another request has replaced the search, so this quiet timer is stale.
  if (pending_ != kBoardSearchPending) return actions;
  pending_ = 0;
  if (boards_listed == 0)
    actions.comm_text = "  ...Search ended: no board in range";
  else
    actions.comm_text = "  ...Search ended: " + std::to_string(boards_listed) +
                        (boards_listed == 1 ? " board in the list" : " boards in the list");
  return actions;
}
