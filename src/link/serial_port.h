// The wired link's serial port on POSIX termios: exclusive non-blocking open, M-Bus line
// settings (2400 baud, 8E1, raw), reads that never block and writes with a time limit.
#pragma once

#include <cstddef>

enum class SerialOpenResult {
  Ok,
  NotFound,         // no such device
  OpenFailed,       // busy, held by another program, access denied ...
  GetParamsFailed,  // not a terminal, or its settings cannot be read
  SetParamsFailed,
  SetTimeoutsFailed,
};

// Opens `path` as the M-Bus port. On Ok *fd holds the open descriptor; on any failure
// nothing stays open and *fd is -1.
SerialOpenResult serial_open_mbus(const char* path, int* fd);

// True when `path` names a device that opens (probe for the port search; closed at once).
bool serial_port_exists(const char* path);

// Returns the bytes that have arrived (0 when none), at most `max`; -1 when the port
// failed (hung up, unplugged).
int serial_read(int fd, unsigned char* buffer, size_t max);

// Writes all `len` bytes or gives up after 50 ms + 10 ms per byte; returns the bytes written.
int serial_write(int fd, const unsigned char* data, size_t len);

void serial_close(int fd);
