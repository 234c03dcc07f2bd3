// The reply wait of the receive poll, without a window or a link: it is told what each poll
// tick brought (nothing, junk, a frame and what the dispatcher made of it) and answers with
// what the window shows ("Waiting." and its dots, "  ...Done", "  ...timeout") and what
// happens to the awaited settings reads.
//
// A wait ends on the frame that answers it, or after the link's reload value of ticks that
// brought no frame plus one. Such ticks are the silent ones and also those in which only
// bytes arrived that complete nothing: noise keeps no wait open for ever. A tick that ends
// with a frame still arriving is not counted, as long as no more bytes came since the last
// complete frame than the longest frame holds.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint8_t kWiredWaitTicks = 20;   // reload of the reply wait, WIRED
inline constexpr uint8_t kStickWaitTicks = 200;  // reload of the reply wait, WIRELESS
inline constexpr int kWiredExtraDots = 3;
inline constexpr int kStickExtraDots = 39;
inline constexpr uint8_t kBoardSearchPending = 16;  // collects several replies: never ends by itself
inline constexpr int kLongestFrameBytes = 261;
inline constexpr long long kNoTime = -1;
// The stick sends no end of a scan: the board search counts as ended once no board has
// answered for this long. A board that answers later is still listed.
inline constexpr unsigned kSearchQuietMs = 5000;

// The "Waiting." text after the countdown reached v, or empty when v is not a multiple of 5.
std::string wait_text(uint8_t v, int extra_dots_at_zero);

enum class WaitLink { Wired, Stick };

enum class ReceivedKind { ShortFrame, Ack, LongFrame, BadChecksum };

// What the reply dispatch made of a long frame.
enum class ReplyVerdict {
  Handled,
  Failed,     // a stick error reply or a message it does not support
  LateReply,  // a settings reply whose wait had ended: the current wait goes on
  Unusable,   // a reply whose key does not match: the dispatcher has ended the wait as failed
  NotUsed,    // nothing was decoded or shown from it: the dispatcher has said in the trace what came
};

// What one poll tick brought.
struct TickReport {
  int received = 0;             // bytes read; -1 when the read failed (the line is gone)
  bool frame_completed = false;  // at least one frame or acknowledgement
  bool frame_in_progress = false;  // the parser holds the start of a frame at the tick's end
};

// What a tick reports to the reply wait when the port's bytes were also read as they arrived
// since the tick before: `earlier` sums those reads, `later` is the tick's own. The reply wait
// then counts the period as if the tick had read it all at once.
TickReport joined_reads(const TickReport& earlier, const TickReport& later);

struct WaitActions {
  std::string comm_text;           // new text of the communication status; empty: unchanged
  bool settings_tick = false;      // the awaited settings reads come one tick closer to their end
  bool forget_settings = false;    // the wait ended without its reply
  bool show_not_connected = false;  // the WIRED application has no open port
  bool line_lost = false;          // the read failed for the first time since it last worked
  std::string trace_line;          // a line for the trace (what to check after a time-out); empty: none
  unsigned search_quiet_ms = 0;    // (re)arm the board search's quiet timer for this long; 0: leave it
};

class ReplyWait {
 public:
  // A command went out that awaits the reply tagged `kind` (codec/command_codes.h). It waits
  // the link's full time, also when it was sent while an earlier one was waiting: the usual
  // answer to a silent dongle is to ask again, and that request's reply must be waited for.
  WaitActions requestSent(uint8_t kind);
  // The awaited reply can no longer come: the link it would have come on has gone.
  void requestAbandoned();
  // The application now talks over `link`: a wait counts that link's full time.
  void linkChosen(WaitLink link);
  // A frame of the kind `kind` arrived, its first byte at `started_ms`; `verdict` is the
  // dispatcher's for a long frame. A frame that began before the request awaited now could
  // have reached the dongle answers an earlier request: it ends no wait.
  WaitActions frameReceived(WaitLink link, ReceivedKind kind, ReplyVerdict verdict = ReplyVerdict::Handled,
                            long long started_ms = kNoTime);
  // True when a frame whose first byte came at `started_ms` cannot be the awaited request's
  // reply, as it began before that request could have reached the dongle.
  bool answersEarlierRequest(long long started_ms) const;
  // A reply arrived that cannot be used (its key does not match): the wait ends as failed and
  // the communication status shows `reason`.
  WaitActions replyUnusable(WaitLink link, const std::string& reason);
  // The end of a poll tick of the open link.
  WaitActions tick(WaitLink link, const TickReport& tick);
  // A poll tick of the WIRED application without an open port while a reply is awaited.
  WaitActions noPort();
  // A frame went out to the dongle, encrypted or plain (a time-out then says what to check).
  void frameSent(bool encrypted) { request_encrypted_ = encrypted; }
  // Bytes went out; the dongle has them whole, and may answer, from `reaches_dongle_ms` on.
  void bytesWritten(long long reaches_dongle_ms) { written_reach_ms_ = reaches_dongle_ms; }
  // A board answered the search: the search stays open for another quiet time.
  WaitActions boardFound() const;
  // The board search's quiet time passed: the search ends, naming the boards listed. Nothing
  // happens when another command has taken over the wait.
  WaitActions searchQuiet(int boards_listed);

  // The awaited reply's tag (pending_reply); 0 when none is awaited.
  const uint8_t& pending() const { return pending_; }
  // Ticks left before the wait times out (wait_countdown).
  const uint8_t& countdown() const { return countdown_; }

 private:
  WaitActions countDown(WaitLink link);

  WaitActions endWithoutReply(WaitLink link, const std::string& comm_text);

  WaitLink link_ = WaitLink::Wired;
  uint8_t pending_ = 0;
  uint8_t countdown_ = kWiredWaitTicks;

  long long written_reach_ms_ = kNoTime;
  // While a request is awaited that was sent when an earlier one was still waiting: the
  // frames that began before this time answer the earlier request.
  long long earlier_replies_until_ms_ = kNoTime;
  int bytes_since_frame_ = 0;
  bool line_lost_ = false;
  bool request_encrypted_ = false;
};
