// The wired link's serial port: exclusive non-blocking open, M-Bus line settings (2400 baud,
// 8E1, raw), reads that never block and writes with a time limit. A port is known by an int,
// the descriptor of the open port (on Windows the C runtime's descriptor of its handle).
#pragma once

#include <cstddef>
#include <optional>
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

// False for a pseudo-terminal, whose far end has the bytes written as soon as they are
// written; true for a real line, on which they take their time at 2400 baud.
bool serial_line_takes_time(int fd);

// What the event loop can wait on for the port's input: the descriptor itself on Linux;
// nothing on Windows, where the receive poll reads the port at its ticks.
#ifdef _WIN32
using SerialWaitHandle = void*;
#else
using SerialWaitHandle = int;
#endif
std::optional<SerialWaitHandle> serial_wait_handle(int fd);
