// Whether an encrypted reply was decrypted with the right key. AES under a wrong key gives
// random bytes, so after decrypting we look for what a right key must give.
#pragma once

#include <cstdint>

// For a frame whose encrypted area (frame_is_encrypted, decryption_length) has been decrypted
// in place: a reply of the dongle (device type 0x0E) must start with the 0x0F marker and one
// of the dongle's reply codes; a meter telegram must begin with the 2F 2F check bytes or else
// read as EN 13757-3 data records, with 0x2F fillers anywhere among them, up to the end of the
// area. An empty area (nothing was encrypted) is plausible.
bool decrypted_reply_plausible(const uint8_t* frame, int length);
