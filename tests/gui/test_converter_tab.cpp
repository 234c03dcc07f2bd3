// The Convert tab: AES-128 CBC, CRC-16 and checksum of typed data.
#include <gtest/gtest.h>

#include <string>

#include "gui_harness.h"

namespace {

// Each test writes its configuration before the first window() call, so the window that SetUp
// builds already sees that file; the tests then drive the tab only through run().
class ConverterTab : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    writeConfig("COM  1;\n@qzr_40293517;\n");
    window();
  }
  // Types the input, fires the command as its button would, and returns the output field's text;
  // each call overwrites the previous output, so a test that needs two results keeps the first in
  // a variable.
  std::string run(FXSelector id, const std::string& input) {
    window().cnv_input->setText(input.c_str());
    command(id);
    return window().cnv_output->getText().text();
  }
  // For example, repeated("0x00 ", 64) gives 320 characters that the tab reads as 64 zero bytes; a
  // count of 0 gives an empty string.
  static std::string repeated(const char* byte, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += byte;
    return text;
  }
};

// The first two inputs hold the same nine bytes, 0x31 to 0x39, so bare pairs, CR LF and LF breaks
// and an unbroken run of digits all parse alike. The checksum keeps the low byte of the sum: 9 ×
// 0x35 = 0x1DD, which gives 0xDD. No bytes at all leave the CRC at its starting 0xFFFF.
TEST_F(ConverterTab, CrcAndChecksum) {
  const struct {
    const char* input;
    const char* crc;
    const char* checksum;
  } cases[] = {
      {"0x31 0x32 0x33 0x34 0x35 0x36 0x37 0x38 0x39", "0xC2B7", "0xDD"},
      {"31 32 33\r\n0x34 35\n36373839", "0xC2B7", "0xDD"},
      {"", "0xFFFF", "0x00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(Kelvaro::ID_CRC16_CNV, c.input), c.crc) << c.input;
    EXPECT_EQ(run(Kelvaro::ID_CHK_SUM, c.input), c.checksum) << c.input;
  }
}

// A refused input is explained in the output area; nothing is computed from it.
TEST_F(ConverterTab, InputThatIsNotHexIsExplainedOnTheTab) {
  const struct {
    FXSelector id;
    const char* input;
    const char* explanation;
  } cases[] = {
      // An upper-case prefix is not removed, so its 'X' is named.
      {Kelvaro::ID_CRC16_CNV, "0X12", "Input: 'X' is not a hexadecimal digit."},
      {Kelvaro::ID_CHK_SUM, "31 3g", "Input: 'g' is not a hexadecimal digit."},
      {Kelvaro::ID_AES128_ENCRYPT, "00112233445566778899aabbccddeezz", "Input: 'z' is not a hexadecimal digit."},
  };
  // rfind at position 0 only checks that the output begins with the explanation, so more text may
  // follow; run is called again only to print the output on failure.
  for (const auto& c : cases) EXPECT_EQ(run(c.id, c.input).rfind(c.explanation, 0), 0u) << run(c.id, c.input);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConverterTab, Fips197BothWays) {
  // The tab starts with the FIPS-197 C.1 key and the all-zero IV.
  EXPECT_EQ(std::string(window().cnv_key_field->getText().text()), "000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(std::string(window().cnv_iv_field->getText().text()), std::string(32, '0'));
  // With one block and an all-zero IV, CBC is a single AES encryption, so the FIPS-197 C.1 result
  // applies as it stands.
  const std::string cipher = run(Kelvaro::ID_AES128_ENCRYPT, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(cipher, "69 C4 E0 D8 6A 7B 04 30 D8 CD B7 80 70 B4 C5 5A ");
  // The encrypt output is fed back as decrypt input, so the output's upper-case, space-separated
  // form must parse as input.
  EXPECT_EQ(run(Kelvaro::ID_AES128_DECRYPT, cipher), "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ");
}

TEST_F(ConverterTab, AesOutputRowsAndEmptyInput) {
  const std::string out = run(Kelvaro::ID_AES128_ENCRYPT, repeated("0x00 ", 64));
  // 64 bytes make two rows of 32 bytes at 3 characters each, and each row ends in a line break: 2
  // × (96 + 1) = 194, with the first break at index 96.
  ASSERT_EQ(out.size(), 2u * (32 * 3 + 1));
  EXPECT_EQ(out[32 * 3], '\n');
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(run(Kelvaro::ID_AES128_DECRYPT, out), repeated("00 ", 32) + "\n" + repeated("00 ", 32) + "\n");
  EXPECT_EQ(run(Kelvaro::ID_AES128_ENCRYPT, ""), "");
}

TEST_F(ConverterTab, SeventeenBytesWarnInTheTraceAndOnTheTab) {
  for (FXSelector id : {Kelvaro::ID_AES128_ENCRYPT, Kelvaro::ID_AES128_DECRYPT}) {
    EXPECT_EQ(run(id, repeated("ab", 17)), "Input: 17 bytes is not a multiple of 16.\nAES128 works on whole 16-byte blocks.");
  }
  const std::string trace = traceText();
  const std::size_t first = trace.find("WARNING: Not Divisible with 16 !\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(trace.find("WARNING: Not Divisible with 16 !\n", first + 1), std::string::npos);
  EXPECT_TRUE(messages.empty());
}

// 176 bytes is 11 whole blocks, so AES refuses it for length, not divisibility; 160 bytes (10
// blocks) and a 255-byte CRC input pass.
TEST_F(ConverterTab, InputBeyondCapacityIsRefused) {
  const struct {
    FXSelector id;
    int bytes;
    bool refused;
  } cases[] = {
      {Kelvaro::ID_AES128_ENCRYPT, 176, true}, {Kelvaro::ID_AES128_DECRYPT, 176, true},
      {Kelvaro::ID_CRC16_CNV, 256, true},      {Kelvaro::ID_CHK_SUM, 256, true},
      {Kelvaro::ID_CRC16_CNV, 255, false},     {Kelvaro::ID_AES128_ENCRYPT, 160, false},
  };
  for (const auto& c : cases) {
    const std::string out = run(c.id, repeated("01", c.bytes));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(out.rfind("Input too long", 0) == 0, c.refused) << c.id << " " << c.bytes << ": " << out;
  }
}

}  // namespace
