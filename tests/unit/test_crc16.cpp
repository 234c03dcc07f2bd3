/*
 * Checks the looping and the unrolled CRC-16 routines against fixed values on the nine digits 1 to
 * 9, and against each other for every length up to 255. It also covers the message check with both
 * routines and a second byte-wise CRC used for firmware.
 */
#include <gtest/gtest.h>

#include "mbus/crc16.h"

namespace {

const uint8_t kCheckInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc16, WirelessMbusCheckValues) {
  using Crc = uint16_t (*)(const uint8_t*, uint8_t);
  for (Crc crc : {crc16_doCRC, crc16_doCRC_unrolled}) {
    EXPECT_EQ(crc(kCheckInput, 9), 0xC2B7);
    // With a length of 0 no byte is read, and both routines give 0xFFFF.
    EXPECT_EQ(crc(kCheckInput, 0), 0xFFFF);
  }
  EXPECT_EQ(crc16_calcCRC(0x00, 0xFFFF), 0x5348);
}

TEST(Crc16, UnrolledMatchesLoopingForEveryLength) {
  uint8_t data[255];
  // A fixed seed gives the same pseudo-random bytes on every run, so a failing length can be
  // repeated.
  uint32_t seed = 12345;
  for (uint8_t& b : data) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // The counter is unsigned rather than uint8_t, so 255 is reached without wrapping back to 0 and
  // looping forever.
  for (unsigned n = 0; n <= 255; ++n)
    ASSERT_EQ(crc16_doCRC_unrolled(data, static_cast<uint8_t>(n)),
              crc16_doCRC(data, static_cast<uint8_t>(n)))
        << n;
}

TEST(Crc16, CheckMessage) {
  using Check = bool (*)(const uint8_t*, uint8_t, uint32_t);
  for (Check check : {crc16_checkmessageCRC, crc16_checkmessageCRC_unrolled}) {
    EXPECT_TRUE(check(kCheckInput, 9, 0xC2B7));
    EXPECT_FALSE(check(kCheckInput, 9, 0xC2B6));
    EXPECT_FALSE(check(kCheckInput, 9, 0x1C2B7));  // never equal above 16 bits
    EXPECT_TRUE(check(kCheckInput, 0, 0xFFFF));
  }
}

TEST(Crc16, FirmwareCrc) {
  const struct {
    uint16_t start, expected;
  } cases[] = {{0xFFFF, 0x4B37}, {0x0000, 0xBB3D}};
  // calcALT is fed one byte at a time with the running value; the two start values give different
  // results for the same nine digits.
  for (const auto& c : cases) {
    uint16_t crc = c.start;
    for (uint8_t b : kCheckInput) crc = crc16_calcALT(b, crc);
    EXPECT_EQ(crc, c.expected) << std::hex << c.start;
  }
}

}  // namespace
