/*
 * Builds the M-Bus long frames of the dongle commands and classifies received frames into
 * DongleReply values. A command's data goes through build_command_payload and is encrypted with
 * the key text when both a key and an encrypted size are given. The positions of clear key bytes
 * are reported so callers can hide them when printing. Replies are decrypted by read_reply and
 * then cut into records of fixed size by route, and the sender id is taken from the long header.
 */
#include "session/dongle_exchange.h"

#include <algorithm>
#include <cstdio>

#include "mbus/mbus_frame.h"
#include "codec/command_codes.h"
#include "codec/command_payload.h"
#include "codec/dongle_record.h"
#include "codec/key_text.h"
#include "codec/meter_record.h"
#include "codec/reply_dispatch.h"
#include "codec/stats_record.h"
#include "session/reply_reader.h"

namespace {

constexpr int DONGLE_VERSION_SIZE = 23;  // type, version, hardware version, hardware number, serial number
constexpr int DONGLE_SERIAL_SIZE = 8;

// Lists every byte of `keys` consecutive keys in the data, e.g. two keys with record_at 1 give
// 2*KEY_SIZE offsets starting at 1+first_key, where 1 accounts for a slot byte before the record.
std::vector<int> record_key_offsets(int first_key, int keys, int record_at) {
  std::vector<int> offsets;
  for (int k = 0; k < keys; ++k)
    for (int i = 0; i < KEY_SIZE; ++i) offsets.push_back(record_at + first_key + k * KEY_SIZE + i);
  return offsets;
}

// key_offsets: indexes into data that hold key bytes.
Bytes command_frame(uint8_t code, const Bytes& data, uint8_t encrypted_size, const std::string& key_text,
                    std::vector<int>* key_positions, const std::vector<int>& key_offsets) {
  // An empty key text or a zero encrypted size leaves the frame in clear.
  const bool encrypted = !key_text.empty() && encrypted_size != 0;
  CommandPayload payload = build_command_payload(code, data.data(), static_cast<int>(data.size()),
                                                 encrypted ? encrypted_size : 0, key_offsets);
  if (encrypted) encrypt_command_payload(payload, key_text.c_str());
  // Once encrypted, no key byte stands in clear, so the list is empty.
  if (key_positions) *key_positions = encrypted ? std::vector<int>{} : payload_to_frame_positions(payload.key_indexes);
  // L counts the control and address bytes plus the payload; a 3-byte payload gives L=5 and an
  // 11-byte frame with the checksum at index 9 and 0x16 at 10.
  const auto l_field = static_cast<uint8_t>(payload.bytes.size() + 2);
  const size_t n = payload.bytes.size();
  Bytes frame(n + 8);
  const uint8_t head[] = {0x68, l_field, l_field, 0x68, CONTROL_SND_UD, DONGLE_ADDRESS};
  std::copy(head, head + sizeof head, frame.begin());
  std::copy(payload.bytes.begin(), payload.bytes.end(), frame.begin() + sizeof head);
  // The checksum covers the control byte through the payload's last byte, n+2 bytes from index 4.
  frame[n + 6] = MBUS_calc_checksum(frame.data() + 4, static_cast<uint8_t>(n + 2));
  frame[n + 7] = 0x16;
  return frame;
}

// The identification number in the long header of a dongle's frame, most significant byte
// first; empty for other frames (a meter's telegram names the meter).
std::string sender_id_of(const Bytes& frame) {
  constexpr int ID_AT = 7;
  const int length = static_cast<int>(frame.size());
  if (frame_data_from(length, FRAME_DEVICE_TYPE) < 1 || frame[FRAME_CI] != CI_LONG_HEADER || !frame_from_dongle(frame.data()))
    return "";
  char text[9];
  // Header bytes 7 to 10 hold the id least significant first; they are printed in reverse, so
  // bytes 01 00 00 40 give "40000001".
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", frame[ID_AT + 3], frame[ID_AT + 2], frame[ID_AT + 1], frame[ID_AT]);
  return text;
}

}  // namespace

Bytes dongle_command_frame(uint8_t code, const Bytes& data, uint8_t encrypted_size, const std::string& key_text,
                           std::vector<int>* key_positions) {
  return command_frame(code, data, encrypted_size, key_text, key_positions, {});
}

Bytes get_dongle_settings_frame(const std::string& key_text) {
  return dongle_command_frame(CMD_GET_DONGLE_SETTINGS, {}, ENCRYPT_ONE_BLOCK, key_text);
}

Bytes get_meter_settings_frame(int slot, const std::string& key_text) {
  return dongle_command_frame(CMD_GET_METER_SETTINGS, {static_cast<uint8_t>(slot)}, ENCRYPT_ONE_BLOCK, key_text);
}

