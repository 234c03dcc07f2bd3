// Compact byte-oriented AES-128 (FIPS-197) and CBC chaining with one program-wide IV.
// All operations work in place. Lengths must be multiples of 16; the encrypting functions
// take at most 240 bytes (8-bit length).
#pragma once

#include <cstdint>

constexpr unsigned AES_BLOCK_SIZE = 16;
constexpr unsigned AES_KEY_SIZE = 16;
constexpr unsigned AES_EXPANDED_KEY_SIZE = 176;

// CBC chaining value; each CBC call leaves the last ciphertext block in it.
extern uint8_t IV[AES_BLOCK_SIZE];

uint8_t galois_mul2(uint8_t value);

void TI_aes_expand_key(const uint8_t* key, uint8_t* expanded_key);
void TI_aes_encr(uint8_t* block, const uint8_t* expanded_key);
void TI_aes_decr(uint8_t* block, const uint8_t* expanded_key);

void TI_aes_setIV(const uint8_t* iv);
void TI_aes_encrypt(uint8_t* data, uint8_t length, const uint8_t* expanded_key);
void TI_aes_encrypt_0IV(uint8_t* data, uint8_t length, const uint8_t* expanded_key);
void TI_aes_decrypt(uint8_t* data, uint32_t length, const uint8_t* expanded_key);
void TI_aes_decrypt_0IV(uint8_t* data, uint32_t length, const uint8_t* expanded_key);
