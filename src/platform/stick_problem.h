// Why the USB radio stick could not be used, and what the user is told about it: each
// cause with its remedy, so a stick that is present is never reported as "not found".
#pragma once

#include <string>

enum class StickProblem {
  None,
  NotFound,          // no FTDI device at all
  NoPrefix,          // FTDI devices, but none whose serial number has the stick prefix
  PermissionDenied,  // present, but this user may not open it
  Busy,              // present, but another program or a kernel driver holds it
  Removed,           // pulled out while in use (or while being opened)
  Failed,            // present, but it did not answer as a stick does
  DriverMissing,     // the chip maker's driver is not installed (Windows: no ftd2xx.dll)
};

struct StickProblemText {
  std::string headline;
  std::string remedy;
};

// `serial` names the stick concerned (may be empty), `prefix` the serial prefix sticks have.
StickProblemText stick_problem_text(StickProblem problem, const std::string& serial, const std::string& prefix);
