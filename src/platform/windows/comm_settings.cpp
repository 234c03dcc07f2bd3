#include "platform/windows/comm_settings.h"

namespace {

// As on Linux: a write gives up after 50 ms + 10 ms per byte.
constexpr DWORD kWriteTimeoutBaseMs = 50;
constexpr DWORD kWriteTimeoutPerByteMs = 10;

}  // namespace

CommLineSettings mbus_comm_settings(const DCB& current) {
  CommLineSettings line{};
  line.access = GENERIC_READ | GENERIC_WRITE;
  line.share_mode = 0;  // exclusive: a second open fails with ERROR_ACCESS_DENIED
  line.creation = OPEN_EXISTING;
  line.flags = 0;  // no overlapped I/O: the time-outs below bound every call

  DCB& dcb = line.dcb;
  dcb = current;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = CBR_2400;
  dcb.ByteSize = 8;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  // DTR and RTS on, as an open tty has them: level converters may draw their power from them.
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;  // a zero byte is data
  dcb.fAbortOnError = FALSE;

  // MAXDWORD with zero totals: ReadFile returns at once with what has arrived, maybe nothing.
  line.timeouts.ReadIntervalTimeout = MAXDWORD;
  line.timeouts.ReadTotalTimeoutMultiplier = 0;
  line.timeouts.ReadTotalTimeoutConstant = 0;
  line.timeouts.WriteTotalTimeoutMultiplier = kWriteTimeoutPerByteMs;
  line.timeouts.WriteTotalTimeoutConstant = kWriteTimeoutBaseMs;
  return line;
}
