/*
 * Moves long frames and acknowledgements out of the receiver's items and drops every other kind.
 */
#include "cli/line_frames.h"

#include <utility>

void take_frames(std::vector<WiredItem>&& items, std::vector<Bytes>& frames) {
  for (WiredItem& item : items)
    if (item.kind == WiredItem::Kind::LongFrame || item.kind == WiredItem::Kind::Ack)
      frames.push_back(std::move(item.bytes));
}
