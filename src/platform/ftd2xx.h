// The USB radio stick's driver interface: the nine operations the program uses, with the
// names, argument order and status codes its callers expect. On Linux two back ends stand
// behind them, chosen at run time by the stick location setting: libftdi1 for real sticks, or
// the simulator's virtual stick ("sim:/path/to/socket"). On Windows they call the chip maker's
// D2XX driver, ftd2xx.dll, loaded when first needed.
#pragma once

#include <cstdint>

#include "platform/stick_problem.h"

#ifdef _WIN32
#include <windows.h>  // DWORD, LPDWORD, ULONG and UCHAR as the driver's own header has them
#else
using DWORD = uint32_t;
using LPDWORD = uint32_t*;
using ULONG = uint32_t;
using UCHAR = uint8_t;
#endif
using FT_STATUS = ULONG;
using FT_HANDLE = void*;

enum : FT_STATUS {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INVALID_PARAMETER = 6,
  FT_OTHER_ERROR = 18,
};

enum : DWORD { FT_OPEN_BY_SERIAL_NUMBER = 1 };
enum : UCHAR { FT_BITS_8 = 8, FT_STOP_BITS_1 = 0, FT_PARITY_EVEN = 2 };

inline constexpr int FT_SERIAL_NUMBER_SIZE = 16;  // characters, zero-terminated within

inline constexpr int FT_DESCRIPTION_SIZE = 64;

// The driver's device-list entry, field for field.
struct FT_DEVICE_LIST_INFO_NODE {
  ULONG Flags;
  ULONG Type;
  ULONG ID;
  DWORD LocId;
  char SerialNumber[FT_SERIAL_NUMBER_SIZE];
  char Description[FT_DESCRIPTION_SIZE];
  FT_HANDLE ftHandle;
};

FT_STATUS FT_CreateDeviceInfoList(LPDWORD number_of_devices);
// Fills up to *count nodes from the list made by the last FT_CreateDeviceInfoList.
FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, LPDWORD count);
FT_STATUS FT_OpenEx(const void* serial_number, DWORD flags, FT_HANDLE* handle);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baud_rate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR word_length, UCHAR stop_bits, UCHAR parity);
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytes_to_write, LPDWORD bytes_written);
FT_STATUS FT_GetStatus(FT_HANDLE handle, LPDWORD rx_queue, LPDWORD tx_queue, LPDWORD event_status);
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD bytes_to_read, LPDWORD bytes_returned);
FT_STATUS FT_Close(FT_HANDLE handle);

// Why the last FT_CreateDeviceInfoList left a serial number empty or failed, or the last
// FT_OpenEx failed (None when neither did).
StickProblem last_stick_problem();
