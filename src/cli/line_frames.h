// What kelvaro-cli's wired and radio lines pass on of the receiver's items.
#pragma once

#include <vector>

#include "codec/wired_receiver.h"
#include "session/dongle_exchange.h"

// Appends every whole long frame and every acknowledgement (0xE5) among `items` to `frames`.
void take_frames(std::vector<WiredItem>&& items, std::vector<Bytes>& frames);
