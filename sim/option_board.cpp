/*
 * Simulates one meter's option board on the wired bus. handle sorts a short or long frame by its
 * control field. It answers REQ_UD2 with a long frame built by data_records, and feeds the records
 * of plain (CI 0x51) and decrypted secure (CI 0x5A) commands to apply_records, which changes the
 * public fields. Read-out selections pile up in readout_ until the next REQ_UD2 answers them and
 * empties it. The board's time is the caller's time plus clock_offset, which set_clock recomputes.
 */
#include "option_board.h"

#include <cstdio>

#include "frames.h"

namespace {

// Packs value into four BCD bytes, lowest digit pair first, tens digit in the high nibble: 123456
// gives 0x56 0x34 0x12 0x00. Digits beyond the eighth are dropped.
Bytes bcd8(uint32_t value) {
  Bytes b;
  for (int i = 0; i < 4; ++i) {
    uint8_t low = value % 10;
    value /= 10;
    uint8_t high = value % 10;
    value /= 10;
    b.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return b;
}

uint32_t from_bcd8(const uint8_t* p) {
  uint32_t v = 0;
  // Reads from the last, most significant pair down, undoing bcd8: 0x56 0x34 0x12 0x00 gives
  // 123456.
  for (int i = 3; i >= 0; --i) v = v * 100 + (p[i] >> 4) * 10 + (p[i] & 0x0F);
  return v;
}

std::tm tm_from_type_f(const uint8_t* b) {
  std::tm t{};
  t.tm_min = b[0] & 0x3F;
  t.tm_hour = b[1] & 0x1F;
  t.tm_mday = b[2] & 0x1F;
  t.tm_mon = (b[3] & 0x0F) - 1;
  // The year since 2000 is split, with its high bits in the high nibble of b[3] and its low three
  // bits in the top of b[2]. For example, b[3] = 0x33 with a zero top in b[2] gives 24, so tm_year
  // is 124 and the month index is 2.
  t.tm_year = 100 + ((b[3] >> 4) << 3 | b[2] >> 5);
  t.tm_isdst = -1;
  return t;
}

// Type I is a seconds byte followed by type F.
std::tm tm_from_type_i(const uint8_t* b) {
  std::tm t = tm_from_type_f(b + 1);
  t.tm_sec = b[0] & 0x3F;
  return t;
}

// Length of a DIF/DIFE/VIF/VIFE header at p (n bytes available), 0 when incomplete.
size_t record_header_length(const uint8_t* p, size_t n) {
  size_t i = 1;
  while (i < n && (p[i - 1] & 0x80)) ++i;  // DIFEs
  if (i >= n) return 0;
  ++i;                                      // VIF
  while (i < n && (p[i - 1] & 0x80)) ++i;  // VIFEs
  // A last header byte that still has its extension bit gives 0. 0x08 0x13 gives 2, 0x88 0x40 0x13
  // gives 3, and a lone 0x08 gives 0 because no VIF follows.
  return (p[i - 1] & 0x80) ? 0 : i;
}

}  // namespace

Bytes type_i_bytes(const std::tm& t) {
  // y is split the way tm_from_type_f reads it back: bits 0..2 go to the top of the day byte, the
  // rest to the month byte's high nibble. The sixth byte is always 0x00.
  const int y = t.tm_year - 100;
  return {static_cast<uint8_t>(t.tm_sec & 0x3F), static_cast<uint8_t>(t.tm_min),
          static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_mday | (y & 7) << 5),
          static_cast<uint8_t>((t.tm_mon + 1) | (y >> 3) << 4), 0x00};
}

OptionBoard::OptionBoard(uint8_t address_, uint32_t id_) : address(address_), id(id_) {}

// 0xFD reaches the board only after a CI 0x52 frame carrying its identity set selected.
bool OptionBoard::addressed(uint8_t a) const { return a == address || (a == 0xFD && selected); }

