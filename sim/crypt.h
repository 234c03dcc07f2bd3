// AES-128-CBC with an all-zero IV over whole blocks of a byte string, as the devices use it.
#pragma once

#include <array>
#include <cstdint>

#include "bytes.h"

using Key = std::array<uint8_t, 16>;

// Encrypts or decrypts `length` bytes (a multiple of 16) of `data` from `offset` in place.
void cbc_encrypt(const Key& key, Bytes& data, size_t offset, size_t length);
void cbc_decrypt(const Key& key, Bytes& data, size_t offset, size_t length);

// Encrypts as wireless M-Bus security mode 5 does: CBC from the given IV.
void cbc_encrypt_from(const Key& key, const Key& iv, Bytes& data, size_t offset, size_t length);

// The CRC-16 by which a masked key is identified (wireless M-Bus CRC over the 16 key bytes).
uint16_t key_crc(const Key& key);
