/*
 * Runs AES-128 in place over a byte range of a Bytes, each call expanding the key into its own
 * schedule, and takes the CRC-16 of a key's 16 bytes.
 */
#include "crypt.h"

#include "crypto/aes128.h"
#include "mbus/crc16.h"

void cbc_encrypt(const Key& key, Bytes& data, size_t offset, size_t length) {
  uint8_t schedule[AES_EXPANDED_KEY_SIZE];
  TI_aes_expand_key(key.data(), schedule);
  // One encrypting call handles at most 240 bytes; later calls continue the chain in IV.
  for (size_t done = 0; done < length; done += 240) {
    // For 272 bytes: 240 from the zero IV, then 32 continuing the chain.
    const size_t part = length - done < 240 ? length - done : 240;
    if (done == 0) {
      TI_aes_encrypt_0IV(&data[offset], static_cast<uint8_t>(part), schedule);
    } else {
      TI_aes_encrypt(&data[offset + done], static_cast<uint8_t>(part), schedule);
    }
  }
}

void cbc_encrypt_from(const Key& key, const Key& iv, Bytes& data, size_t offset, size_t length) {
  uint8_t schedule[AES_EXPANDED_KEY_SIZE];
  TI_aes_expand_key(key.data(), schedule);
  // The IV must be loaded before the encrypting call, whose chain then starts from it instead of
  // from zero.
  TI_aes_setIV(iv.data());
  TI_aes_encrypt(&data[offset], static_cast<uint8_t>(length), schedule);  // telegrams stay below 240 bytes
}

void cbc_decrypt(const Key& key, Bytes& data, size_t offset, size_t length) {
  uint8_t schedule[AES_EXPANDED_KEY_SIZE];
  TI_aes_expand_key(key.data(), schedule);
  TI_aes_decrypt_0IV(&data[offset], static_cast<uint32_t>(length), schedule);
}

uint16_t key_crc(const Key& key) { return crc16_doCRC(key.data(), static_cast<uint8_t>(key.size())); }
