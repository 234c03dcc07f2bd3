// The COM port's open flags, line settings and time-outs, field by field: Wine drops the
// parity on a pty and does not make ports exclusive, so only this table shows them.
#include <gtest/gtest.h>

#include "platform/windows/comm_settings.h"

namespace {

// Most fields are the opposite of the M-Bus line's values, so each check below passes only if
// mbus_comm_settings sets that field itself rather than keeping it.
DCB driver_defaults() {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 7;
  dcb.Parity = ODDPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = TRUE;
  dcb.fOutxDsrFlow = TRUE;
  dcb.fDsrSensitivity = TRUE;
  dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fOutX = TRUE;
  dcb.fInX = TRUE;
  dcb.fNull = TRUE;
  dcb.fAbortOnError = TRUE;
  // Non-zero, so the XonChar check tells a kept value apart from a cleared one.
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

}  // namespace

TEST(CommSettings, EveryFieldOfTheLineFromAnyStartingState) {
  struct Case {
    const char* name;
    DCB current;
  };
  // The zeroed DCB shows fields set from nothing; the driver defaults show fields cleared or
  // overwritten.
  const Case cases[] = {{"zeroed", DCB{}}, {"a driver's other defaults", driver_defaults()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommLineSettings line = mbus_comm_settings(c.current);
    const DCB& dcb = line.dcb;
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_2400));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fDsrSensitivity);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fErrorChar);
    EXPECT_FALSE(dcb.fNull) << "a zero byte is data on the M-Bus line";
    EXPECT_FALSE(dcb.fAbortOnError);
    EXPECT_EQ(dcb.XonChar, c.current.XonChar) << "fields the line does not use stay as the driver has them";
  }
}

TEST(CommSettings, TheOpenIsExclusiveAndReadsReturnAtOnce) {
  const CommLineSettings line = mbus_comm_settings(DCB{});
  EXPECT_EQ(line.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
  EXPECT_EQ(line.share_mode, 0u) << "no other program may open the port while it is held";
  EXPECT_EQ(line.creation, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(line.flags, 0u);
  // An interval of MAXDWORD with both read totals zero makes ReadFile return at once with whatever
  // is queued, even nothing.
  EXPECT_EQ(line.timeouts.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(line.timeouts.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(line.timeouts.ReadTotalTimeoutConstant, 0u);
  // A write may take 50 ms plus 10 ms per byte: 60 bytes allow 650 ms.
  EXPECT_EQ(line.timeouts.WriteTotalTimeoutConstant, 50u);
  EXPECT_EQ(line.timeouts.WriteTotalTimeoutMultiplier, 10u);
}
