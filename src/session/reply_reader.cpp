/*
 * Reads a received long frame in one pass. A frame too short for its header stops at once. An
 * encrypted frame is given its sender's key, decrypted in place and checked, and then the route
 * and a text of the data records are filled in. reply_failed judges a reading from its fields
 * alone.
 */
#include "session/reply_reader.h"

#include "codec/address_block.h"
#include "codec/reply_check.h"
#include "codec/telegram_text.h"
#include "crypto/aes_text.h"

namespace {

// Finds the key of the frame's sender: the dongle's, or that of the first meter slot with the
// sender's address.
void choose_key(const uint8_t* frame, const ReplyKeys& keys, ReplyReading& reading) {
  // A frame from the dongle always uses the dongle's key, whatever the meter slots hold.
  if (frame_from_dongle(frame)) {
    reading.key_source = kDongleKeySource;
    reading.key = keys.dongle;
    return;
  }
  std::vector<uint8_t> addresses;
  for (const ReplyKeys::Slot& slot : keys.meter_slots) addresses.push_back(slot.address);
  // Addresses are listed in slot order, so the first slot with the sender's address wins. A result
  // of -1 leaves key_source unset, and read_reply reports that as no slot for the sender.
  const int slot = slot_of_address(addresses.data(), static_cast<int>(addresses.size()), frame[FRAME_ADDRESS]);
  if (slot < 0) return;
  reading.key_source = slot;
  reading.key = keys.meter_slots[static_cast<size_t>(slot)].key;
}

}  // namespace

ReplyReading read_reply(std::vector<uint8_t> received, const ReplyKeys& keys) {
  ReplyReading reading;
  reading.frame = std::move(received);
  uint8_t* frame = reading.frame.data();
  const int length = static_cast<int>(reading.frame.size());
  if (long_header_missing(frame, length)) {
    reading.header_missing = true;
    return reading;
  }
  if (frame_is_encrypted(frame, length)) {
    choose_key(frame, keys, reading);
    if (reading.key_source == -1) {
      reading.decryption = ReplyReading::Decryption::NoSlotForSender;
      return reading;
    }
    if (reading.key.empty()) {
      reading.decryption = ReplyReading::Decryption::NoKey;
      return reading;
    }
    // Decrypts in place from the marker onwards, so reading.frame holds the decrypted bytes even
    // when the key turns out to be wrong.
    decrypt(reading.key.c_str(), frame + FRAME_MARKER, static_cast<uint32_t>(decryption_length(frame, length)));
    // Whether the decrypted bytes look plausible is the only test of whether the key was right.
    if (!decrypted_reply_plausible(frame, length)) {
      reading.decryption = ReplyReading::Decryption::WrongKey;
      return reading;
    }
    reading.decryption = ReplyReading::Decryption::Decrypted;
  }
  reading.route = route_reply(frame, length);
  const int records_start = records_text_start(frame, length);
  // A negative start means there are no records to show, so records_text stays empty.
  if (records_start >= 0) {
    char text[RECORDS_TEXT_SIZE];
    data_records_to_text(frame, static_cast<uint16_t>(length), static_cast<uint16_t>(records_start), text);
    reading.records_text = text;
  }
  return reading;
}

bool reply_failed(const ReplyReading& reading) {
  if (reading.header_missing) return true;
  // Any decryption outcome other than Plain or Decrypted is a failure.
  if (reading.decryption != ReplyReading::Decryption::Plain && reading.decryption != ReplyReading::Decryption::Decrypted)
    return true;
  switch (reading.route) {
    case ReplyRoute::TooShort:
    case ReplyRoute::StickNoAnswer:
    case ReplyRoute::StickWrongCrc:
    case ReplyRoute::NotSupported: return true;
    default: return false;
  }
}
