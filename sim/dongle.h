// A dongle as it answers on address 0xFB: settings record, encryption rule, four meter
// slots, EEPROM pages, statistics, version and serial numbers, carrier and the firmware
// download. Used for the dongle on the wired bus and for each board behind the stick.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "crypt.h"
#include "frames.h"
#include "option_board.h"

constexpr size_t kSettingsRecordSize = 33;
constexpr size_t kSlotRecordSize = 74;

struct DongleState {
  uint8_t options = 0x03;                     // M-Bus and radio enabled, encryption off
  std::array<uint8_t, 8> wired_address{};     // id (4), manufacturer (2), version, device type
  std::array<uint8_t, 8> radio_address{};     // manufacturer (2), id (4), version, device type
  Key key{};
  std::array<std::array<uint8_t, kSlotRecordSize>, 4> slots{};
  std::string hw_number = "00000001";
  std::string serial_number = "00000001";
  std::array<std::string, 4> radio_hw, radio_serial;  // option board numbers, per slot
  std::string module_hw = "00000000", module_serial = "00000000";  // radio module on the port
  std::string firmware = "105";               // major (1) and minor (2) version digits
  bool carrier = false;
};

// The documented start state of a dongle with the given identification number.
DongleState default_dongle_state(uint32_t id);
// An erased meter slot, as "Del Meter" writes it.
std::array<uint8_t, kSlotRecordSize> erased_slot();
// A slot set up for an option board (enabled, unencrypted M-Bus, installed).
std::array<uint8_t, kSlotRecordSize> slot_for_board(const OptionBoard& board, const Key& key);

// What the dongle sees of the world around it.
struct DongleWorld {
  bool mask_keys = false;          // return keys as fourteen '*' and their CRC-16
  bool short_meter_reply = false;  // meter slot replies of L 104 instead of L 126
  int restart_delay_ms = 5000;     // silence after a firmware download
  const Bytes* eeprom = nullptr;   // 64 KiB image
  std::function<OptionBoard*(uint8_t)> board_at;         // option board at a primary address
  std::function<Bytes(std::time_t)> heard_telegrams;     // ten statistics entries, 140 bytes
};

class Dongle {
 public:
  Dongle(DongleState state, const DongleWorld& world) : state(std::move(state)), world_(world) {}

  // Handles one frame addressed to the dongle; returns the frames it sends back. `radio`
  // marks frames relayed by the stick (answers then go plain: the stick secures the hop).
  std::vector<Bytes> handle(const Frame& frame, bool radio, long long now_ms, std::string& log);

  // True while the dongle restarts after a firmware download.
  bool restarting(long long now_ms) const { return now_ms < silent_until_; }

  // The key the option board at `address` uses: the KEY of the first slot holding it.
  BoardKey key_for_board(uint8_t address) const;
  bool encrypted() const { return state.options & 0x04; }

  DongleState state;
  bool changed = false;  // set whenever the persistent state changed

 private:
  Bytes reply(uint8_t code, const Bytes& data, bool radio, bool whole_blocks_only = false);
  Bytes settings_record() const;
  Bytes meter_reply(uint8_t slot, std::time_t now) const;
  Bytes statistics(bool radio, std::time_t now);
  Bytes radio_numbers_reply(const std::string& hw, const std::string& serial);
  std::vector<Bytes> firmware(const Bytes& d, long long now_ms, std::string& log);

  const DongleWorld& world_;
  uint8_t access_number_ = 0;
  // Firmware download in progress.
  bool download_open_ = false;
  uint16_t download_size_ = 0;
  Bytes download_;
  long long silent_until_ = 0;
};
