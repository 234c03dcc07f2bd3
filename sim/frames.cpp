/*
 * Turns one link's byte stream into frames and builds and describes frames. FrameReader::next()
 * keeps bytes that may still become a frame, drops one byte at a time until a frame can start, and
 * drops whole long frames whose checksum fails. describe_bytes() and is_one_valid_frame() run a
 * fresh reader over a finished byte string.
 */
#include "frames.h"

#include <cstdio>

#include "mbus/mbus_frame.h"

void FrameReader::feed(const uint8_t* bytes, size_t length) { buffer_.insert(buffer_.end(), bytes, bytes + length); }

bool FrameReader::next(Frame& frame) {
  // Each pass either returns a frame, returns false to wait for more bytes, or drops bytes and
  // tries again.
  while (!buffer_.empty()) {
    const uint8_t first = buffer_[0];
    size_t size = 0;
    bool valid = false;
    if (first == MBUS_ACK) {
      size = 1;
      valid = true;
    } else if (first == 0x10) {
      // Too few bytes to judge: keep them and wait, rather than counting them as noise.
      if (buffer_.size() < 5) return false;
      size = 5;
      // A short frame is valid only with its stop byte and the checksum of C plus A in byte 3;
      // otherwise only its first byte is dropped as noise.
      valid = buffer_[4] == 0x16 && static_cast<uint8_t>(buffer_[1] + buffer_[2]) == buffer_[3];
    } else if (first == 0x68) {
      if (buffer_.size() < 4) return false;
      const uint8_t l = buffer_[1];
      // L counts C, A and CI, so it must be at least 3 and appear twice before the second start
      // byte.
      if (buffer_[2] != l || buffer_[3] != 0x68 || l < 3) {
        size = 0;
      } else {
        // Start, L, L, start, checksum and stop add six bytes to L; L = 3 gives a 9-byte frame.
        size = l + 6u;
        if (buffer_.size() < size) return false;
        if (buffer_[size - 1] != 0x16) {
          size = 0;
        } else if (MBUS_calc_checksum(&buffer_[4], l) != buffer_[size - 2]) {
          ++bad_checksums;
          // A long frame with a matching header but a bad checksum is dropped whole and not
          // counted as noise, so its body cannot be misread as a new frame.
          buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(size));
          continue;
        } else {
          valid = true;
        }
      }
    }
    if (!valid) {
      ++noise;
      // Dropping one byte lets the next pass resynchronise on the following byte.
      buffer_.erase(buffer_.begin());
      continue;
    }
    frame = Frame{};
    frame.raw.assign(buffer_.begin(), buffer_.begin() + static_cast<long>(size));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(size));
    if (size == 1) {
      frame.kind = Frame::Ack;
    } else if (size == 5) {
      frame.kind = Frame::Short;
      frame.c = frame.raw[1];
      frame.a = frame.raw[2];
    } else {
      frame.kind = Frame::Long;
      frame.c = frame.raw[4];
      frame.a = frame.raw[5];
      // Data runs from the CI byte to just before the checksum.
      frame.data.assign(frame.raw.begin() + 6, frame.raw.end() - 2);
    }
    return true;
  }
  return false;
}

Bytes build_long_frame(uint8_t address, uint8_t control, const Bytes& data) {
  // The frame is built by the shared primitive and then copied out of the pointer it returns into
  // a new byte vector.
  MBUS_create_long_frame(address, control, data.data(), static_cast<uint8_t>(data.size()));
  uint16_t length = 0;
  const uint8_t* raw = MBUS_get_raw_frame(&length);
  return Bytes(raw, raw + length);
}

Bytes build_short_frame(uint8_t address, uint8_t control) {
  MBUS_create_short_frame(address, control);
  uint16_t length = 0;
  const uint8_t* raw = MBUS_get_raw_frame(&length);
  return Bytes(raw, raw + length);
}

namespace {

const char* control_name(uint8_t c) {
  switch (c) {
    case 0x40: return "SND_NKE";
    // In each pair the two control values differ only in bit 0x20, and the four RSP_UD values only
    // in bits 0x10 and 0x20.
    case 0x53: case 0x73: return "SND_UD";
    case 0x5A: case 0x7A: return "REQ_UD1";
    case 0x5B: case 0x7B: return "REQ_UD2";
    case 0x08: case 0x18: case 0x28: case 0x38: return "RSP_UD";
    default: return "C?";
  }
}

const char* code_name(uint8_t code) {
  switch (code) {
    case 0x01: return "get dongle settings";
    case 0x02: return "set dongle settings";
    case 0x03: return "get meter settings";
    case 0x04: return "set meter settings";
    case 0x05: return "read EEPROM";
    case 0x09: return "statistics";
    case 0x0A: return "dongle settings";
    case 0x0B: return "meter settings";
    case 0x0C: return "EEPROM page";
    case 0x0F: return "get radio serial";
    case 0x10: return "set radio serial";
    case 0x11: return "get dongle serial";
    case 0x12: return "dongle version";
    case 0x13: return "set dongle serial";
    case 0x14: return "set carrier";
    case 0x15: return "clear carrier";
    case 0x16: return "logged telegram";
    case 0x80: return "stick scan";
    case 0x81: return "stick select";
    case 0x82: return "stick key";
    case 0x83: return "stick version";
    case 0x84: return "stick log start";
    case 0x85: return "stick log stop";
    case 0x90: return "scan reply";
    case 0x93: return "stick version reply";
    case 0xA6: return "stick error WRONG_CRC";
    default: return code >= 0xA0 && code <= 0xA5 ? "stick error NO_ANSWER" : "unknown code";
  }
}

}  // namespace

std::string describe_frame(const Frame& f) {
  char text[160];
  if (f.kind == Frame::Ack) return "ACK";
  if (f.kind == Frame::Short) {
    std::snprintf(text, sizeof text, "%s to %02X", control_name(f.c), f.a);
    return text;
  }
  const Bytes& d = f.data;
  int n = std::snprintf(text, sizeof text, "%s %02X, CI %02X", control_name(f.c), f.a, f.ci());
  std::string s(text, static_cast<size_t>(n));
  size_t marker = 0;
  // `marker` is the data index just after the header: 5 for CI 0x7A and 13 for CI 0x72. A 0x04 in
  // the byte before it is reported as encrypted, with the byte before that printed as the length.
  // Otherwise a 0x0F at the marker is followed by a code that gets named.
  if (f.ci() == 0x7A && d.size() >= 7) marker = 5;
  if (f.ci() == 0x72 && d.size() >= 15) marker = 13;
  if (f.ci() == 0x51 && d.size() >= 4 && d[1] == 0x0F && d[2] == 0x11) return s + ", firmware download";
  if (marker) {
    const bool encrypted = d[marker - 1] == 0x04;
    if (encrypted) {
      std::snprintf(text, sizeof text, ", encrypted %u bytes", d[marker - 2]);
      s += text;
    } else if (d[marker] == 0x0F) {
      std::snprintf(text, sizeof text, ", code %02X %s", d[marker + 1], code_name(d[marker + 1]));
      s += text;
    }
  }
  return s;
}

std::string describe_bytes(const Bytes& bytes) {
  FrameReader reader;
  reader.feed(bytes.data(), bytes.size());
  Frame frame;
  return reader.next(frame) ? describe_frame(frame) : "";
}

bool is_one_valid_frame(const Bytes& bytes) {
  FrameReader reader;
  reader.feed(bytes.data(), bytes.size());
  Frame frame;
  // Leading noise or trailing bytes make the frame shorter than the input, which fails the size
  // comparison.
  return reader.next(frame) && frame.raw.size() == bytes.size();
}
