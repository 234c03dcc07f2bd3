// The wired link's serial port on POSIX termios: exclusive non-blocking open, M-Bus line
// settings (2400 baud, 8E1, raw), reads that never block and writes with a time limit.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

enum class SerialOpenResult {
  Ok,
  NotFound,          // no such device
  OpenFailed,        // any other reason the device did not open
  GetParamsFailed,   // not a terminal, or its settings cannot be read
  SetParamsFailed,
  SetTimeoutsFailed,
  PermissionDenied,  // the user may not open it (not in the dialout group)
  Busy,              // another program holds it (flock, TIOCEXCL or its UUCP lock file)
  Unplugged,         // the device behind the name has gone
};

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

// Opens `path` as the M-Bus port. On Ok *fd holds the open descriptor; on any failure
// nothing stays open and *fd is -1. For Busy, *holder names the program that holds the
// port when that can be known ("minicom (process 1234)"), else it is left empty.
SerialOpenResult serial_open_mbus(const char* path, int* fd, std::string* holder = nullptr);

enum class SerialPortState {
  Absent,  // no device, or a device that does not open
  NoUart,  // a serial driver's port with no UART behind it (most ttyS)
  Busy,    // present, held by another program
  Free,
};
// What the port search makes of `path` (opened and closed at once when it opens).
SerialPortState serial_port_state(const char* path);

// Returns the bytes that have arrived (0 when none), at most `max`; -1 when the port
// failed (hung up, unplugged).
int serial_read(int fd, unsigned char* buffer, size_t max);

// Writes all `len` bytes or gives up after 50 ms + 10 ms per byte; returns the bytes written.
int serial_write(int fd, const unsigned char* data, size_t len);

// Closes the port and gives up its locks.
void serial_close(int fd);
