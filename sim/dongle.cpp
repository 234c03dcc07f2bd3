/*
 * Plays the dongle on the M-Bus link: handle takes each received frame, stays silent while
 * restarting, answers statistics requests and SND_NKE, hands firmware download messages to
 * firmware, and otherwise decrypts a dongle command with the dongle key when it is marked
 * encrypted, then dispatches on its code. Reads answer through reply, which adds the data header
 * and encrypts when encrypted() holds and the frame did not come over the radio; writes change
 * state and set changed. A download must come as start, chunks in order, then finalize.
 */
#include "dongle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mbus/crc16.h"

namespace {

constexpr uint8_t kMask = 0x2A;

// A key field whose 16 bytes all equal 0x2A leaves the stored key as it is.
bool all_mask(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == kMask; });
}

// Writes a key or its masked form (fourteen '*' and the key's CRC-16, low byte first).
void put_key(uint8_t* out, const uint8_t* key, bool mask) {
  if (!mask) {
    std::memcpy(out, key, 16);
    return;
  }
  Key k;
  std::memcpy(k.data(), key, 16);
  const uint16_t crc = key_crc(k);
  std::memset(out, kMask, 14);
  out[14] = crc & 0xFF;
  out[15] = crc >> 8;
}

// Copies up to n bytes from at as characters, stopping at the end of args, so short input gives a
// shorter or empty string.
std::string text_of(const Bytes& args, size_t at, size_t n) {
  std::string s;
  for (size_t i = at; i < at + n && i < args.size(); ++i) s += static_cast<char>(args[i]);
  return s;
}

