// A read of the open COM port, with the calls it makes given as parameters so that a test can
// play a port that is pulled out (which Wine cannot show).
#pragma once

#include <windows.h>

#include <cstddef>

using ReadFileCall = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ClearCommErrorCall = BOOL(WINAPI*)(HANDLE, LPDWORD, LPCOMSTAT);

// The bytes that have arrived (0 when none), at most `max`; -1 when the port has gone. Reads
// return at once; a USB adapter pulled out may still answer them with nothing, so a read that
// brings nothing asks the port's state (ClearCommError), which fails once the device is gone.
int read_comm(HANDLE port, unsigned char* buffer, size_t max, ReadFileCall read_file,
              ClearCommErrorCall clear_comm_error);
