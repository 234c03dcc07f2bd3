// The termios settings of the M-Bus line, built from a port's current ones.
#pragma once

#include <termios.h>

// Everything the M-Bus line needs from the port, built from the port's `current` settings.
struct SerialLineSettings {
  termios tio;
  bool exclusive;             // TIOCEXCL: no other open of the tty while we hold it
  int read_timeout_ms;        // 0: a read returns at once with what has arrived
  int write_timeout_base_ms;  // a write gives up after base + per byte
  int write_timeout_per_byte_ms;
};
// 2400 baud, 8 data bits, even parity (`with_parity`: a pseudo-terminal cannot carry it),
// 1 stop bit, raw, no flow control.
SerialLineSettings mbus_line_settings(const termios& current, bool with_parity);
