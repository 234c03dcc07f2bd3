// The USB radio stick's driver interface: the nine operations the program uses, with the
// names, argument order and status codes its callers expect. Two back ends stand behind
// them, chosen at run time by the stick location setting: libftdi1 for real sticks, or the
// simulator's virtual stick ("sim:/path/to/socket").
#pragma once

#include <cstdint>

using FT_STATUS = uint32_t;
using FT_HANDLE = void*;
using DWORD = uint32_t;
using LPDWORD = uint32_t*;
using UCHAR = uint8_t;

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

struct FT_DEVICE_LIST_INFO_NODE {
  char SerialNumber[FT_SERIAL_NUMBER_SIZE];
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
