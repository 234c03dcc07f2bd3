#include "platform/serial_port.h"

#include <io.h>
#include <windows.h>

#include <cstdint>

#include "platform/com_names.h"
#include "platform/real_path.h"
#include "platform/windows/comm_read.h"
#include "platform/windows/comm_settings.h"
#include "platform/windows/wide_text.h"

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

SerialOpenResult open_failure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return SerialOpenResult::NotFound;
    // Windows opens a COM port for one program at a time: the port is held by another one.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return SerialOpenResult::Busy;
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE: return SerialOpenResult::Unplugged;
    default: return SerialOpenResult::OpenFailed;
  }
}

// "com12", "COM12" and "\\.\COM12" all reach COM12: Windows names its ports in any case, and
// only the \\.\ form reaches COM10 and above.
HANDLE open_port(const char* path, const CommLineSettings& line) {
  const std::string port = com_device_path(device_behind(path), {});
  return CreateFileW(wide_text(port.empty() ? path : port).c_str(), line.access, line.share_mode, nullptr,
                     line.creation, line.flags, nullptr);
}

SerialOpenResult fail(HANDLE port, SerialOpenResult result) {
  CloseHandle(port);
  return result;
}

}  // namespace

SerialOpenResult serial_open_mbus(const char* path, int* out, std::string* holder) {
  *out = -1;
  if (holder) holder->clear();  // Windows does not say which program holds a port
  const CommLineSettings open_flags = mbus_comm_settings(DCB{});
  HANDLE port = open_port(path, open_flags);
  if (port == INVALID_HANDLE_VALUE) return open_failure(GetLastError());
  DCB current{};
  current.DCBlength = sizeof current;
  if (!GetCommState(port, &current)) return fail(port, SerialOpenResult::GetParamsFailed);
  CommLineSettings line = mbus_comm_settings(current);
  if (!SetCommState(port, &line.dcb)) return fail(port, SerialOpenResult::SetParamsFailed);
  if (!SetCommTimeouts(port, &line.timeouts)) return fail(port, SerialOpenResult::SetTimeoutsFailed);
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(port), 0);
  if (fd < 0) return fail(port, SerialOpenResult::OpenFailed);
  *out = fd;
  return SerialOpenResult::Ok;
}

SerialPortState serial_port_state(const char* path) {
  const CommLineSettings line = mbus_comm_settings(DCB{});
  HANDLE port = open_port(path, line);
  if (port == INVALID_HANDLE_VALUE)
    return open_failure(GetLastError()) == SerialOpenResult::Busy ? SerialPortState::Busy : SerialPortState::Absent;
  CloseHandle(port);
  return SerialPortState::Free;
}

int read_comm(HANDLE port, unsigned char* buffer, size_t max, ReadFileCall read_file,
              ClearCommErrorCall clear_comm_error) {
  DWORD got = 0;
  const DWORD wanted = max > MAXDWORD ? MAXDWORD : static_cast<DWORD>(max);
  if (!read_file(port, buffer, wanted, &got, nullptr)) return -1;  // the adapter has gone
  if (got > 0) return static_cast<int>(got);
  DWORD errors = 0;
  COMSTAT state{};
  return clear_comm_error(port, &errors, &state) ? 0 : -1;
}

int serial_read(int fd, unsigned char* buffer, size_t max) {
  return read_comm(handle_of(fd), buffer, max, ReadFile, ClearCommError);
}

int serial_write(int fd, const unsigned char* data, size_t len) {
  DWORD written = 0;
  const DWORD wanted = len > MAXDWORD ? MAXDWORD : static_cast<DWORD>(len);
  // The port's write time-out (50 ms + 10 ms per byte) ends a write the line does not take.
  WriteFile(handle_of(fd), data, wanted, &written, nullptr);
  return static_cast<int>(written);
}

void serial_close(int fd) {
  if (fd >= 0) _close(fd);  // closes the port's handle
}

// A COM handle opened without overlapped I/O is always signalled: waiting on it would wake the
// loop at every turn.
std::optional<SerialWaitHandle> serial_wait_handle(int) { return std::nullopt; }

bool serial_line_takes_time(int) { return true; }
