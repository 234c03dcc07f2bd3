// M-Bus frames as the simulated devices see them: a reassembler for one byte stream (each
// link has its own, so it keeps its own state instead of the program's shared parser) and
// builders on top of the shared frame primitives.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"

struct Frame {
  enum Kind { Ack, Short, Long } kind = Ack;
  Bytes raw;         // the whole frame as received
  uint8_t c = 0;     // control field (short and long frames)
  uint8_t a = 0;     // address field
  Bytes data;        // long frames: CI field and everything up to the checksum
  uint8_t ci() const { return data.empty() ? 0 : data[0]; }
};

// Collects the bytes of one link into frames. A byte that cannot start or continue a frame
// is skipped (counted in `noise`), so the reader finds the next frame after line noise; a long
// frame with a wrong checksum is skipped whole and counted in `bad_checksums`.
class FrameReader {
 public:
  // Appends bytes; complete frames are taken out with next().
  void feed(const uint8_t* bytes, size_t length);
  bool next(Frame& frame);
  // True while part of a frame is held.
  bool partial() const { return !buffer_.empty(); }
  // Forgets a partial frame (after a pause in the middle of a frame).
  void clear() { buffer_.clear(); }

  unsigned noise = 0;
  unsigned bad_checksums = 0;

 private:
  Bytes buffer_;
};

Bytes build_long_frame(uint8_t address, uint8_t control, const Bytes& data);
Bytes build_short_frame(uint8_t address, uint8_t control);

// One line for the log: the frame's kind, control, address and what it means to the simulator.
std::string describe_frame(const Frame& frame);
// The same for bytes that hold one whole frame (empty when they do not).
std::string describe_bytes(const Bytes& bytes);
// True when the bytes are exactly one frame that passes every check of the link layer.
bool is_one_valid_frame(const Bytes& bytes);