Bytes get_dongle_version_frame(const std::string& key_text) {
  return dongle_command_frame(CMD_GET_DONGLE_SERIAL, {}, ENCRYPT_ONE_BLOCK, key_text);
}

// A record shorter than eight bytes gives an empty serial, which no row's serial can match unless
// that row's serial is also empty.
std::string dongle_serial_number(const Bytes& version_record) {
  if (version_record.size() < DONGLE_SERIAL_SIZE) return "";
  return std::string(version_record.end() - DONGLE_SERIAL_SIZE, version_record.end());
}

Bytes set_dongle_settings_frame(const Bytes& record, const std::string& key_text, std::vector<int>* key_positions) {
  return command_frame(CMD_SET_DONGLE_SETTINGS, record, ENCRYPT_THREE_BLOCKS, key_text, key_positions,
                              record_key_offsets(DONGLE_RECORD_KEY, 1, 0));
}

Bytes set_meter_settings_frame(int slot, const Bytes& record, const std::string& key_text,
                               std::vector<int>* key_positions) {
  // The slot byte comes first, so the key offsets start at record_at 1.
  Bytes data = {static_cast<uint8_t>(slot)};
  data.insert(data.end(), record.begin(), record.end());
  return command_frame(CMD_SET_METER_SETTINGS, data, ENCRYPT_FOUR_BLOCKS, key_text, key_positions,
                              record_key_offsets(METER_RECORD_IEK, 2, 1));
}

DongleReply read_dongle_reply(const Bytes& received, const std::string& key_text) {
  DongleReply reply;
  // A single ACK byte is the only frame read without decryption and without a sender id.
  if (received.size() == 1 && received[0] == MBUS_ACK) {
    reply.kind = DongleReply::Kind::Ack;
    return reply;
  }
  reply.sender_id = sender_id_of(received);
  ReplyKeys keys;
  keys.dongle = key_text;
  const ReplyReading reading = read_reply(received, keys);
  switch (reading.decryption) {
    case ReplyReading::Decryption::NoKey: reply.kind = DongleReply::Kind::Encrypted; return reply;
    case ReplyReading::Decryption::WrongKey: reply.kind = DongleReply::Kind::WrongKey; return reply;
    default: break;
  }
  const Bytes& frame = reading.frame;
  // data is the count of bytes from the reply data onwards; a reply too short for its route stays
  // Kind::Other.
  const int data = frame_data_from(static_cast<int>(frame.size()), FRAME_REPLY_DATA);
  switch (reading.route) {
    case ReplyRoute::DongleSettings:
      if (data < DONGLE_RECORD_SIZE) break;
      reply.kind = DongleReply::Kind::DongleSettings;
      reply.record.assign(frame.begin() + FRAME_REPLY_DATA, frame.begin() + FRAME_REPLY_DATA + DONGLE_RECORD_SIZE);
      break;
    case ReplyRoute::MeterSettings: {
      // The keys must be there; the option board data after them are not needed.
      const int record = data - 1;
      // Slot numbers above 3 are not accepted, and the record must reach past the end of the key
      // at METER_RECORD_KEY.
      if (record < METER_RECORD_KEY + KEY_SIZE || frame[FRAME_REPLY_DATA] > 3) break;
      reply.kind = DongleReply::Kind::MeterSettings;
      reply.slot = frame[FRAME_REPLY_DATA];
      const auto from = frame.begin() + FRAME_REPLY_DATA + 1;
      reply.record.assign(from, from + std::min(record, METER_RECORD_SIZE));
      // A shorter record is padded with zeros, so every MeterSettings record has METER_RECORD_SIZE
      // bytes.
      reply.record.resize(METER_RECORD_SIZE, 0);
      break;
    }
    case ReplyRoute::Statistics:
      if (data < STATS_DATA_SIZE) break;
      reply.kind = DongleReply::Kind::Statistics;
      reply.record.assign(frame.begin() + FRAME_REPLY_DATA, frame.begin() + FRAME_REPLY_DATA + STATS_DATA_SIZE);
      break;
    case ReplyRoute::DongleVersion:
      if (data < DONGLE_VERSION_SIZE) break;
      reply.kind = DongleReply::Kind::DongleVersion;
      reply.record.assign(frame.begin() + FRAME_REPLY_DATA, frame.begin() + FRAME_REPLY_DATA + DONGLE_VERSION_SIZE);
      break;
    default:
      break;
  }
  return reply;
}

// Example: 20 bytes at 2400 baud take 20*11*1000/2400 = 91 ms (integer division); a baud of zero
// or less gives 0.
long long wire_ms(size_t bytes, int baud) { return baud > 0 ? static_cast<long long>(bytes) * 11 * 1000 / baud : 0; }