// A slot counts as holding a meter unless its address blocks are erased (all 0xFF).
bool slot_in_use(const std::array<uint8_t, kSlotRecordSize>& slot) {
  // Offsets 4..19 hold the wired and radio addresses that slot_for_board writes; erased_slot fills
  // them with 0xFF.
  return !std::all_of(slot.begin() + 4, slot.begin() + 20, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// An empty meter slot: 0xFF except options 0 at offset 0, address 0 at offset 2 and the fields set
// below; T1 is stored low byte first, 0x84 | 0x03 << 8 = 900.
std::array<uint8_t, kSlotRecordSize> erased_slot() {
  std::array<uint8_t, kSlotRecordSize> r;
  r.fill(0xFF);
  r[0] = 0x00;
  r[1] = 255;
  r[2] = 0;
  r[3] = 0;
  r[20] = 0x84;  // T1 900 s
  r[21] = 0x03;
  r[22] = 4;     // T2 4
  r[23] = 0;
  std::fill(r.begin() + 56, r.begin() + 73, 0x30);
  return r;
}

// A slot for an option board: options 0x0F, the board's address at offset 2, its two address
// blocks and the same key at offsets 24 and 40. Bit 3 of 0x0F is set, so key_for_board reports no
// reply encryption for it.
std::array<uint8_t, kSlotRecordSize> slot_for_board(const OptionBoard& board, const Key& key) {
  auto r = erased_slot();
  r[0] = 0x0F;
  r[1] = 1;
  r[2] = board.address;
  Bytes wired, radio;
  put_le32(wired, board.id);
  put_le16(wired, board.manufacturer);
  wired.insert(wired.end(), {board.version, board.device_type});
  put_le16(radio, board.manufacturer);
  put_le32(radio, board.id);
  radio.insert(radio.end(), {board.version, board.device_type});
  std::copy(wired.begin(), wired.end(), r.begin() + 4);
  std::copy(radio.begin(), radio.end(), r.begin() + 12);
  std::copy(key.begin(), key.end(), r.begin() + 24);
  std::copy(key.begin(), key.end(), r.begin() + 40);
  return r;
}

DongleState default_dongle_state(uint32_t id) {
  DongleState s;
  Bytes wired, radio;
  put_le32(wired, id);
  put_le16(wired, 0x2ED2);  // KVR
  wired.insert(wired.end(), {0x01, 0x0E});
  put_le16(radio, 0x2ED2);
  put_le32(radio, id);
  radio.insert(radio.end(), {0x01, 0x0E});
  std::copy(wired.begin(), wired.end(), s.wired_address.begin());
  std::copy(radio.begin(), radio.end(), s.radio_address.begin());
  for (uint8_t i = 0; i < 16; ++i) s.key[i] = i;
  for (auto& slot : s.slots) slot = erased_slot();
  for (int i = 0; i < 4; ++i) {
    char n[12];
    std::snprintf(n, sizeof n, "%08d", 100 + i);
    s.radio_hw[i] = "00000100";
    s.radio_serial[i] = n;
  }
  return s;
}

// Takes the first in-use slot whose offset 2 equals address, with its key at offsets 40..55; if
// none matches, k is returned as constructed. Replies are encrypted only with options bit 0 set
// and bit 3 clear: 0x01 gives true, 0x09 and 0x0F false.
BoardKey Dongle::key_for_board(uint8_t address) const {
  BoardKey k;
  for (const auto& slot : state.slots) {
    if (slot[2] != address || !slot_in_use(slot)) continue;
    k.present = true;
    std::copy(slot.begin() + 40, slot.begin() + 56, k.key.begin());
    k.encrypt_replies = (slot[0] & 0x01) && !(slot[0] & 0x08);
    break;
  }
  return k;
}

// Layout shared with set command 0x02: options at 0, wired address 1..8, radio address 9..16, key
// from 17.
Bytes Dongle::settings_record() const {
  Bytes r(kSettingsRecordSize);
  r[0] = state.options;
  std::copy(state.wired_address.begin(), state.wired_address.end(), r.begin() + 1);
  std::copy(state.radio_address.begin(), state.radio_address.end(), r.begin() + 9);
  put_key(&r[17], state.key.data(), world_.mask_keys);
  return r;
}

// Builds the answer's data: CI 0x72, the wired address, the access number, status 0, two
// configuration bytes, then the 0x0F marker, the reply code and the data.
Bytes Dongle::reply(uint8_t code, const Bytes& data, bool radio, bool whole_blocks_only) {
  Bytes d;
  d.reserve(256);  // also keeps GCC 12's bounds check from a false alarm on the inserts
  d.push_back(0x72);
  d.insert(d.end(), state.wired_address.begin(), state.wired_address.end());
  d.push_back(++access_number_);
  d.push_back(0x00);
  Bytes body = {0x0F, code};
  body.insert(body.end(), data.begin(), data.end());
  if (encrypted() && !radio) {
    // Pads with 0x2F to a whole block: a long meter reply body of 2 + 109 = 111 bytes becomes 112.
    if (!whole_blocks_only) {
      while (body.size() % 16) body.push_back(0x2F);
    }
    // With whole_blocks_only the tail past the last whole block stays clear: a short meter reply
    // body of 2 + 87 = 89 bytes sends 80 encrypted and 9 plain, and the first configuration byte
    // carries the 80.
    const size_t length = body.size() / 16 * 16;
    d.insert(d.end(), {static_cast<uint8_t>(length), 0x04});
    const size_t at = d.size();
    d.insert(d.end(), body.begin(), body.end());
    cbc_encrypt(state.key, d, at, length);
  } else {
    d.insert(d.end(), {0x00, 0x00});
    d.insert(d.end(), body.begin(), body.end());
  }
  return build_long_frame(0xFB, 0x08, d);
}

// Answers a meter settings read with the slot index followed by the record, 108 bytes long or 86
// short; slot must be 0..3, which handle checks.
Bytes Dongle::meter_reply(uint8_t slot, std::time_t now) const {
  const auto& stored = state.slots[slot];
  const bool short_form = world_.short_meter_reply;
  // Long form: record offsets 0..107 (L 126): text at 75, seconds at 100, clock at 101..104.
  // Short form: offsets 0..85 (L 104): text at 57, seconds at 81, clock at 82..85.
  Bytes r(short_form ? 86 : 108, 0x00);
  std::copy(stored.begin(), short_form ? stored.begin() + 56 : stored.end(), r.begin());
  put_key(&r[24], &stored[24], world_.mask_keys);
  put_key(&r[40], &stored[40], world_.mask_keys);
  const size_t text_at = short_form ? 57 : 75;
  const size_t seconds_at = short_form ? 81 : 100;
  // Text and clock are filled only if a board answers at the slot's address and the slot is in
  // use; otherwise those bytes stay zero.
  OptionBoard* board = world_.board_at ? world_.board_at(stored[2]) : nullptr;
  if (board && slot_in_use(stored)) {
    std::string text = "OBD" + std::string("102") + "3" + state.radio_hw[slot] + state.radio_serial[slot];
    std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 23), r.begin() + static_cast<long>(text_at));
    Bytes f = board->clock_type_f(now);
    r[seconds_at] = f[4];
    std::copy(f.begin(), f.begin() + 4, r.begin() + static_cast<long>(seconds_at + 1));
  }
  Bytes data(1 + r.size());
  data[0] = slot;
  std::copy(r.begin(), r.end(), data.begin() + 1);
  return data;
}

