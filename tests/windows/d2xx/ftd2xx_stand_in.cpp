// A stand-in for the chip maker's ftd2xx.dll, for the tests under Wine: the D2XX calls the
// program looks up, served by kelvaro-sim's virtual stick on a TCP port (Wine has no Unix
// sockets). KELVARO_D2XX_STICK=127.0.0.1:PORT names the port; without it no stick is attached.
// The exports get their driver names in ftd2xx.def.
#include <winsock2.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "loopback_stick.h"
#include "platform/ftd2xx.h"

namespace {

// The values a real FT232R stick reports in its device-list node.
constexpr ULONG kDeviceType232R = 5;
constexpr ULONG kVendorAndProductId = 0x04036001;
constexpr DWORD kLocationId = 0x11;
constexpr char kDescription[] = "USB radio stick (kelvaro-sim)";

// The simulator serves one client at a time and may not yet have seen the device list's
// connection close when the stick is opened right after: it then hangs up on us at once.
constexpr int kOpenTries = 10;
constexpr DWORD kOpenRetryPauseMs = 30;

struct Stick {
  SOCKET socket;
};

std::mutex lock;
std::string listed_serial;  // the stick found by the last device list, empty when none
std::set<Stick*> open_sticks;

Stick* stick_of(FT_HANDLE handle) {
  auto* stick = static_cast<Stick*>(handle);
  return open_sticks.count(stick) ? stick : nullptr;
}

}  // namespace

extern "C" {

FT_STATUS WINAPI StandIn_CreateDeviceInfoList(LPDWORD number_of_devices) {
  std::lock_guard<std::mutex> guard(lock);
  listed_serial.clear();
  const SOCKET s = connect_stick(stick_address(), &listed_serial);
  if (s != INVALID_SOCKET) closesocket(s);
  *number_of_devices = listed_serial.empty() ? 0 : 1;
  return FT_OK;
}

FT_STATUS WINAPI StandIn_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, LPDWORD count) {
  if (!nodes || !count) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(lock);
  if (listed_serial.empty() || *count == 0) {
    *count = 0;
    return FT_OK;
  }
  nodes[0] = FT_DEVICE_LIST_INFO_NODE{};
  nodes[0].Type = kDeviceType232R;
  nodes[0].ID = kVendorAndProductId;
  nodes[0].LocId = kLocationId;
  listed_serial.copy(nodes[0].SerialNumber, FT_SERIAL_NUMBER_SIZE - 1);
  std::string(kDescription).copy(nodes[0].Description, FT_DESCRIPTION_SIZE - 1);
  *count = 1;
  return FT_OK;
}

FT_STATUS WINAPI StandIn_OpenEx(PVOID serial_number, DWORD flags, FT_HANDLE* handle) {
  *handle = nullptr;
  if (flags != FT_OPEN_BY_SERIAL_NUMBER || !serial_number) return FT_INVALID_PARAMETER;
  const std::string wanted(static_cast<const char*>(serial_number), strnlen(static_cast<const char*>(serial_number),
                                                                             FT_SERIAL_NUMBER_SIZE));
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (attempt > 0) Sleep(kOpenRetryPauseMs);
    std::string serial;
    const SOCKET s = connect_stick(stick_address(), &serial);
    if (s == INVALID_SOCKET) continue;  // not there, or still busy with the device list
    if (serial != wanted) {
      closesocket(s);
      return FT_DEVICE_NOT_FOUND;
    }
    std::lock_guard<std::mutex> guard(lock);
    auto* stick = new Stick{s};
    open_sticks.insert(stick);
    *handle = stick;
    return FT_OK;
  }
  return FT_DEVICE_NOT_OPENED;
}

// The socket carries bytes only: the line settings are taken and have no effect.
FT_STATUS WINAPI StandIn_SetBaudRate(FT_HANDLE handle, ULONG) {
  std::lock_guard<std::mutex> guard(lock);
  return stick_of(handle) ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI StandIn_SetDataCharacteristics(FT_HANDLE handle, UCHAR, UCHAR, UCHAR) {
  std::lock_guard<std::mutex> guard(lock);
  return stick_of(handle) ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI StandIn_Write(FT_HANDLE handle, LPVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written) {
  *bytes_written = 0;
  std::lock_guard<std::mutex> guard(lock);
  Stick* stick = stick_of(handle);
  if (!stick) return FT_INVALID_HANDLE;
  const char* bytes = static_cast<const char*>(buffer);
  while (*bytes_written < bytes_to_write) {
    const int n = send(stick->socket, bytes + *bytes_written, static_cast<int>(bytes_to_write - *bytes_written), 0);
    if (n <= 0) return FT_IO_ERROR;
    *bytes_written += static_cast<DWORD>(n);
  }
  return FT_OK;
}

FT_STATUS WINAPI StandIn_GetStatus(FT_HANDLE handle, LPDWORD rx_queue, LPDWORD tx_queue, LPDWORD event_status) {
  *rx_queue = 0;
  *tx_queue = 0;
  *event_status = 0;
  std::lock_guard<std::mutex> guard(lock);
  Stick* stick = stick_of(handle);
  if (!stick) return FT_INVALID_HANDLE;
  unsigned long queued = 0;
  if (!queued_bytes(stick->socket, &queued)) return FT_DEVICE_NOT_FOUND;  // as a stick pulled out
  *rx_queue = static_cast<DWORD>(queued);
  return FT_OK;
}

// Returns what has arrived, up to bytes_to_read, without waiting: the program reads only
// what FT_GetStatus reported.
FT_STATUS WINAPI StandIn_Read(FT_HANDLE handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_returned) {
  *bytes_returned = 0;
  std::lock_guard<std::mutex> guard(lock);
  Stick* stick = stick_of(handle);
  if (!stick) return FT_INVALID_HANDLE;
  unsigned long queued = 0;
  if (!queued_bytes(stick->socket, &queued)) return FT_IO_ERROR;
  const int wanted = static_cast<int>(queued < bytes_to_read ? queued : bytes_to_read);
  if (wanted == 0) return FT_OK;
  const int n = recv(stick->socket, static_cast<char*>(buffer), wanted, 0);
  if (n < 0) return FT_IO_ERROR;
  *bytes_returned = static_cast<DWORD>(n);
  return FT_OK;
}

FT_STATUS WINAPI StandIn_Close(FT_HANDLE handle) {
  std::lock_guard<std::mutex> guard(lock);
  Stick* stick = stick_of(handle);
  if (!stick) return FT_INVALID_HANDLE;
  open_sticks.erase(stick);
  closesocket(stick->socket);
  delete stick;
  return FT_OK;
}

}  // extern "C"
