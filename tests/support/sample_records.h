// Dongle settings and meter slot records as a dongle returns them, for the tests and
// benchmarks of the job's record and its report.
#pragma once

#include <cstdint>

#include "codec/dongle_record.h"
#include "codec/key_text.h"
#include "codec/meter_record.h"
#include "session/dongle_exchange.h"

// Dongle `id`, manufacturer 0x2ed2, version 01, device type 0x0e, options 03, key 00 01 .. 0f.
inline Bytes sample_dongle_record(uint32_t id) {
  Bytes r(DONGLE_RECORD_SIZE, 0);
  r[0] = 0x03;
  for (int copy : {1, 11})
    for (int i = 0; i < 4; ++i) r[copy + i] = static_cast<uint8_t>(id >> (8 * i));
  r[5] = r[9] = 0xD2;
  r[6] = r[10] = 0x2E;
  r[7] = r[15] = 0x01;
  r[8] = r[16] = 0x0E;
  for (int i = 0; i < KEY_SIZE; ++i) r[DONGLE_RECORD_KEY + i] = static_cast<uint8_t>(i);
  return r;
}

// A water meter `meter_id` (0x2ed2, version 01) at M-Bus address 5, installed, with the
// period t1 and IEK and KEY a0 a1 .. af.
inline Bytes sample_meter_record(uint32_t meter_id, uint16_t t1) {
  Bytes r(METER_RECORD_SIZE, 0x30);
  r[0] = 0x0F;
  r[1] = 1;
  r[2] = 5;
  r[3] = 0;
  for (int copy : {4, 14})
    for (int i = 0; i < 4; ++i) r[copy + i] = static_cast<uint8_t>(meter_id >> (8 * i));
  r[8] = r[12] = 0xD2;
  r[9] = r[13] = 0x2E;
  r[10] = r[18] = 0x01;
  r[11] = r[19] = 0x07;
  r[20] = static_cast<uint8_t>(t1);
  r[21] = static_cast<uint8_t>(t1 >> 8);
  r[22] = 4;
  r[23] = 0;
  for (int i = 0; i < KEY_SIZE; ++i) r[METER_RECORD_IEK + i] = r[METER_RECORD_KEY + i] = static_cast<uint8_t>(0xA0 + i);
  r[73] = 0xFF;
  return r;
}
