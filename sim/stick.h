// The USB radio stick: its own commands (scan 0x80, select 0x81, key 0x82, version 0x83,
// listening log 0x84/0x85) and the relay of every other frame to the selected board, with
// the error replies 0xA0..0xA6 when the radio hop fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dongle.h"
#include "faults.h"
#include "frames.h"
#include "neighbours.h"

struct Transmission {
  int delay_ms;  // after the frame that caused it
  Bytes bytes;
};

class Stick {
 public:
  Stick(std::string serial, std::string version, std::vector<Dongle>& boards, Faults& faults)
      : serial(std::move(serial)), version_(std::move(version)), boards_(boards), faults_(faults) {}

  std::vector<Transmission> handle(const Frame& frame, long long now_ms, std::string& log);

  bool logging() const { return logging_; }
  // The next listening-log telegram (the meters heard take turns).
  Bytes next_logged_telegram(const std::vector<HeardMeter>& meters, std::time_t now);

  const std::string serial;

 private:
  Bytes stick_reply(uint8_t code, const Bytes& data) const;
  std::vector<Transmission> relay(const Frame& frame, long long now_ms, std::string& log);

  std::string version_;
  std::vector<Dongle>& boards_;
  Faults& faults_;
  std::optional<Key> key_;
  int selected_ = -1;
  bool logging_ = false;
  unsigned log_turn_ = 0;
};

// The 8-byte wire-order address of a board (its radio-order address block).
Bytes board_address(const Dongle& board);
