// How kelvaro-cli ends when asked to: Ctrl-C, a terminal that closes and a request to end
// (SIGTERM; on Windows the console's close and log-off events) all become an event that the
// line's wait watches, so that the run stops between frames and reports what it wrote. Writes
// that fail (a closed pipe on standard output, a full disk, a file size limit) come back as
// errors instead of ending the program.
#pragma once

// Catches the interrupts; on Linux also ignores SIGPIPE and SIGXFSZ.
void catch_interrupts();

enum class PortWait { Readable, Interrupted, TimedOut, Failed };

// Waits until the serial port `fd` (-1: none) has input or has failed, an interrupt came (it is
// then taken off), or `timeout_ms` went by (-1: no limit).
PortWait wait_port_or_interrupt(int fd, int timeout_ms);
