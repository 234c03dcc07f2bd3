// The serial port layer against real pseudo-terminals.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "hex_bytes.h"
#include "platform/linux/serial_line_settings.h"
#include "platform/serial_port.h"
#include "pty_pair.h"

namespace {

// Reads from the port until `count` bytes came (the pty hands bytes over asynchronously).
std::vector<uint8_t> read_port(int fd, size_t count) {
  std::vector<uint8_t> got;
  // It makes at most 200 tries, with 5 ms pauses when nothing came, so it gives up after about a
  // second with whatever arrived.
  for (int attempt = 0; attempt < 200 && got.size() < count; ++attempt) {
    uint8_t buffer[256];
    // Only positive counts add bytes; 0 means nothing has arrived yet.
    int n = serial_read(fd, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return got;
}

}  // namespace

TEST(SerialPort, OpensAPseudoTerminalRawAt2400Baud) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  int fd = -1;
  // Opening also configures the line; the checks below read the settings back with tcgetattr.
  ASSERT_EQ(serial_open_mbus(pty.slavePath().c_str(), &fd), SerialOpenResult::Ok);

  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B2400));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
  // With canonical mode and echo off, bytes arrive without line editing and are not sent back.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

  uint8_t buffer[16];
  EXPECT_EQ(serial_read(fd, buffer, sizeof buffer), 0) << "an idle read returns at once with nothing";

  // Bytes that a terminal would otherwise translate pass unchanged both ways.
  const auto frame = bytes_from_hex("10 5B 0D 0A 03 11 13 16");
  // The frame holds CR, LF, Ctrl-C, XON and XOFF, each of which a cooked terminal would act on or
  // change.
  pty.send(frame);
  EXPECT_EQ(read_port(fd, frame.size()), frame);
  EXPECT_EQ(serial_write(fd, frame.data(), frame.size()), static_cast<int>(frame.size()));
  EXPECT_EQ(pty.receive(frame.size()), frame);
  serial_close(fd);
}

TEST(SerialPort, OpenFailuresAreToldApart) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // fd starts at 0 so the -1 after each failure shows that the call wrote it.
  int fd = 0;
  EXPECT_EQ(serial_open_mbus("/dev/kelvaro-no-such-port", &fd), SerialOpenResult::NotFound);
  EXPECT_EQ(fd, -1);
  // /dev/null opens but is no terminal, so reading its terminal settings fails.
  EXPECT_EQ(serial_open_mbus("/dev/null", &fd), SerialOpenResult::GetParamsFailed) << "not a terminal";
  EXPECT_EQ(fd, -1);
  {
    // PortHolder holds the pty as another program would while it is in scope; leaving the block
    // releases it.
    PortHolder other_program(pty.slavePath());
    ASSERT_TRUE(other_program.holds());
    EXPECT_EQ(serial_open_mbus(pty.slavePath().c_str(), &fd), SerialOpenResult::Busy);
    EXPECT_EQ(fd, -1);
  }
  ASSERT_EQ(serial_open_mbus(pty.slavePath().c_str(), &fd), SerialOpenResult::Ok) << "free again";
  int second = -1;
  std::string holder = "unchanged";
  // A second open from this process is refused too, because the first open is exclusive.
  EXPECT_EQ(serial_open_mbus(pty.slavePath().c_str(), &second, &holder), SerialOpenResult::Busy)
      << "the port is ours alone while open";
  // The holder text names another program, so when the port is held by this process it is cleared
  // to empty.
  EXPECT_EQ(holder, "") << "we are not another program";
  serial_close(fd);
}

TEST(SerialPort, ClosingReleasesThePortAtOnce) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  int fd = -1;
  ASSERT_EQ(serial_open_mbus(pty.slavePath().c_str(), &fd), SerialOpenResult::Ok);
  serial_close(fd);
  PortHolder next_program(pty.slavePath());
  EXPECT_TRUE(next_program.holds());
}

