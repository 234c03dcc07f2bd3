// How the M-Bus line's COM port is opened and set: 2400 baud, 8 data bits, even parity, 1 stop
// bit, no flow control, reads that return at once, writes with a time limit, and no other
// program on the port while we hold it. Built in one place so that a test can read every
// field, including the parity and the sharing that Wine does not carry out.
#pragma once

#include <windows.h>

struct CommLineSettings {
  // CreateFileW's arguments.
  DWORD access;
  DWORD share_mode;
  DWORD creation;
  DWORD flags;
  DCB dcb;  // for SetCommState
  COMMTIMEOUTS timeouts;
};

// The settings for a port whose settings are `current` (GetCommState): the fields the line
// does not care about stay as the driver has them.
CommLineSettings mbus_comm_settings(const DCB& current);
