/*
 * Builds dongle replies for protocol tests with the project's M-Bus frame builder, and puts
 * received frames straight into the parser's buffer. tx_text turns the transmit rows of a trace
 * into one hex text for comparison.
 */
#include "protocol_frames.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "crypto/aes_text.h"
#include "mbus/mbus_frame.h"

namespace protocol_test {

Bytes long_header_frame(const Bytes& plain_body, const char* key, uint8_t device_type, uint8_t address) {
  Bytes body = plain_body;
  uint8_t config_low = 0, config_high = 0;
  // With a key, the body is padded with 0x2F to whole 16-byte blocks and encrypted in place. A
  // 20-byte body becomes 32, so config_low is 32 and config_high is 0x04. Without a key both stay
  // 0.
  if (key) {
    while (body.size() % 16) body.push_back(0x2F);
    config_low = static_cast<uint8_t>(body.size());
    config_high = 0x04;
    encrypt(key, body.data(), static_cast<uint8_t>(body.size()));
  }
  // The payload is eight fixed header bytes, then the device type, two zero bytes, the two
  // configuration bytes and the body.
  Bytes payload = hex("72 78 56 34 12 D2 2E 01") + Bytes{device_type, 0x00, 0x00, config_low, config_high} + body;
  MBUS_create_long_frame(address, 0x08, payload.data(), static_cast<uint8_t>(payload.size()));
  uint16_t length = 0;
  uint8_t* raw = MBUS_get_raw_frame(&length);
  // The builder's raw frame is copied into the returned vector.
  return Bytes(raw, raw + length);
}

Bytes dongle_reply(uint8_t code, const Bytes& data, const char* key) {
  // The body is 0F, the code and the data, with device type 0x0E at address 0xFB.
  return long_header_frame(Bytes{0x0F, code} + data, key, 0x0E, 0xFB);
}

void receive_frame(const Bytes& frame) {
  std::memcpy(MBUS_message, frame.data(), frame.size());
  // The parser's fill count becomes the frame length, as if the frame had just arrived.
  MBUS_parser_message_pointer = static_cast<uint16_t>(frame.size());
}

std::string tx_text(const std::string& trace) {
  std::string joined;
  std::istringstream lines(trace);
  std::string line;
  // Upper-cases the text after "Tx: " on each row and appends it without a separator, so rows "Tx:
  // 68 09 " and "Tx: 09 68" give "68 09 09 68". Lines without "Tx: " are skipped, and trailing
  // blanks are trimmed at the end.
  while (std::getline(lines, line)) {
    auto at = line.find("Tx: ");
    if (at == std::string::npos) continue;
    for (char c : line.substr(at + 4)) joined += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

}  // namespace protocol_test
