// Replies as the dongle sends them, for tests of the reply dispatcher and the tabs.
#pragma once

#include <string>
#include <vector>

#include "protocol_bytes.h"

namespace protocol_test {

// RSP_UD long frame with the long header (CI 0x72) followed by body. With a key, the body is
// filled with 0x2F to whole blocks and encrypted (mode 4).
Bytes long_header_frame(const Bytes& body, const char* key, uint8_t device_type, uint8_t address);

// A dongle or stick reply: the body is 0F, code and data.
Bytes dongle_reply(uint8_t code, const Bytes& data, const char* key = nullptr);

// Puts a frame into the parser's buffer as if it had just been received.
void receive_frame(const Bytes& frame);

// Every "Tx: " row of the trace joined into one upper-case hex text ("68 09 09 ..."), masked
// bytes staying "**".
std::string tx_text(const std::string& trace);

}  // namespace protocol_test
