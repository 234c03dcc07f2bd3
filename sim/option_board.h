// A meter's option board on the wired M-Bus: answers SND_NKE and SND_UD with 0xE5 and
// REQ_UD2 with an RSP_UD holding its clock (type I), volume and valve records; keeps valve
// position, clock and primary address as commands set them, plain or secure (CI 0x5A, one
// AES block under the KEY of the dongle's meter slot with the board's address).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "bytes.h"
#include "crypt.h"

struct BoardKey {
  bool present = false;          // a dongle meter slot holds the board's address
  Key key{};                     // that slot's KEY
  bool encrypt_replies = false;  // the slot is enabled and does not say "no encryption"
};

class OptionBoard {
 public:
  OptionBoard(uint8_t address, uint32_t id);

  // True when a frame to `address` is for this board (its own address, or 0xFD while
  // selected by its secondary address).
  bool addressed(uint8_t address) const;

  // Handles a frame for this board; returns the answer (empty: none). `log` receives
  // one readable line per action.
  Bytes handle(const struct Frame& frame, const BoardKey& key, std::time_t now, std::string& log);

  // The board's clock as local calendar time.
  std::tm clock(std::time_t now) const;
  // Type F date and time (4 bytes) and the seconds of the clock.
  Bytes clock_type_f(std::time_t now) const;

  uint8_t address;
  uint32_t id;
  uint16_t manufacturer = 0x2ED2;  // KVR
  uint8_t version = 0x01;
  uint8_t device_type = 0x07;      // water
  uint8_t valve = 1;               // 0 closed, 1 open, 2 waiting for a key press, 3 forced open
  long clock_offset = 0;           // seconds ahead of the computer's clock
  uint32_t volume = 123456;        // litres
  uint32_t battery_days = 3650;
  uint8_t config_mask = 0x07;
  uint8_t access_number = 0;
  bool selected = false;

 private:
  Bytes data_records(std::time_t now);
  bool apply_records(const uint8_t* p, size_t n, std::time_t now, std::string& log);
  void set_clock(const std::tm& t, std::time_t now);

  Bytes readout_;  // records selected for the next RSP_UD (DIF 0x08 selections)
};

// Type I date and time (6 bytes) of a calendar time, year counted from 2000.
Bytes type_i_bytes(const std::tm& t);
