// Whole frames out of the bytes a line received, for kelvaro-cli's wired and radio lines.
#pragma once

#include <cstdint>
#include <vector>

#include "session/dongle_exchange.h"

// Feeds the bytes to the frame parser and appends every complete long frame with a good
// checksum, and every acknowledgement (0xE5), to `frames`.
void take_frames(const uint8_t* bytes, int n, std::vector<Bytes>& frames);
