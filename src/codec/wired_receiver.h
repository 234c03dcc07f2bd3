// The wired link's receiver, used by the window's receive poll and by kelvaro-cli alike. It
// keeps the bytes that may still belong to a frame and hunts through them byte by byte:
//  - a byte that cannot start a frame is passed over, whatever its value;
//  - a start byte (0x68 or 0x10) is tried as a frame, which counts only when it validates
//    whole: length pair, second start byte, stop byte and checksum. When one of them fails,
//    the search goes on from the byte after the failed start, so a reply behind a false start,
//    a garbled frame or the cut-off rest of an earlier reply is still found;
//  - a lone 0xE5 is an acknowledgement only where one is awaited and no frame is in progress;
//    one that stood inside a failed frame is frame data, as it is in any reply;
//  - a frame in progress when the line falls quiet may be a false start whose length runs
//    over the reply behind it: when a whole frame stands among the bytes after its start, the
//    false start is given up for it. Otherwise it is kept, as a slow line may still complete
//    it; it is settled at the latest when its length has arrived.
//  - an acknowledgement answers a request: a third 0xE5 with no request written since the
//    first is a line sending junk, and so is every one after it;
//  - the bytes passed over between frames are a burst: its first few stray 0x00 runs and
//    0xE5 bytes are shown as they come; a longer burst is summed up in one item when it ends
//    (a frame, the line quiet), and once a second while it goes on, so junk without end
//    costs a trace line a second.
// Nothing here does I/O; it holds no more than one frame's bytes and the block just taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WiredItem {
  enum class Kind {
    ShortFrame,    // 10 C A CS 16, checksum good
    LongFrame,     // 68 L L 68 … CS 16, checksum good
    BadChecksum,   // a long frame whose every byte fits but the checksum (shown, then hunted through)
    Ack,           // a lone 0xE5 where one is awaited
    UnawaitedAck,  // a lone 0xE5 where none is awaited: shown, nothing more
    Zeros,         // a run of stray 0x00 bytes between frames, shown as it came
    StrayBytes,    // the count of bytes passed over in a long burst of junk (no bytes)
  };
  Kind kind;
  std::vector<uint8_t> bytes;
  long long started_ms = 0;  // when its first byte arrived
  size_t passed_over = 0;    // StrayBytes: how many
};

// The trace line of a StrayBytes item: "312 stray bytes passed over".
std::string stray_bytes_line(size_t passed_over);

class WiredReceiver {
 public:
  // A frame's bytes follow each other at once (4.6 ms apart at 2400 baud); a line quiet this
  // long in mid-frame has most likely stopped sending it.
  static constexpr long long kQuietMs = 100;
  // A burst of stray bytes shows at most this many runs of 0x00 and stray 0xE5 bytes, and is
  // summed up once it holds more than kSummedStrayBytes or another such item.
  static constexpr size_t kShownStrayItems = 8;
  static constexpr size_t kSummedStrayBytes = 32;
  static constexpr long long kStraySummaryMs = 1000;
  static constexpr int kAcksInARow = 2;  // more 0xE5 with no request written between are junk

  // The bytes that arrived by now_ms (any monotonic clock); returns what they completed, in
  // the order received.
  std::vector<WiredItem> bytesArrived(const uint8_t* bytes, size_t n, bool ack_awaited, long long now_ms);
  // A look at the line that found nothing new: once it has been quiet for kQuietMs, a frame
  // in progress gives way to a whole frame found among the bytes after its start.
  std::vector<WiredItem> nothingArrived(bool ack_awaited, long long now_ms);
  // A new line (connected, or the read failed): nothing held belongs to what comes next.
  void reset();
  // A request went out: the next 0xE5 may be its acknowledgement.
  void requestWritten() { e5_since_request_ = 0; }

  bool frameInProgress() const { return !held_.empty(); }

 private:
  std::vector<WiredItem> hunt(bool ack_awaited, bool quiet);
  // The held bytes [from, to) are passed over; shown (when the burst is still short) as `shown`.
  void passOver(size_t from, size_t to, std::vector<WiredItem>& items, bool show, WiredItem::Kind shown);
  // A frame or the quiet line ends the burst of stray bytes before it.
  void endBurst(std::vector<WiredItem>& items);

  struct Burst {
    size_t bytes = 0;
    long long started_ms = 0;
    size_t shown = 0;
    bool summed = false;  // counted, no longer shown
    size_t unreported = 0;  // counted since the last summary item
  };
  Burst burst_;
  int e5_since_request_ = 0;

  std::vector<uint8_t> held_;
  std::vector<long long> arrived_ms_;  // when each held byte arrived
  size_t inside_failed_frame_ = 0;  // held bytes that stood inside a frame that failed
  long long last_bytes_ms_ = 0;
};
