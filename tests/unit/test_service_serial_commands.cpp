// Serial-number data with its length check, and the dongle's version reply as text.
#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "codec/serial_commands.h"

namespace {

TEST(ServiceSerialCommands, NumbersTravelAsTheirCharacterCodesHardwareFirst) {
  // Each character goes out as its code ('1' as 0x31): the hardware number's eight bytes first,
  // then the serial number's.
  SerialNumbers numbers = serial_number_data("12345678", "87654321");
  EXPECT_EQ(numbers.error, "");
  EXPECT_EQ(hex_of(numbers.data), "31 32 33 34 35 36 37 38 38 37 36 35 34 33 32 31");
}

TEST(ServiceSerialCommands, BothNumbersMustBeEightCharacters) {
  const struct {
    const char* hardware;
    const char* serial;
    const char* error;
  } cases[] = {
      {"1234567", "87654321", "Wrong length: HW no=7 Serial No=8\nHW no and serial no MUST both be 8 digit!"},
      {"12345678", "876543210", "Wrong length: HW no=8 Serial No=9\nHW no and serial no MUST both be 8 digit!"},
      {"", "", "Wrong length: HW no=0 Serial No=0\nHW no and serial no MUST both be 8 digit!"},
  };
  // A length other than eight on either side gives an error naming both lengths and leaves the
  // data empty.
  for (const auto& c : cases) {
    SerialNumbers numbers = serial_number_data(c.hardware, c.serial);
    EXPECT_EQ(numbers.error, c.error);
    EXPECT_TRUE(numbers.data.empty());
  }
  EXPECT_EQ(serial_number_data("ABCDEFGH", "a b c de").error, "") << "the characters are not tested";
}

TEST(ServiceSerialCommands, DongleVersionReplyAsText) {
  const std::string reply = "ABC123412345678" "87654321";
  const auto* data = reinterpret_cast<const uint8_t*>(reply.data());
  // The 23 reply bytes are split into 3, 1, 2, 1, 8 and 8 characters joined by dashes and one dot.
  // A short reply fills the groups it reaches and still prints every separator.
  EXPECT_EQ(dongle_version_text(data, 23), "ABC-1.23-4-12345678-87654321");
  EXPECT_EQ(dongle_version_text(data, 25), "ABC-1.23-4-12345678-87654321") << "checksum and stop byte are ignored";
  EXPECT_EQ(dongle_version_text(data, 9), "ABC-1.23-4-12-") << "a short reply shows what it holds";
  EXPECT_EQ(dongle_version_text(data, 0), "-.---");
}

}  // namespace
