// AES-128 CBC with the key (and IV) given as hexadecimal text, in place.
//
// A key or IV text contributes its first 32 hexadecimal digits. A shorter text is padded with
// zero bytes: "0102" is the key 01 02 00 .. 00. An odd last digit is ignored. Callers that
// must insist on a full key check the text's length themselves.
#pragma once

#include <cstdint>

// CBC with an all-zero IV over whole 16-byte blocks (encrypt: at most 240 bytes).
void encrypt(const char* key_text, uint8_t* data, uint8_t length);
void decrypt(const char* key_text, uint8_t* data, uint32_t length);

// CBC starting from the IV given as text.
void encrypt_with_IV(const char* key_text, const char* iv_text, uint8_t* data, uint8_t length);
void decrypt_with_IV(const char* key_text, const char* iv_text, uint8_t* data, uint32_t length);
