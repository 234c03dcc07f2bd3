// One machine per open link: every rule of the wire between the bytes that arrive and what
// the program does with them. It owns the link's receiver (the wired hunting receiver, the
// frame parser for the stick's bytes), the reply wait and the awaited settings reads, and it
// decides what each received frame means: the answer Kelvaro gives in a meter's place, which
// acknowledgement the automatic test or the firmware download is waiting for, whether a lone
// 0xE5 ends a wait, what is shown in the trace, which frames go to the reply reader.
//
// It is driven the same way by every caller: events in (bytes arrived, a tick, a request
// sent, the link chosen, the stick lost), actions out. Nothing here does I/O or knows the
// window; the window applies the actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/wired_receiver.h"
#include "session/awaited_settings.h"
#include "session/reply_wait.h"

// The line speed of the wired link, for the time a request takes to reach the dongle.
inline constexpr int kWiredBaud = 2400;

// What besides a reply wait may await a lone acknowledgement on the wired link.
struct AckAwaiters {
  bool auto_test = false;  // the automatic test runs: every 0xE5 is its
  bool download = false;   // the firmware download waits for a block's acknowledgement
};

struct LinkAction {
  enum class Kind {
    Write,          // bytes: write them to the link (Kelvaro's answer in a meter's place)
    TraceFrame,     // bytes: a received frame for the trace, its key bytes masked
    TraceBytes,     // bytes: received bytes of no frame, shown as they came
    TraceText,      // text: a line for the trace
    Reply,          // bytes: a long frame for the reply reader; then call replyRead
    DownloadFrame,  // a long frame came: the firmware download's last block may be done
    AutoTestAck,    // the acknowledgement the automatic test waits for
    Acknowledged,   // any other acknowledgement: of a Set sent, or of a firmware download's block
    LoggedTelegram, // bytes: a telegram the stick's listening log overheard (traced already)
    Wait,           // wait: what the reply wait shows
  };
  Kind kind = Kind::Wait;
  std::vector<uint8_t> bytes;
  std::string text;
  WaitActions wait;
  std::vector<int> key_positions;  // TraceFrame: the positions of key bytes in clear
  long long started_ms = kNoTime;  // Reply: when its first byte arrived
  uint8_t awaited = 0;             // Acknowledged: the reply awaited when it came (pending_reply)
};

class LinkSession {
 public:
  // --- events of the wired link ---
  // Bytes read from the port at now_ms; an empty read lets a frame in progress give way once
  // the line has been quiet.
  std::vector<LinkAction> wiredBytesArrived(const uint8_t* bytes, size_t n, long long now_ms,
                                            const AckAwaiters& awaiters);
  // The port's read failed: the frame in progress will never complete.
  void wiredReadFailed();
  // A fresh line was opened: nothing held belongs to what comes next. On a line that takes
  // time (not a pseudo-terminal), a request reaches the dongle only after its line time.
  void wiredLineOpened(bool takes_time);
  // The line was closed: what was read since the last tick no longer counts.
  void wiredLineClosed() { read_since_tick_ = last_read_ = TickReport{}; }
  // What the last bytes handed in (or the failed read) brought, for the reply wait.
  const TickReport& lastRead() const { return last_read_; }
  // The last read came between two ticks; the next tick counts it.
  void readBetweenTicks() { read_since_tick_ = joined_reads(read_since_tick_, last_read_); }
  // The end of a poll tick of the open wired port, after the tick's own read.
  WaitActions wiredTick();
  // A tick of the WIRED application without an open port.
  WaitActions noPort();

  // --- events of the stick ---
  // Bytes the stick delivered; with the listening log on, its telegrams become trace lines.
  std::vector<LinkAction> stickBytesArrived(const uint8_t* bytes, int n, bool listening_log);
  WaitActions stickTick();
  // The stick was pulled out or failed: the reply awaited went with it.
  void stickLost() { wait_.requestAbandoned(); }

  // --- events of either link ---
  // The reply reader's verdict on the Reply action's frame.
  WaitActions replyRead(ReplyVerdict verdict, long long started_ms);
  // A reply could not be used (its key does not match): the wait ends as failed.
  WaitActions replyUnusable(const std::string& reason);
  // Bytes went out at now_ms; `command_frame`/`encrypted`: a dongle command, encrypted or not.
  void bytesWritten(size_t n, long long now_ms, bool command_frame, bool encrypted);
  // A request went out that awaits the reply tagged `kind`.
  WaitActions requestSent(uint8_t kind) { return wait_.requestSent(kind); }
  // A Get for the settings `which` (AwaitedSettings) went out: its reply may fill its tab.
  void settingsRequested(int which);
  // A settings reply arrived: true when a Get still waits for it.
  bool settingsReplyAwaited(int which) { return awaited_.take(which); }
  // The application now talks over `link`.
  void linkChosen(WaitLink link);
  WaitActions boardFound() const { return wait_.boardFound(); }
  WaitActions searchQuiet(int boards_listed) { return wait_.searchQuiet(boards_listed); }

  WaitLink link() const { return link_; }
  // The awaited reply's tag (pending_reply) and the ticks left (wait_countdown).
  const uint8_t& pending() const { return wait_.pending(); }
  const uint8_t& countdown() const { return wait_.countdown(); }

 private:
  bool ackAwaited(const AckAwaiters& awaiters) const;
  void wiredItem(const WiredItem& item, const AckAwaiters& awaiters, std::vector<LinkAction>& actions);
  void stickFrame(uint8_t result, bool listening_log, std::vector<LinkAction>& actions);
  // Applies what the wait says to the awaited settings; returns it for the caller.
  WaitActions settle(const WaitActions& actions);

  WaitLink link_ = WaitLink::Wired;
  bool line_takes_time_ = true;
  WiredReceiver wired_;
  ReplyWait wait_;
  AwaitedSettings awaited_;
  TickReport read_since_tick_;
  TickReport last_read_;
};
