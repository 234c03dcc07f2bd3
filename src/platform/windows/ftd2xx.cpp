/*
 * Forwards the program's FT_ calls to the same-named exports of ftd2xx.dll, which is loaded at run
 * time rather than linked. d2xx() loads the library and looks up all nine functions on first use,
 * and tries again on later calls while that fails. Without the library, FT_CreateDeviceInfoList,
 * FT_GetDeviceInfoList and FT_OpenEx return FT_OTHER_ERROR and the rest FT_INVALID_HANDLE. Most
 * wrappers with out-parameters zero them first. last_problem records why the latest listing or
 * open failed, for last_stick_problem.
 */
#include "platform/ftd2xx.h"

#include <windows.h>

namespace {

// The calls of the chip maker's driver, looked up by name in ftd2xx.dll.
struct D2xx {
  FT_STATUS(WINAPI* CreateDeviceInfoList)(LPDWORD);
  FT_STATUS(WINAPI* GetDeviceInfoList)(FT_DEVICE_LIST_INFO_NODE*, LPDWORD);
  FT_STATUS(WINAPI* OpenEx)(PVOID, DWORD, FT_HANDLE*);
  FT_STATUS(WINAPI* SetBaudRate)(FT_HANDLE, ULONG);
  FT_STATUS(WINAPI* SetDataCharacteristics)(FT_HANDLE, UCHAR, UCHAR, UCHAR);
  FT_STATUS(WINAPI* Write)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
  FT_STATUS(WINAPI* GetStatus)(FT_HANDLE, LPDWORD, LPDWORD, LPDWORD);
  FT_STATUS(WINAPI* Read)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
  FT_STATUS(WINAPI* Close)(FT_HANDLE);
};

// GetProcAddress's result goes through void* into the exact pointer type; false when the DLL has
// no export of that name.
template <typename Function>
bool look_up(HMODULE dll, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  return function != nullptr;
}

// The driver installs ftd2xx.dll into System32; a copy beside the program is taken first. The
// current folder is never searched, so a file planted beside a document is not loaded.
const D2xx* load_d2xx() {
  HMODULE dll =
      LoadLibraryExA("ftd2xx.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dll) return nullptr;
  // One static table is filled and handed to every caller; it is only returned once every lookup
  // has succeeded.
  static D2xx d2xx;
  const bool complete = look_up(dll, "FT_CreateDeviceInfoList", d2xx.CreateDeviceInfoList) &&
                        look_up(dll, "FT_GetDeviceInfoList", d2xx.GetDeviceInfoList) &&
                        look_up(dll, "FT_OpenEx", d2xx.OpenEx) && look_up(dll, "FT_SetBaudRate", d2xx.SetBaudRate) &&
                        look_up(dll, "FT_SetDataCharacteristics", d2xx.SetDataCharacteristics) &&
                        look_up(dll, "FT_Write", d2xx.Write) && look_up(dll, "FT_GetStatus", d2xx.GetStatus) &&
                        look_up(dll, "FT_Read", d2xx.Read) && look_up(dll, "FT_Close", d2xx.Close);
  // A DLL lacking any one function is refused as a whole and freed, so the next call to d2xx()
  // loads it afresh.
  if (!complete) {
    FreeLibrary(dll);
    return nullptr;
  }
  return &d2xx;
}

// Loaded once, when the stick is first looked for; a driver installed while the program runs
// is found on the next try.
const D2xx* d2xx() {
  // A failed load leaves this null, so each call tries again; a successful one is kept and never
  // freed.
  static const D2xx* loaded = nullptr;
  if (!loaded) loaded = load_d2xx();
  return loaded;
}

// Set only by FT_CreateDeviceInfoList and FT_OpenEx; the other wrappers leave it as it is.
StickProblem last_problem = StickProblem::None;

// A device that went away is Removed, one that could not be opened, for example already in use, is
// Busy, anything else Failed.
StickProblem open_problem(FT_STATUS status) {
  switch (status) {
    case FT_DEVICE_NOT_FOUND: return StickProblem::Removed;
    case FT_DEVICE_NOT_OPENED: return StickProblem::Busy;
    default: return StickProblem::Failed;
  }
}

}  // namespace

StickProblem last_stick_problem() { return last_problem; }

FT_STATUS FT_CreateDeviceInfoList(LPDWORD number_of_devices) {
  *number_of_devices = 0;
  // A new listing clears the problem of an earlier open, so a stale Removed or Busy does not
  // outlive it.
  last_problem = StickProblem::None;
  if (!d2xx()) {
    last_problem = StickProblem::DriverMissing;
    return FT_OTHER_ERROR;
  }
  return d2xx()->CreateDeviceInfoList(number_of_devices);
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, LPDWORD count) {
  return d2xx() ? d2xx()->GetDeviceInfoList(nodes, count) : FT_OTHER_ERROR;
}

FT_STATUS FT_OpenEx(const void* serial_number, DWORD flags, FT_HANDLE* handle) {
  *handle = nullptr;
  if (!d2xx()) {
    last_problem = StickProblem::DriverMissing;
    return FT_OTHER_ERROR;
  }
  // The DLL's signature takes a non-const pointer, hence the const_cast; the serial number is
  // passed through as given.
  const FT_STATUS status = d2xx()->OpenEx(const_cast<void*>(serial_number), flags, handle);
  last_problem = status == FT_OK ? StickProblem::None : open_problem(status);
  return status;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baud_rate) {
  return d2xx() ? d2xx()->SetBaudRate(handle, baud_rate) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR word_length, UCHAR stop_bits, UCHAR parity) {
  return d2xx() ? d2xx()->SetDataCharacteristics(handle, word_length, stop_bits, parity) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytes_to_write, LPDWORD bytes_written) {
  *bytes_written = 0;
  return d2xx() ? d2xx()->Write(handle, const_cast<void*>(buffer), bytes_to_write, bytes_written) : FT_INVALID_HANDLE;
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, LPDWORD rx_queue, LPDWORD tx_queue, LPDWORD event_status) {
  *rx_queue = 0;
  *tx_queue = 0;
  *event_status = 0;
  return d2xx() ? d2xx()->GetStatus(handle, rx_queue, tx_queue, event_status) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD bytes_to_read, LPDWORD bytes_returned) {
  *bytes_returned = 0;
  return d2xx() ? d2xx()->Read(handle, buffer, bytes_to_read, bytes_returned) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Close(FT_HANDLE handle) { return d2xx() ? d2xx()->Close(handle) : FT_INVALID_HANDLE; }
