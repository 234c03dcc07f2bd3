// Shared pieces of the simulator's tests: frames of the dongle protocol built by hand (the
// tests do not use the program's command builders) and readers of the replies.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "crypto/aes_text.h"
#include "sim_client.h"
#include "sim_process.h"

inline constexpr char kDefaultKey[] = "000102030405060708090A0B0C0D0E0F";
inline constexpr char kMeterKey[] = "00112233445566778899AABBCCDDEEFF";

// A dongle command 7A 00 00 00 00 0F code data, plain.
inline FrameBytes plainCommand(uint8_t code, const FrameBytes& data = {}) {
  FrameBytes d = {0x7A, 0x00, 0x00, 0x00, 0x00, 0x0F, code};
  d.insert(d.end(), data.begin(), data.end());
  return longFrame(0xFB, 0x53, d);
}

// The same command encrypted with `key`: E bytes (0F code data, 0x2F filler), cut at E + 4.
inline FrameBytes encryptedCommand(uint8_t code, const FrameBytes& data, uint8_t e, const char* key) {
  FrameBytes body = {0x0F, code};
  body.insert(body.end(), data.begin(), data.end());
  body.resize(e, 0x2F);
  encrypt(key, body.data(), e);
  FrameBytes d = {0x7A, 0x00, 0x00, e, 0x04};
  d.insert(d.end(), body.begin(), body.end());
  return longFrame(0xFB, 0x53, d);
}

// Decrypts a reply in place when its configuration word says so; returns the frame.
inline FrameBytes decryptedReply(FrameBytes frame, const char* key) {
  if (frame.size() > 21 && frame[18] == 0x04) decrypt(key, frame.data() + 19, frame[17]);
  return frame;
}

// The reply data that follow the code (frame position 21 on, without checksum and stop).
inline FrameBytes replyData(const FrameBytes& frame) {
  if (frame.size() < 23) return {};
  return FrameBytes(frame.begin() + 21, frame.end() - 2);
}

// A key as 32 hexadecimal digits.
inline std::string keyText(const FrameBytes& key) {
  std::string s;
  for (char c : hexString(key)) {
    if (c != ' ') s += c;
  }
  return s;
}

// A simulator and a client on its pty.
class WiredSimTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> args = {}, SimProcess::Config config = {}) {
    sim_ = std::make_unique<SimProcess>(config, std::move(args));
    ASSERT_TRUE(sim_->ready()) << sim_->log();
    port_ = std::make_unique<SimClient>(SimClient::openPort(sim_->comLink()));
    ASSERT_TRUE(port_->connected());
  }
  SimProcess& sim() { return *sim_; }
  SimClient& port() { return *port_; }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<SimClient> port_;
};
