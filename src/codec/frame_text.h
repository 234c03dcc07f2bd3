// One readable line for each frame the trace dumps: what was sent or received, decoded as far
// as our decoders go ("Rx  dongle settings: 12345678 KVR v1 options 03 (encrypted)",
// "Tx  meter 2 Set", "Rx  E5 ack"). Empty when there is nothing to add to the dump.
#pragma once

#include <cstdint>
#include <string>

// A frame as it leaves: the sent bytes, or the plain echo of a command before encryption.
std::string describe_sent_frame(const uint8_t* frame, int length);

// Received bytes as the poll took them: a whole frame, an acknowledgement or stray bytes.
// A frame still encrypted is named as such; its decrypted form gets the decoded line.
std::string describe_received_frame(const uint8_t* frame, int length);
