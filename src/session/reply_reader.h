// The one reader of a received long frame, used by the window and by kelvaro-cli alike:
// which key belongs to its sender, whether it decrypts, where its reply code sends it, and
// what a meter telegram among its records says. The window then fills its tabs from the
// reading, kelvaro-cli its records; neither decides again what the frame means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/reply_dispatch.h"

// The keys a reply may be encrypted under: the dongle's, and each meter slot's with the
// M-Bus address of the slot's meter. kelvaro-cli knows only the dongle's.
struct ReplyKeys {
  std::string dongle;
  struct Slot {
    uint8_t address = 0;
    std::string key;
  };
  std::vector<Slot> meter_slots;
};

inline constexpr int kDongleKeySource = -2;  // ReplyReading::key_source of the dongle's key

struct ReplyReading {
  enum class Decryption {
    Plain,           // it came in clear
    Decrypted,       // it decrypted with the key of its sender
    NoSlotForSender, // encrypted by a meter that no meter slot has the address of
    NoKey,           // the key of its sender is empty
    WrongKey,        // it did not decrypt under the key of its sender
  };
  std::vector<uint8_t> frame;  // as received, decrypted in place when it decrypted
  bool header_missing = false;  // a CI 0x72 frame too short for its long header: nothing read
  Decryption decryption = Decryption::Plain;
  int key_source = -1;  // the meter slot whose key was used, kDongleKeySource, or -1
  std::string key;      // the key text used
  ReplyRoute route = ReplyRoute::None;
  std::string records_text;  // a meter telegram's data records as text; empty: none shown
};

ReplyReading read_reply(std::vector<uint8_t> frame, const ReplyKeys& keys);

// True when the reading is of no use: its header is missing, it could not be decrypted, or
// its code is a stick error, missing, or not one that is read.
bool reply_failed(const ReplyReading& reading);
