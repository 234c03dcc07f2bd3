// Arbitrary complete long frames through what the window does with a received reply: the
// decryption length, the route by reply code, every reply decoder, the masked trace dump, the
// meter data records and the automatic test's reads. Each frame sits in a buffer of exactly its
// length, so any read past the received frame is caught.
//
// Input: one byte of switches (bit 0 service mode, bit 1 "Cnv HYD", bit 2 decrypt as the
// window would), the address, the C field, then the frame's data from the CI field on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "codec/autotest_checks.h"
#include "crypto/aes_text.h"
#include "mbus/mbus_frame.h"
#include "codec/dongle_record.h"
#include "codec/eeprom_dump.h"
#include "codec/key_text.h"
#include "codec/meter_record.h"
#include "codec/reply_dispatch.h"
#include "codec/stats_record.h"
#include "codec/telegram_text.h"
#include "codec/trace_mask.h"
#include "codec/serial_commands.h"
#include "codec/board_address.h"

namespace {

constexpr int kMeterSlots = 4;  // the Meter tabs; the window ignores replies for other slots

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Outside service mode a clear key is never shown: only stars or the CRC text of a masked key.
void require_key_hidden(const std::string& text, bool service_mode) {
  if (service_mode) return;
  require(text == std::string(KEY_SIZE * 2, '*') || text.rfind("Crc16 for ", 0) == 0);
}

void decode_reply(const uint8_t* frame, int length, bool service_mode, bool cnv_hyd) {
  const uint8_t* data = frame + FRAME_REPLY_DATA;
  const int size = frame_data_from(length, FRAME_REPLY_DATA);
  const ReplyRoute route = route_reply(frame, length);
  if (route != ReplyRoute::None) require(frame[FRAME_CI] == CI_LONG_HEADER && length >= FRAME_REPLY_CODE + 2);
  switch (route) {
    case ReplyRoute::Statistics:
      if (auto rows = decode_statistics(data, size, cnv_hyd)) require(size >= STATS_DATA_SIZE);
      break;
    case ReplyRoute::DongleSettings:
      if (auto view = decode_dongle_record(data, size, service_mode)) {
        require(size >= DONGLE_RECORD_SIZE);
        require_key_hidden(view->key, service_mode);
      }
      break;
    case ReplyRoute::MeterSettings:
      if (size >= 1 && data[0] >= kMeterSlots) break;
      if (auto view = decode_meter_reply(data, frame[1], size, service_mode)) {
        require(view->slot >= 0 && view->slot < kMeterSlots);
        require_key_hidden(view->iek, service_mode);
        require_key_hidden(view->key, service_mode);
      }
      break;
    case ReplyRoute::Eeprom:
      if (auto dump = eeprom_dump_text(data, size)) require(size >= EEPROM_REPLY_SIZE && !dump->empty());
      break;
    case ReplyRoute::DongleVersion:
      require(dongle_version_text(data, size).size() <= DONGLE_VERSION_LENGTH + 5);
      break;
    case ReplyRoute::StickScan:
      if (size >= kBoardAddressBytes) require(board_entry_text(data).size() == kBoardEntryLength);
      break;
    default:
      break;
  }
}

void receive(const uint8_t* frame, int length, bool service_mode, bool cnv_hyd, bool decrypt_reply) {
  if (long_header_missing(frame, length)) return;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
  std::memcpy(copy.get(), frame, length);
  uint8_t* received = copy.get();
  if (decrypt_reply && frame_is_encrypted(received, length)) {
    const int bytes = decryption_length(received, length);
    require(bytes >= 0 && bytes % 16 == 0 && FRAME_MARKER + bytes <= length - 2);
    decrypt("000102030405060708090A0B0C0D0E0F", received + FRAME_MARKER, static_cast<uint32_t>(bytes));
  }
  for (int position : reply_key_positions(received, length, decrypt_reply))
    require(position >= FRAME_REPLY_DATA && position < length);
  for (const std::string& row : hex_dump_rows("RX: ", "%02x ", received, length,
                                              reply_key_positions(received, length, decrypt_reply)))
    require(!row.empty() && row.back() == '\n');

  decode_reply(received, length, service_mode, cnv_hyd);

  const int records_start = records_text_start(received, length);
  if (records_start >= 0) {
    std::unique_ptr<char[]> text(new char[RECORDS_TEXT_SIZE]);
    data_records_to_text(received, static_cast<uint16_t>(length), static_cast<uint16_t>(records_start), text.get());
    require(std::strlen(text.get()) < RECORDS_TEXT_SIZE);
  }

  const uint16_t frame_length = static_cast<uint16_t>(length);
  const int valve = atst_valve_position(received, frame_length);
  require(valve >= -1);
  const int date = atst_next_date_record(received, frame_length, ATST_FIRST_DATA);
  require(date == -1 || (date >= static_cast<int>(ATST_FIRST_DATA) && date + 8 <= length));
  atst_has_fixed_date(received, frame_length);
  std::tm now{};
  now.tm_year = 126;
  now.tm_mday = 13;
  now.tm_mon = 11;
  atst_has_current_date(received, frame_length, now);
  int32_t received_count = 0;
  uint8_t reference[6] = {};
  atst_requd2_fresh(received, frame_length, 1, received_count, reference);
  atst_requd2_fresh(received, frame_length, 2, received_count, reference);
  require(received_count >= 0 && received_count <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t switches = data[0];
  const uint8_t length = static_cast<uint8_t>(size - 3 > 253 ? 253 : size - 3);
  MBUS_create_long_frame(data[1], data[2], data + 3, length);
  uint16_t frame_length = 0;
  const uint8_t* built = MBUS_get_raw_frame(&frame_length);
  std::unique_ptr<uint8_t[]> frame(new uint8_t[frame_length]);
  std::memcpy(frame.get(), built, frame_length);
  MBUS_reset_parser();
  require(frame_length == length + 8u);
  receive(frame.get(), frame_length, switches & 1, switches & 2, switches & 4);
  return 0;
}