Bytes Dongle::radio_numbers_reply(const std::string& hw, const std::string& serial) {
  // The radio module answers with its fabrication number record: "HHHHHHHH-SSSSSSSS",
  // 17 characters sent last character first.
  std::string text = (hw + "--------").substr(0, 8) + "-" + (serial + "--------").substr(0, 8);
  Bytes d = {0x72};
  put_le32(d, 0x00000001);
  put_le16(d, 0x2ED2);
  // After id 1, manufacturer 0x2ED2, version 0x01 and device type 0x37, the last header byte 0x11
  // is the count of 17 characters.
  d.insert(d.end(), {0x01, 0x37, ++access_number_, 0x00, 0x00, 0x00, 0x0D, 0x78, 0x11});
  for (auto it = text.rbegin(); it != text.rend(); ++it) d.push_back(static_cast<uint8_t>(*it));
  return build_long_frame(0xFB, 0x08, d);
}

// Handles download messages by their sub code d[3]: 0x00 opens, 0x03 appends a chunk, 0x01 checks
// and closes; the answer is one 0xE5 ack or nothing.
std::vector<Bytes> Dongle::firmware(const Bytes& d, long long now_ms, std::string& log) {
  char line[160];
  const Bytes ack = {0xE5};
  const uint8_t sub = d.size() > 3 ? d[3] : 0xFF;
  if (sub == 0x00 && d.size() >= 8) {
    download_size_ = static_cast<uint16_t>(d[4] << 8 | d[5]);
    const unsigned chunk = d[6] << 8 | d[7];
    download_.clear();
    download_open_ = true;
    std::snprintf(line, sizeof line, "firmware download start: %u bytes in chunks of %u", download_size_, chunk);
    log = line;
    return {ack};
  }
  if (sub == 0x03 && d.size() >= 6) {
    const unsigned offset = d[4] << 8 | d[5];
    const size_t n = d.size() - 6;
    if (!download_open_) {
      log = "FIRMWARE ERROR: code chunk without a start message, not acknowledged";
      return {};
    }
    // Chunks must arrive in order without gaps or repeats, 1..192 bytes each, within the announced
    // size: 1024 bytes in chunks of 192 arrive at offsets 0, 192, .. 960, the last with 64. A
    // rejected chunk gets no ack.
    if (offset != download_.size() || n == 0 || n > 192 || offset + n > download_size_) {
      std::snprintf(line, sizeof line,
                    "FIRMWARE ERROR: chunk at 0x%04x of %zu bytes, expected offset 0x%04zx within %u bytes; not acknowledged",
                    offset, n, download_.size(), download_size_);
      log = line;
      return {};
    }
    download_.insert(download_.end(), d.begin() + 6, d.end());
    std::snprintf(line, sizeof line, "firmware chunk at 0x%04x, %zu bytes (%zu of %u)", offset, n, download_.size(),
                  download_size_);
    log = line;
    return {ack};
  }
  if (sub == 0x01 && d.size() >= 6) {
    const uint16_t sent_crc = static_cast<uint16_t>(d[4] << 8 | d[5]);
    uint16_t crc = 0xFFFF;
    for (uint8_t b : download_) crc = crc16_calcALT(b, crc);
    const bool complete = download_open_ && download_.size() == download_size_;
    if (complete && crc == sent_crc) {
      std::snprintf(line, sizeof line, "firmware finalize: %zu bytes, CRC 0x%04x OK; flashing, restart in %d ms",
                    download_.size(), crc, world_.restart_delay_ms);
      // The number after the version's first letter goes up by one: A07 becomes A08, A99 wraps to
      // A00.
      int minor = std::atoi(state.firmware.substr(1).c_str()) + 1;
      char version[8];
      std::snprintf(version, sizeof version, "%c%02d", state.firmware[0], minor % 100);
      state.firmware = version;
      changed = true;
    } else {
      std::snprintf(line, sizeof line,
                    "FIRMWARE MISMATCH: received %zu of %u bytes, CRC 0x%04x, finalize says 0x%04x; old firmware kept, "
                    "restart in %d ms",
                    download_.size(), download_size_, crc, sent_crc, world_.restart_delay_ms);
    }
    log = line;
    // Both outcomes close the download and acknowledge, then handle stays silent for
    // restart_delay_ms from now_ms.
    download_open_ = false;
    download_.clear();
    silent_until_ = now_ms + world_.restart_delay_ms;
    return {ack};
  }
  log = "firmware download message not understood, ignored";
  return {};
}

