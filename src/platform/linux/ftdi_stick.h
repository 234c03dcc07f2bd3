// The libftdi1 back end's reading of what went wrong with an FTDI device.
#pragma once

#include "platform/stick_problem.h"

// The cause of a failed ftdi_usb_open_dev (its result `ftdi_result`), with
// `libusb_open_result` the result of libusb_open on the same device (it tells a missing
// permission or a device that has gone from a device that is in use).
StickProblem stick_problem_of_open(int ftdi_result, int libusb_open_result);