TEST(SerialPort, AVanishedPortMakesReadsFail) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  int fd = -1;
  ASSERT_EQ(serial_open_mbus(pty.slavePath().c_str(), &fd), SerialOpenResult::Ok);
  // Closing the master side takes the line away from the slave, as unplugging an adapter would.
  pty.closeMaster();
  uint8_t buffer[16];
  EXPECT_EQ(serial_read(fd, buffer, sizeof buffer), -1);
  EXPECT_LE(serial_write(fd, buffer, sizeof buffer), 0) << "a write gives up instead of hanging";
  serial_close(fd);
}

TEST(SerialPort, AWriteNobodyReadsGivesUpAfterItsTimeLimit) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  int fd = -1;
  ASSERT_EQ(serial_open_mbus(pty.slavePath().c_str(), &fd), SerialOpenResult::Ok);
  // The master never reads: the pty's buffer fills and the write stops short.
  std::vector<uint8_t> block(64, 0x55);
  size_t total = 0;
  int n = 0;
  // The loop writes 64-byte blocks until one falls short, and the 100000 blocks only bound it;
  // each write is limited to 50 ms + 10 ms per byte, which is 690 ms for 64 bytes.
  for (int i = 0; i < 100000 && (n = serial_write(fd, block.data(), block.size())) == static_cast<int>(block.size()); ++i)
    total += static_cast<size_t>(n);
  EXPECT_LT(n, static_cast<int>(block.size())) << "after " << total << " bytes";
  serial_close(fd);
}

TEST(SerialPort, ProbeFindsOnlyDevicesThatOpen) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // Free means the path opens as a serial line and nobody holds it; a missing path is Absent.
  EXPECT_EQ(serial_port_state(pty.slavePath().c_str()), SerialPortState::Free);
  EXPECT_EQ(serial_port_state("/dev/kelvaro-no-such-port"), SerialPortState::Absent);
}

TEST(SerialPort, LineSettingsMakeTheMBusLineWhateverThePortHadBefore) {
  // What a terminal program may have left: 9600 7O2, canonical with echo, both flow controls.
  termios left{};
  // The 7 data bits, odd parity, two stop bits and RTS/CTS must each be undone.
  left.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
  left.c_iflag = IXON | IXOFF | IXANY | ICRNL | ISTRIP;
  left.c_oflag = OPOST | ONLCR;
  left.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  cfsetispeed(&left, B9600);
  cfsetospeed(&left, B9600);

  // With true the line gets even parity; with false it gets the same line without parity, as the
  // pty case checks.
  const SerialLineSettings line = mbus_line_settings(left, true);
  const SerialLineSettings pty_line = mbus_line_settings(left, false);
  const termios& t = line.tio;
  const struct {
    const char* what;
    bool holds;
  } cases[] = {
      {"2400 baud both ways", cfgetispeed(&t) == B2400 && cfgetospeed(&t) == B2400},
      {"8 data bits", (t.c_cflag & CSIZE) == CS8},
      {"even parity", (t.c_cflag & PARENB) && !(t.c_cflag & PARODD)},
      {"1 stop bit", !(t.c_cflag & CSTOPB)},
      {"no hardware flow control", !(t.c_cflag & CRTSCTS)},
      {"no software flow control", !(t.c_iflag & (IXON | IXOFF | IXANY))},
      {"receiver on, modem lines ignored", (t.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD)},
      {"raw input", !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_iflag & (ICRNL | ISTRIP))},
      {"raw output", !(t.c_oflag & OPOST)},
      {"a read returns what has arrived", t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0 && line.read_timeout_ms == 0},
      {"a write gives up after 50 ms + 10 ms per byte",
       line.write_timeout_base_ms == 50 && line.write_timeout_per_byte_ms == 10},
      {"exclusive", line.exclusive},
      {"a pty gets the same line without parity",
       !(pty_line.tio.c_cflag & PARENB) && (pty_line.tio.c_cflag & CSIZE) == CS8 && pty_line.exclusive &&
           cfgetispeed(&pty_line.tio) == B2400},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds) << c.what;
}
