/*
 * Checks the AES-128 routines against the FIPS-197 example. It covers GF(2^8) doubling, the 11
 * round keys of the schedule, one block both ways, and CBC chaining that runs through the global
 * IV shared by the 0IV and plain calls.
 */
#include <gtest/gtest.h>

#include "crypto/aes128.h"
#include "hex_bytes.h"

namespace {

// FIPS-197 Appendix C.1.
const char kKey[] = "000102030405060708090a0b0c0d0e0f";
const char kPlain[] = "00112233445566778899aabbccddeeff";
const char kCipher[] = "69C4E0D86A7B0430D8CDB78070B4C55A";

// Expands a hex key into a schedule buffer; the schedule test reads 11 round keys of 16 bytes from
// it.
std::vector<uint8_t> expanded(const char* key_hex) {
  std::vector<uint8_t> schedule(AES_EXPANDED_KEY_SIZE);
  TI_aes_expand_key(bytes_from_hex(key_hex).data(), schedule.data());
  return schedule;
}

TEST(Aes128, GaloisMul2) {
  const struct {
    uint8_t in, out;
  } cases[] = {{0x57, 0xAE}, {0xAE, 0x47}, {0x47, 0x8E}, {0x8E, 0x07}, {0x80, 0x1B}, {0x00, 0x00}};
  for (const auto& c : cases) EXPECT_EQ(galois_mul2(c.in), c.out) << int(c.in);
}

TEST(Aes128, KeyScheduleOfFips197) {
  const char* round_keys[11] = {
      "000102030405060708090A0B0C0D0E0F", "D6AA74FDD2AF72FADAA678F1D6AB76FE",
      "B692CF0B643DBDF1BE9BC5006830B3FE", "B6FF744ED2C2C9BF6C590CBF0469BF41",
      "47F7F7BC95353E03F96C32BCFD058DFD", "3CAAA3E8A99F9DEB50F3AF57ADF622AA",
      "5E390F7DF7A69296A7553DC10AA31F6B", "14F9701AE35FE28C440ADF4D4EA9C026",
      "47438735A41C65B9E016BAF4AEBF7AD2", "549932D1F08557681093ED9CBE2C974E",
      "13111D7FE3944A17F307A78B4D2B30C5"};
  const std::vector<uint8_t> schedule = expanded(kKey);
  for (int round = 0; round < 11; ++round)
    EXPECT_EQ(hex_of(&schedule[16 * round], 16), hex_of(bytes_from_hex(round_keys[round])))
        << "round " << round;
}

TEST(Aes128, BlockEncryptAndDecryptOfFips197) {
  const std::vector<uint8_t> schedule = expanded(kKey);
  std::vector<uint8_t> block = bytes_from_hex(kPlain);
  TI_aes_encr(block.data(), schedule.data());
  EXPECT_EQ(hex_of(block), hex_of(bytes_from_hex(kCipher)));
  TI_aes_decr(block.data(), schedule.data());
  EXPECT_EQ(hex_of(block), hex_of(bytes_from_hex(kPlain)));
}

// The first block from a zero IV is the plain ECB result. The second block is chained to the first
// ciphertext, and the global IV must hold the last ciphertext block afterwards.
TEST(Aes128, CbcChainsBlocksAndLeavesTheLastBlockInIv) {
  const std::vector<uint8_t> schedule = expanded(kKey);
  std::vector<uint8_t> data = bytes_from_hex(std::string(kPlain) + kPlain);
  TI_aes_encrypt_0IV(data.data(), 32, schedule.data());
  EXPECT_EQ(hex_of(data), hex_of(bytes_from_hex(std::string(kCipher) +
                                                "7d7786be32d059a60ca8021a65dd9f09")));
  EXPECT_EQ(hex_of(IV, 16), hex_of(&data[16], 16));

  TI_aes_decrypt_0IV(data.data(), 32, schedule.data());
  EXPECT_EQ(hex_of(data), hex_of(bytes_from_hex(std::string(kPlain) + kPlain)));
}

// 16 bytes with a zero IV, then 16 more through TI_aes_encrypt, must equal 32 bytes at once. So
// TI_aes_encrypt continues from the IV the previous call left.
TEST(Aes128, ConsecutiveCallsContinueOneChain) {
  const std::vector<uint8_t> schedule = expanded(kKey);
  std::vector<uint8_t> at_once = bytes_from_hex(std::string(kPlain) + kPlain);
  std::vector<uint8_t> piecewise = at_once;
  TI_aes_encrypt_0IV(at_once.data(), 32, schedule.data());
  TI_aes_encrypt_0IV(piecewise.data(), 16, schedule.data());
  TI_aes_encrypt(piecewise.data() + 16, 16, schedule.data());
  EXPECT_EQ(hex_of(piecewise), hex_of(at_once));
}

}  // namespace
