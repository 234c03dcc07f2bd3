/*
 * Chains the single-block AES functions in CBC mode and keeps the chaining value in the global IV.
 * Each call goes on from whatever IV the last call left, so TI_aes_setIV or a 0IV variant must
 * come first when a new chain is wanted. Encryption XORs each plaintext block with IV before the
 * block cipher; decryption keeps each ciphertext block as the next IV before it is overwritten.
 */
#include <cstring>

#include "crypto/aes128.h"

uint8_t IV[AES_BLOCK_SIZE];

void TI_aes_setIV(const uint8_t* iv) { std::memcpy(IV, iv, AES_BLOCK_SIZE); }

void TI_aes_encrypt(uint8_t* data, uint8_t length, const uint8_t* expanded_key) {
  // Only whole blocks are processed: the trailing bytes of a length that is not a multiple of 16
  // stay as they were.
  for (unsigned offset = 0; offset + AES_BLOCK_SIZE <= length; offset += AES_BLOCK_SIZE) {
    uint8_t* block = &data[offset];
    for (unsigned i = 0; i < AES_BLOCK_SIZE; ++i) block[i] ^= IV[i];
    TI_aes_encr(block, expanded_key);
    std::memcpy(IV, block, AES_BLOCK_SIZE);
  }
}

void TI_aes_encrypt_0IV(uint8_t* data, uint8_t length, const uint8_t* expanded_key) {
  std::memset(IV, 0, AES_BLOCK_SIZE);
  TI_aes_encrypt(data, length, expanded_key);
}

void TI_aes_decrypt(uint8_t* data, uint32_t length, const uint8_t* expanded_key) {
  for (uint32_t offset = 0; length - offset >= AES_BLOCK_SIZE; offset += AES_BLOCK_SIZE) {
    uint8_t* block = &data[offset];
    uint8_t plain[AES_BLOCK_SIZE];
    // The block is decrypted as a copy because the ciphertext is still needed as the next IV after
    // the result is written back.
    std::memcpy(plain, block, AES_BLOCK_SIZE);
    TI_aes_decr(plain, expanded_key);
    for (unsigned i = 0; i < AES_BLOCK_SIZE; ++i) plain[i] ^= IV[i];
    std::memcpy(IV, block, AES_BLOCK_SIZE);
    std::memcpy(block, plain, AES_BLOCK_SIZE);
  }
}

void TI_aes_decrypt_0IV(uint8_t* data, uint32_t length, const uint8_t* expanded_key) {
  std::memset(IV, 0, AES_BLOCK_SIZE);
  TI_aes_decrypt(data, length, expanded_key);
}