// The heard-telegram entries are cut or zero-padded to 140 bytes; without the callback they are
// all zero.
Bytes Dongle::statistics(bool radio, std::time_t now) {
  Bytes entries = world_.heard_telegrams ? world_.heard_telegrams(now) : Bytes(140, 0);
  entries.resize(140);
  return reply(0x09, entries, radio);
}

std::vector<Bytes> Dongle::handle(const Frame& f, bool radio, long long now_ms, std::string& log) {
  const std::time_t now = static_cast<std::time_t>(now_ms / 1000);
  const Bytes ack = {0xE5};
  if (restarting(now_ms)) {
    log = "restarting after the firmware download: silent";
    return {};
  }
  if (f.kind == Frame::Short) {
    // Masking with 0xCF ignores bits 4 and 5, so 0x4B, 0x5B, 0x6B and 0x7B all ask for statistics;
    // SND_NKE must be exactly 0x40.
    if ((f.c & 0xCF) == 0x4B) {
      log = "statistics";
      return {statistics(radio, now)};
    }
    if (f.c == 0x40) {
      log = "SND_NKE";
      return {ack};
    }
    return {};
  }
  if (f.kind != Frame::Long || (f.c & 0xCF) != 0x43) return {};
  Bytes d = f.data;
  if (d.size() >= 4 && d[0] == 0x51 && d[1] == 0x0F && d[2] == 0x11) {
    if (radio) {
      log = "firmware download over the radio is not supported, ignored";
      return {};
    }
    return firmware(d, now_ms, log);
  }
  if (d.size() < 7 || d[0] != 0x7A) {
    log = "not a dongle command, ignored";
    return {};
  }
  bool was_encrypted = false;
  // Encrypted when d[4] is 0x04 and the length d[3] is not zero; the length must be whole blocks
  // fitting from offset 5, so d[3] = 0x20 needs at least 37 bytes.
  if (d[4] == 0x04 && d[3] != 0) {
    const size_t length = d[3];
    if (length % 16 || 5 + length > d.size()) {
      log = "encrypted length does not fit the frame, ignored";
      return {};
    }
    cbc_decrypt(state.key, d, 5, length);
    // A wrong key decrypts to unrelated bytes, so the 0x0F marker in the first decrypted byte is
    // what confirms the key.
    if (d[5] != 0x0F) {
      log = "command does not decrypt with the dongle key (wrong key): no answer";
      return {};
    }
    was_encrypted = true;
  } else if (d[5] != 0x0F) {
    log = "no 0x0F marker, ignored";
    return {};
  }
  const uint8_t code = d[6];
  const Bytes args(d.begin() + 7, d.end());
  const std::string how = was_encrypted ? " (encrypted)" : " (plain)";
  char line[160];
  switch (code) {
    case 0x01:
      log = "get dongle settings" + how;
      return {reply(0x0A, settings_record(), radio)};
    case 0x02: {
      if (args.size() < kSettingsRecordSize) break;
      state.options = args[0];
      std::copy(args.begin() + 1, args.begin() + 9, state.wired_address.begin());
      std::copy(args.begin() + 9, args.begin() + 17, state.radio_address.begin());
      const bool keep_key = all_mask(&args[17], 16);
      if (!keep_key) std::copy(args.begin() + 17, args.begin() + 33, state.key.begin());
      changed = true;
      std::snprintf(line, sizeof line, "set dongle settings%s: options 0x%02X, address %s, key %s", how.c_str(),
                    state.options, hex_text(state.radio_address.data(), 8).c_str(), keep_key ? "unchanged" : "written");
      log = line;
      return {ack};
    }
    case 0x03: {
      // Slots are 0..3 on the wire and shown 1..4 in the log; the short form gets only its whole
      // blocks encrypted.
      if (args.empty() || args[0] > 3) break;
      std::snprintf(line, sizeof line, "get meter %u settings%s", args[0] + 1, how.c_str());
      log = line;
      return {reply(0x0B, meter_reply(args[0], now), radio, world_.short_meter_reply)};
    }
    case 0x04: {
      if (args.size() < 2 || args[0] > 3) break;
      auto& slot = state.slots[args[0]];
      // Writes only the first n record bytes sent, so 41 args write offsets 0..39; a key field is
      // skipped when all 16 of its bytes arrived as 0x2A.
      const size_t n = std::min(kSlotRecordSize, args.size() - 1);
      const uint8_t* r = &args[1];
      for (size_t i = 0; i < n; ++i) {
        const bool in_iek = i >= 24 && i < 40, in_key = i >= 40 && i < 56;
        if (in_iek && n >= 40 && all_mask(r + 24, 16)) continue;
        if (in_key && n >= 56 && all_mask(r + 40, 16)) continue;
        slot[i] = r[i];
      }
      changed = true;
      std::snprintf(line, sizeof line, "set meter %u settings%s: %zu record bytes, options 0x%02X, address %u",
                    args[0] + 1, how.c_str(), n, slot[0], slot[2]);
      log = line;
      return {ack};
    }
    case 0x05: {
      if (args.size() < 2) break;
      // The address is little-endian from the first two args, echoed before 128 data bytes; bytes
      // beyond the EEPROM image, or all of them without one, read 0xFF.
      const uint16_t address = le16(&args[0]);
      Bytes page = {args[0], args[1]};
      for (unsigned i = 0; i < 128; ++i) {
        const uint16_t at = static_cast<uint16_t>(address + i);
        page.push_back(world_.eeprom && at < world_.eeprom->size() ? (*world_.eeprom)[at] : 0xFF);
      }
      std::snprintf(line, sizeof line, "read EEPROM at 0x%04X%s", address, how.c_str());
      log = line;
      return {reply(0x0C, page, radio)};
    }
    case 0x0F: {
      // Dongle form (slot index) or the radio module on the port itself (no data).
      const bool module = args.empty();
      if (!module && args[0] > 3) break;
      log = module ? "get radio module numbers" : "get radio numbers of meter slot " + std::to_string(args[0] + 1);
      return {module ? radio_numbers_reply(state.module_hw, state.module_serial)
                     : radio_numbers_reply(state.radio_hw[args[0]], state.radio_serial[args[0]])};
    }
    case 0x10: {
      // The module form is a plain command of exactly 16 bytes; anything else must name a slot
      // 0..3 and carry at least 17 bytes.
      const bool module = !was_encrypted && args.size() == 16;
      if (module) {
        state.module_hw = text_of(args, 0, 8);
        state.module_serial = text_of(args, 8, 8);
        log = "radio module numbers := " + state.module_hw + " " + state.module_serial;
      } else {
        if (args.size() < 17 || args[0] > 3) break;
        state.radio_hw[args[0]] = text_of(args, 1, 8);
        state.radio_serial[args[0]] = text_of(args, 9, 8);
        log = "radio numbers of meter slot " + std::to_string(args[0] + 1) + " := " + state.radio_hw[args[0]] + " " +
              state.radio_serial[args[0]];
      }
      changed = true;
      return {ack};
    }
    case 0x11: {
      std::string text = "KDG" + state.firmware + "2" + state.hw_number + state.serial_number;
      log = "get dongle version" + how + ": " + text;
      return {reply(0x12, Bytes(text.begin(), text.end()), radio)};
    }
    case 0x13:
      if (args.size() < 16) break;
      state.hw_number = text_of(args, 0, 8);
      state.serial_number = text_of(args, 8, 8);
      changed = true;
      log = "dongle numbers := " + state.hw_number + " " + state.serial_number;
      return {ack};
    case 0x14:
    case 0x15:
      state.carrier = code == 0x14;
      log = state.carrier ? "carrier ON" : "carrier OFF";
      return {ack};
    default:
      break;
  }
  // Each break above lands here: malformed arguments get no answer, only this log line.
  std::snprintf(line, sizeof line, "command 0x%02X with %zu data bytes not understood, ignored", code, args.size());
  log = line;
  return {};
}
