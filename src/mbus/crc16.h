// The two 16-bit CRCs: wireless M-Bus data blocks (CRC-16/EN-13757: poly 0x3D65, init 0,
// final complement) and the firmware image (CRC-16/MODBUS: reflected 0xA001, caller starts
// at 0xFFFF, no final XOR). Bit by bit, no tables.
#pragma once

#include <cstdint>

// One wireless M-Bus CRC step (no final complement).
uint16_t crc16_calcCRC(uint8_t byte, uint16_t crc);

// Complemented wireless M-Bus CRC of length bytes (0xFFFF for none).
uint16_t crc16_doCRC(const uint8_t* data, uint8_t length);
uint16_t crc16_doCRC_unrolled(const uint8_t* data, uint8_t length);

bool crc16_checkmessageCRC(const uint8_t* data, uint8_t length, uint32_t expected);
bool crc16_checkmessageCRC_unrolled(const uint8_t* data, uint8_t length, uint32_t expected);

// One firmware image CRC step.
uint16_t crc16_calcALT(uint8_t byte, uint16_t crc);
