/*
 * Turns hex text into key and IV bytes and runs the CBC functions of aes128 on data in place. Each
 * call expands the key anew into a stack buffer. It then either resets the chaining IV to zero
 * (encrypt, decrypt) or loads it from the IV text (the _with_IV forms) before CBC runs.
 */
#include "crypto/aes_text.h"

#include "crypto/aes128.h"
#include "crypto/hex_text.h"

namespace {

// Up to 32 digits into 16 bytes; missing bytes stay zero.
void text_to_block(const char* text, uint8_t* block) {
  // Zeroing first is what pads a short text, as convertStringToHex writes only one byte per digit
  // pair: "0102" fills two bytes and leaves the other 14 at zero.
  for (unsigned i = 0; i < AES_BLOCK_SIZE; ++i) block[i] = 0;
  convertStringToHex(text, block, AES_BLOCK_SIZE);
}

void expand_key_text(const char* key_text, uint8_t* expanded_key) {
  uint8_t key[AES_KEY_SIZE];
  text_to_block(key_text, key);
  TI_aes_expand_key(key, expanded_key);
}

void set_iv_text(const char* iv_text) {
  uint8_t iv[AES_BLOCK_SIZE];
  text_to_block(iv_text, iv);
  TI_aes_setIV(iv);
}

}  // namespace

void encrypt(const char* key_text, uint8_t* data, uint8_t length) {
  uint8_t expanded_key[AES_EXPANDED_KEY_SIZE];
  expand_key_text(key_text, expanded_key);
  TI_aes_encrypt_0IV(data, length, expanded_key);
}

void decrypt(const char* key_text, uint8_t* data, uint32_t length) {
  uint8_t expanded_key[AES_EXPANDED_KEY_SIZE];
  expand_key_text(key_text, expanded_key);
  TI_aes_decrypt_0IV(data, length, expanded_key);
}

void encrypt_with_IV(const char* key_text, const char* iv_text, uint8_t* data, uint8_t length) {
  uint8_t expanded_key[AES_EXPANDED_KEY_SIZE];
  expand_key_text(key_text, expanded_key);
  // The IV is loaded right before CBC, which reads the global IV and leaves its last ciphertext
  // block in it.
  set_iv_text(iv_text);
  TI_aes_encrypt(data, length, expanded_key);
}

void decrypt_with_IV(const char* key_text, const char* iv_text, uint8_t* data, uint32_t length) {
  uint8_t expanded_key[AES_EXPANDED_KEY_SIZE];
  expand_key_text(key_text, expanded_key);
  set_iv_text(iv_text);
  TI_aes_decrypt(data, length, expanded_key);
}
