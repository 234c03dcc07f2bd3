/*
 * Splits a stream of wired M-Bus bytes into short frames, long frames, frames with a bad checksum,
 * ACKs and stray bytes. bytesArrived appends bytes, each with its arrival time, and runs hunt;
 * nothingArrived runs it only after a quiet spell and in quiet mode, so that an incomplete false
 * start can be given up. hunt consumes held_ from the front and leaves an unfinished frame for
 * later. Stray bytes go through passOver into a burst that shows the first few as items and then
 * only counts, to be reported by endBurst or at intervals.
 */
#include "codec/wired_receiver.h"

#include <vector>

#include "mbus/mbus_frame.h"

namespace {

constexpr uint8_t kLongStart = 0x68;
constexpr uint8_t kShortStart = 0x10;
constexpr uint8_t kStop = 0x16;
constexpr size_t kShortFrameLength = 5;
// L = 3 gives 3 + 6 = 9 bytes: 68 03 03 68, three data bytes, CS, 16.
constexpr size_t kLongFrameOverhead = 6;  // 68 L L 68 … CS 16 around the L bytes

enum class Verdict { Incomplete, Failed, ShortFrame, LongFrame, BadChecksum };

struct Candidate {
  Verdict verdict;
  // The whole frame's length; for a failed frame, the position of the byte that did not fit.
  size_t length;
};

// The frame that starts at p[0] (0x68 or 0x10), judged on the n bytes at hand.
Candidate judge(const uint8_t* p, size_t n) {
  if (p[0] == kShortStart) {
    if (n < kShortFrameLength) return {Verdict::Incomplete, 0};
    if (p[4] != kStop) return {Verdict::Failed, 4};
    // A short frame's checksum covers bytes 1 and 2 and is compared with byte 3.
    if (MBUS_calc_checksum(p + 1, 2) != p[3]) return {Verdict::Failed, kShortFrameLength};
    return {Verdict::ShortFrame, kShortFrameLength};
  }
  // Each check runs as soon as its byte is present, so a wrong second L byte fails before the rest
  // of the frame arrives.
  if (n >= 3 && p[2] != p[1]) return {Verdict::Failed, 2};
  if (n >= 4 && p[3] != kLongStart) return {Verdict::Failed, 3};
  // With fewer than two bytes L counts as 0; n < 4 then yields Incomplete.
  const uint8_t l = n >= 2 ? p[1] : 0;
  const size_t length = l + kLongFrameOverhead;
  if (n < 4 || n < length) return {Verdict::Incomplete, 0};
  if (p[length - 1] != kStop) return {Verdict::Failed, length - 1};
  // A framed message with a wrong checksum keeps its full length, unlike Failed.
  if (MBUS_calc_checksum(p + 4, l) != p[length - 2]) return {Verdict::BadChecksum, length};
  return {Verdict::LongFrame, length};
}

// The position of the first whole, valid frame at or after `from`; held.size() when none.
size_t next_whole_frame(const std::vector<uint8_t>& held, size_t from) {
  // Only frames with correct framing and checksum count; a bad checksum does not stop the search.
  for (size_t at = from; at < held.size(); ++at) {
    if (held[at] != kLongStart && held[at] != kShortStart) continue;
    const Verdict v = judge(&held[at], held.size() - at).verdict;
    if (v == Verdict::ShortFrame || v == Verdict::LongFrame) return at;
  }
  return held.size();
}

}  // namespace

std::string stray_bytes_line(size_t passed_over) {
  // 1 gives "1 stray byte passed over\n", 3 gives "3 stray bytes passed over\n".
  return std::to_string(passed_over) + (passed_over == 1 ? " stray byte" : " stray bytes") + " passed over\n";
}

std::vector<WiredItem> WiredReceiver::bytesArrived(const uint8_t* bytes, size_t n, bool ack_awaited,
                                                   long long now_ms) {
  held_.insert(held_.end(), bytes, bytes + n);
  // One time per byte keeps arrived_ms_ parallel to held_; hunt erases both together.
  arrived_ms_.insert(arrived_ms_.end(), n, now_ms);
  last_bytes_ms_ = now_ms;
  std::vector<WiredItem> items = hunt(ack_awaited, false);
  // Once summed, the count is reported every kStraySummaryMs and a new window starts.
  if (burst_.summed && burst_.unreported > 0 && now_ms - burst_.started_ms >= kStraySummaryMs) {
    items.push_back({WiredItem::Kind::StrayBytes, {}, burst_.started_ms, burst_.unreported});
    burst_.unreported = 0;
    burst_.started_ms = now_ms;
  }
  return items;
}