std::tm OptionBoard::clock(std::time_t now) const {
  std::time_t t = now + clock_offset;
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

Bytes OptionBoard::clock_type_f(std::time_t now) const {
  Bytes i = type_i_bytes(clock(now));
  return {i[1], i[2], i[3], i[4], i[0]};  // four type F bytes, then the seconds
}

void OptionBoard::set_clock(const std::tm& t, std::time_t now) {
  std::tm copy = t;
  std::time_t wanted = mktime(&copy);
  // When mktime fails (-1), the old offset stays. Otherwise the new offset makes clock(now) return
  // t at this now.
  if (wanted != -1) clock_offset = static_cast<long>(wanted - now);
}

Bytes OptionBoard::data_records(std::time_t now) {
  // Fixed part of every reply: the clock as type I, the volume in four BCD bytes, then the valve
  // and config_mask records.
  Bytes r = {0x06, 0x6D};
  Bytes t = type_i_bytes(clock(now));
  r.insert(r.end(), t.begin(), t.end());
  r.insert(r.end(), {0x0C, 0x13});
  Bytes v = bcd8(volume);
  r.insert(r.end(), v.begin(), v.end());
  r.insert(r.end(), {0x89, 0x40, 0xFD, 0x1A, valve, 0x01, 0xFD, 0x67, config_mask});
  // Values selected for read-out: the selection's header with the data field of the value.
  for (size_t i = 0; i < readout_.size();) {
    // A selection cut short at the end of readout_ ends the loop. record_header_length guarantees
    // a byte after the DIF chain, so vif is never empty.
    size_t h = record_header_length(&readout_[i], readout_.size() - i);
    if (h == 0) break;
    Bytes head(readout_.begin() + static_cast<long>(i), readout_.begin() + static_cast<long>(i + h));
    size_t vif_at = 0;
    while (head[vif_at] & 0x80) ++vif_at;  // past the DIF and its DIFEs
    const Bytes vif(head.begin() + static_cast<long>(vif_at + 1), head.end());
    Bytes value;
    // Each branch picks the value for the requested VIF and the coding for the DIF's low nibble.
    // An unmatched VIF leaves value empty, and that selection yields no record.
    uint8_t coding = 0x0C;
    const uint8_t v0 = vif[0];
    if (v0 == 0x13 || v0 == 0x14) {
      value = bcd8(volume);
    } else if (v0 == 0x93 || v0 == 0x94) {
      value = bcd8(volume + 9);
    } else if (v0 == 0x06 || v0 == 0x03) {
      value = bcd8(volume / 10);
    } else if (v0 == 0x16) {
      value = bcd8(battery_days);
    } else if (v0 == 0x6D) {
      coding = 0x04;
      Bytes f = clock_type_f(now);
      value.assign(f.begin(), f.begin() + 4);
    } else if (v0 == 0xFD && vif.size() > 1 && vif[1] == 0x1A) {
      coding = 0x09;
      value = {valve};
    } else if (v0 == 0xFD) {
      coding = 0x01;
      value = {config_mask};
    } else if (v0 == 0x78) {
      coding = 0x0D;
      char text[24];
      // With id 0x31000001 and address 1, the text is 31000001-00000001, 17 characters. They
      // follow the length byte 17, last character first.
      std::snprintf(text, sizeof text, "%08X-%08u", id, static_cast<unsigned>(address));
      value.push_back(17);
      for (int k = 16; k >= 0; --k) value.push_back(static_cast<uint8_t>(text[k]));
    }
    if (!value.empty()) {
      // The selection's high nibble is kept and its low nibble replaced. So a 0x08 0x13 selection
      // comes back as 0x0C 0x13 with four BCD bytes.
      head[0] = static_cast<uint8_t>((head[0] & 0xF0) | coding);
      r.insert(r.end(), head.begin(), head.end());
      r.insert(r.end(), value.begin(), value.end());
    }
    i += h;
  }
  readout_.clear();
  return r;
}

bool OptionBoard::apply_records(const uint8_t* p, size_t n, std::time_t now, std::string& log) {
  char line[96];
  size_t i = 0;
  while (i < n) {
    const uint8_t* q = p + i;
    const size_t left = n - i;
    // Each known record has a fixed length, checked against left before it is read. Records
    // applied before an unknown one stay applied.
    if (q[0] == 0x2F) {
      ++i;
    } else if (left >= 8 && q[0] == 0x06 && q[1] == 0x6D) {
      set_clock(tm_from_type_i(q + 2), now);
      log += "clock set (type I); ";
      i += 8;
    } else if (left >= 6 && q[0] == 0x04 && q[1] == 0x6D) {
      set_clock(tm_from_type_f(q + 2), now);
      log += "clock set (type F); ";
      i += 6;
    } else if (left >= 4 && q[0] == 0x01 && q[1] == 0xFD && q[2] == 0x1F) {
      valve = q[3];
      std::snprintf(line, sizeof line, "valve := %u; ", valve);
      log += line;
      i += 4;
    } else if (left >= 3 && q[0] == 0x01 && q[1] == 0x7A) {
      address = q[2];
      std::snprintf(line, sizeof line, "primary address := %u; ", address);
      log += line;
      i += 3;
    } else if (left >= 5 && q[0] == 0x01 && q[1] == 0xFD && q[2] == 0x97) {
      std::snprintf(line, sizeof line, "alarm action %u on 0x%02X; ", q[3], q[4]);
      log += line;
      i += 5;
    } else if (left >= 8 && q[0] == 0x8C && q[1] == 0x30 && q[2] == 0x96) {
      const uint32_t days = from_bcd8(q + 4);
      // If q[3] is 1, the BCD day count is added to the current one; any other value replaces it.
      battery_days = q[3] == 1 ? battery_days + days : days;
      std::snprintf(line, sizeof line, "battery days := %u; ", static_cast<unsigned>(battery_days));
      log += line;
      i += 8;
    } else if ((q[0] & 0x0F) == 0x08 && record_header_length(q, left)) {
      const size_t h = record_header_length(q, left);
      readout_.insert(readout_.end(), q, q + h);
      log += "selected for read-out " + hex_text(q, h) + "; ";
      i += h;
    } else {
      log += "unknown record at " + hex_text(q, left) + "; ";
      return false;
    }
  }
  return true;
}

Bytes OptionBoard::handle(const Frame& f, const BoardKey& key, std::time_t now, std::string& log) {
  const Bytes ack = {0xE5};
  if (f.kind == Frame::Short) {
    if (f.c == 0x40) {
      if (f.a == 0xFD) selected = false;
      log = "SND_NKE";
      return ack;
    }
    // Masking with 0xCF clears bits 0x30, so the request matches whichever way those two bits are
    // set.
    if ((f.c & 0xCF) == 0x4B) {  // REQ_UD2
      Bytes records = data_records(now);
      Bytes d = {0x72};
      put_le32(d, id);
      put_le16(d, manufacturer);
      // The access number is raised before use, so the first reply carries 1.
      d.insert(d.end(), {version, device_type, ++access_number, 0x00});
      // Records are padded with 0x2F to whole 16-byte blocks. The two bytes after the header then
      // hold the padded length and 0x04 instead of 0x00 0x00.
      if (key.present && key.encrypt_replies) {
        while (records.size() % 16) records.push_back(0x2F);
        d.insert(d.end(), {static_cast<uint8_t>(records.size()), 0x04});
        const size_t at = d.size();
        d.insert(d.end(), records.begin(), records.end());
        cbc_encrypt(key.key, d, at, records.size());
        log = "REQ_UD2: RSP_UD encrypted with the slot KEY";
      } else {
        d.insert(d.end(), {0x00, 0x00});
        d.insert(d.end(), records.begin(), records.end());
        log = "REQ_UD2: RSP_UD";
      }
      return build_long_frame(address, 0x08, d);
    }
    if ((f.c & 0xCF) == 0x4A) {  // REQ_UD1: no alarm pending
      log = "REQ_UD1: no alarm";
      return ack;
    }
    return {};
  }
  if (f.kind != Frame::Long || (f.c & 0xCF) != 0x43 || f.data.empty()) return {};
  const Bytes& d = f.data;
  switch (d[0]) {
    case 0x50:
      log = "application reset";
      return ack;
    case 0x51:
      log = "data: ";
      // The 0xE5 goes out whatever apply_records returns.
      apply_records(d.data() + 1, d.size() - 1, now, log);
      return ack;
    case 0x52: {
      if (d.size() < 5) return {};
      const bool id_match = le32(&d[1]) == id;
      // Frames shorter than 9 bytes are matched on the identification number alone, and a mismatch
      // clears any earlier selection.
      const bool rest_match = d.size() < 9 || (le16(&d[5]) == manufacturer && d[7] == version && d[8] == device_type);
      selected = id_match && rest_match;
      log = selected ? "selected by secondary address" : "not selected";
      return selected ? ack : Bytes{};
    }
    case 0x5A: {
      if (d.size() < 21 || d[3] != 0x10 || d[4] != 0x04) {
        log = "secure command with an unexpected header, ignored";
        return {};
      }
      if (!key.present) {
        log = "secure command, but no meter slot holds this address: no key, ignored";
        return {};
      }
      Bytes block(d.begin() + 5, d.begin() + 21);
      cbc_decrypt(key.key, block, 0, 16);
      if (block[0] != 0x06 || block[1] != 0x6D) {
        log = "secure command does not decrypt with the slot KEY, ignored";
        return {};
      }
      log = "secure data: " + hex_text(block) + ": ";
      apply_records(block.data() + 8, 8, now, log);
      return ack;
    }
    default:
      log = "CI not handled, ignored";
      return {};
  }
}
