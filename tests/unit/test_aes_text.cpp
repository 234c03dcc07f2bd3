/*
 * Checks the wrappers that take the key and IV as hex text, and the hex helpers beneath them.
 * Encryption is CBC over the whole buffer, from a zero IV on each call unless one is given. Key
 * text is padded or cut to 16 bytes. Hex parsing maps non-digits to 0 and writes nothing past the
 * bytes it returns.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/aes_text.h"
#include "crypto/hex_text.h"
#include "hex_bytes.h"

namespace {

const char kKey[] = "000102030405060708090a0b0c0d0e0f";
const char kPlain[] = "00112233445566778899aabbccddeeff";
const char kZeroIv[] = "00000000000000000000000000000000";

// The first 16 bytes are the FIPS-197 ciphertext of the plain block; the second block is chained
// to it.
TEST(AesText, EncryptChainsAndDecryptRestores) {
  std::vector<uint8_t> data = bytes_from_hex(std::string(kPlain) + kPlain);
  encrypt(kKey, data.data(), 32);
  EXPECT_EQ(hex_of(data), "69 C4 E0 D8 6A 7B 04 30 D8 CD B7 80 70 B4 C5 5A "
                          "7D 77 86 BE 32 D0 59 A6 0C A8 02 1A 65 DD 9F 09");
  decrypt(kKey, data.data(), 32);
  EXPECT_EQ(hex_of(data), hex_of(bytes_from_hex(std::string(kPlain) + kPlain)));
}

// Two separate calls give the same bytes, so the chain left by one call does not reach the next.
TEST(AesText, EveryCallStartsFromAZeroIv) {
  std::vector<uint8_t> first = bytes_from_hex(kPlain);
  std::vector<uint8_t> second = first;
  encrypt(kKey, first.data(), 16);
  encrypt(kKey, second.data(), 16);
  EXPECT_EQ(hex_of(second), hex_of(first));
}

// An all-zero IV given as text must match the call without one; a nonzero IV must still decrypt
// back.
TEST(AesText, WithIv) {
  std::vector<uint8_t> plain = bytes_from_hex(kPlain);
  std::vector<uint8_t> zero_iv = plain;
  std::vector<uint8_t> no_iv = plain;
  encrypt_with_IV(kKey, kZeroIv, zero_iv.data(), 16);
  encrypt(kKey, no_iv.data(), 16);
  EXPECT_EQ(hex_of(zero_iv), hex_of(no_iv));

  const char iv[] = "0f0e0d0c0b0a09080706050403020100";
  std::vector<uint8_t> data = plain;
  encrypt_with_IV(kKey, iv, data.data(), 16);
  EXPECT_EQ(hex_of(data), "16 62 88 46 F7 33 48 43 BC 73 21 CC 79 66 16 80");
  decrypt_with_IV(kKey, iv, data.data(), 16);
  EXPECT_EQ(hex_of(data), hex_of(plain));
}

// Short key texts are padded with zero bytes; digits past the 32nd are ignored.
TEST(AesText, KeyTextLength) {
  // All four texts name the key 01 02 followed by fourteen zero bytes: "0102" is padded, and the
  // trailing "0" or "ffee" past 32 digits is ignored.
  const std::string expected = "09 DD 11 C1 66 ED 8B E1 1F 53 94 EC B2 E7 25 14";
  for (const char* key : {"0102", "01020000000000000000000000000000", "010200000000000000000000000000000",
                          "0102000000000000000000000000000000ffee"}) {
    std::vector<uint8_t> data = bytes_from_hex(kPlain);
    encrypt(key, data.data(), 16);
    EXPECT_EQ(hex_of(data), expected) << key;
  }
}

TEST(HexText, ValToHex) {
  const char* digits = "0123456789ABCDEFabcdef";
  const uint8_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  // Upper and lower case letters map alike, so 'A' and 'a' both give 10.
  for (std::size_t i = 0; i < std::strlen(digits); ++i) EXPECT_EQ(valtohex(digits[i]), values[i]);
  // Includes the characters just outside each ASCII range ('/' and ':' around the digits, '@' and
  // '`' before the letters), which must give 0.
  for (char other : {'g', 'G', 'x', ' ', '/', ':', '@', '`'}) EXPECT_EQ(valtohex(other), 0) << other;
}

TEST(HexText, ConvertStringToHex) {
  const struct {
    const char* text;
    std::size_t out_size;
    const char* bytes;
  } cases[] = {
      {"0aFf", 16, "0A FF"}, {"abc", 16, "AB"},      {"zz", 16, "00"},
      {"", 16, ""},          {"a", 16, ""},          {"00112233", 2, "00 11"},
  };
  for (const auto& c : cases) {
    uint8_t out[17];
    // Prefilling with 0xEE makes any write past the returned count show.
    std::memset(out, 0xEE, sizeof out);
    const int written = convertStringToHex(c.text, out, c.out_size);
    EXPECT_EQ(hex_of(out, static_cast<std::size_t>(written)), c.bytes) << c.text;
    EXPECT_EQ(out[written], 0xEE) << c.text;  // nothing written past the result
  }
}

}  // namespace