std::vector<WiredItem> WiredReceiver::nothingArrived(bool ack_awaited, long long now_ms) {
  // Before the quiet time has passed, held bytes simply wait.
  if (now_ms - last_bytes_ms_ < kQuietMs) return {};
  std::vector<WiredItem> items = held_.empty() ? std::vector<WiredItem>{} : hunt(ack_awaited, true);
  // The burst ends only when every held byte has been consumed.
  if (held_.empty()) endBurst(items);
  return items;
}

void WiredReceiver::reset() {
  held_.clear();
  arrived_ms_.clear();
  inside_failed_frame_ = 0;
  burst_ = {};
  e5_since_request_ = 0;
}

void WiredReceiver::endBurst(std::vector<WiredItem>& items) {
  if (burst_.summed && burst_.unreported > 0)
    items.push_back({WiredItem::Kind::StrayBytes, {}, burst_.started_ms, burst_.unreported});
  burst_ = {};
}

void WiredReceiver::passOver(size_t from, size_t to, std::vector<WiredItem>& items, bool show,
                             WiredItem::Kind shown) {
  // The first stray byte of a burst sets its start time.
  if (burst_.bytes == 0) burst_.started_ms = arrived_ms_[from];
  burst_.bytes += to - from;
  burst_.unreported += to - from;
  // From the summed point on, bytes are only counted: after more than kSummedStrayBytes in all, or
  // once kShownStrayItems items have been shown.
  if (burst_.bytes > kSummedStrayBytes || (show && burst_.shown == kShownStrayItems)) burst_.summed = true;
  if (!show || burst_.summed) return;
  ++burst_.shown;
  items.push_back({shown, std::vector<uint8_t>(held_.begin() + from, held_.begin() + to), arrived_ms_[from]});
}

std::vector<WiredItem> WiredReceiver::hunt(bool ack_awaited, bool quiet) {
  std::vector<WiredItem> items;
  auto take = [&](WiredItem::Kind kind, size_t from, size_t to) {
    // Closing the stray burst first keeps items in stream order.
    endBurst(items);
      items.push_back({kind, std::vector<uint8_t>(held_.begin() + from, held_.begin() + to), arrived_ms_[from]});
  };
  size_t at = 0;
  while (at < held_.size()) {
    const uint8_t b = held_[at];
    if (b == kLongStart || b == kShortStart) {
      Candidate c = judge(&held_[at], held_.size() - at);
      if (c.verdict == Verdict::Incomplete) {
        // In quiet mode an incomplete start with a whole valid frame behind it is given up,
        // failing up to that frame; otherwise the rest may still come.
        const size_t whole = quiet ? next_whole_frame(held_, at + 1) : held_.size();
        if (whole == held_.size()) break;  // the rest of the frame may still come
        c = {Verdict::Failed, whole - at};  // a false start: a whole frame stands inside it
      }
      if (c.verdict == Verdict::ShortFrame || c.verdict == Verdict::LongFrame) {
        take(c.verdict == Verdict::ShortFrame ? WiredItem::Kind::ShortFrame : WiredItem::Kind::LongFrame, at,
             at + c.length);
        at += c.length;
        continue;
      }
      if (c.verdict == Verdict::BadChecksum) take(WiredItem::Kind::BadChecksum, at, at + c.length);
      // Up to this end, zeros and E5 bytes count as plain stray bytes rather than zero runs or
      // ACKs.
      if (at + c.length > inside_failed_frame_) inside_failed_frame_ = at + c.length;
          passOver(at, at + 1, items, false, WiredItem::Kind::Zeros);
      // Passing over only the start byte lets a real frame inside the failed one still be found.
      ++at;  // search again from the byte after the failed start
      continue;
    }
    const bool inside = at < inside_failed_frame_;
    if (b == 0x00 && !inside) {
      size_t end = at;
      while (end < held_.size() && held_[end] == 0x00) ++end;
          passOver(at, end, items, true, WiredItem::Kind::Zeros);
      at = end;
      continue;
    }
    if (b == MBUS_ACK && !inside) {
      // Only up to kAcksInARow E5 bytes since the counter was last cleared count as ACKs, and only
      // while one is awaited.
      if (ack_awaited && ++e5_since_request_ <= kAcksInARow)
        take(WiredItem::Kind::Ack, at, at + 1);
      else
        passOver(at, at + 1, items, true, WiredItem::Kind::UnawaitedAck);
      ++at;
      continue;
    }
      passOver(at, at + 1, items, false, WiredItem::Kind::Zeros);
    ++at;
  }
  // Consumed bytes leave both vectors; an unfinished frame stays at the front.
  held_.erase(held_.begin(), held_.begin() + static_cast<long>(at));
  arrived_ms_.erase(arrived_ms_.begin(), arrived_ms_.begin() + static_cast<long>(at));
  // Shifts the failed-frame end to the new indices after the erase.
  inside_failed_frame_ = inside_failed_frame_ > at ? inside_failed_frame_ - at : 0;
  return items;
}
