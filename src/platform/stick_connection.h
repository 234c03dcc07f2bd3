// Finding, opening and closing the USB radio stick. Its state is global: the send path
// and the receive poll use the stick only while it is open.
#pragma once

#include <string>

#include "platform/ftd2xx.h"
#include "platform/stick_problem.h"

enum : int { DONGLE_NONE = 0, DONGLE_FOUND = 1, DONGLE_OPEN = 2 };

extern int dongleStatus;
extern char dongleSerialString[FT_SERIAL_NUMBER_SIZE];  // zero-terminated within
extern FT_HANDLE config_handle;                          // null when no stick is held

// What the last find_Dongle and open_Dongle met: why the stick cannot be used (None when it
// can), the serial number concerned, and how many sticks were found.
struct StickReport {
  StickProblem problem = StickProblem::None;
  std::string serial;
  int sticks_found = 0;
};
extern StickReport stick_report;

// Looks for a device whose serial number starts with the stick serial prefix (the last
// one listed wins); true when one was found.
bool find_Dongle();
// Opens the found stick at 1 000 000 baud, 8E1; true when it is open.
bool open_Dongle();
void close_Dongle();
