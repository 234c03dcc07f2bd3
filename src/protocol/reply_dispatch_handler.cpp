// The entry point for every received long frame: decryption, routing by reply code, stick
// errors and meter data as text.
#include <cstdio>

#include "app/Kelvaro.h"
#include "crypto/aes_text.h"
#include "mbus/mbus_frame.h"
#include "codec/address_block.h"
#include "codec/reply_check.h"
#include "codec/reply_dispatch.h"
#include "codec/serial_commands.h"
#include "codec/telegram_text.h"
#include "codec/trace_mask.h"
#include "session/reply_wait.h"

void Kelvaro::writeReplyTooShort(const char* reply, int size, int needed) {
  char line[128];
  std::snprintf(line, sizeof line, "%s reply too short: %d data bytes, %d needed; nothing shown\n", reply, size, needed);
  writeToRS232IN(line);
}

void Kelvaro::awaitSettingsReply(int which) {
  awaited_settings.expect(which, (wired_mode == 1 ? kWiredWaitTicks : kStickWaitTicks) + 1);
}

bool Kelvaro::settingsReplyAwaited(int which, const char* reply) {
  if (awaited_settings.take(which)) return true;
  char line[128];
  std::snprintf(line, sizeof line, "%s reply after its wait had ended: not shown\n", reply);
  writeToRS232IN(line);
  return false;
}

namespace {

constexpr int kDongleKeySource = METER_SLOTS;  // index of the dongle in key_mismatch_shown

// The key for an encrypted reply: the dongle key, or the key of the sender's meter slot.
struct ReplyKey {
  int source = -1;  // a meter slot, kDongleKeySource, or -1 when no key belongs to the sender
  std::string text;
};

ReplyKey replyKey(Kelvaro& window, const uint8_t* frame) {
  if (frame_from_dongle(frame)) return {kDongleKeySource, window.keyText(window.dongle_tab.key_field)};
  uint8_t addresses[METER_SLOTS];
  for (int slot = 0; slot < METER_SLOTS; ++slot) addresses[slot] = window.meterSlotAddress(slot);
  int slot = slot_of_address(addresses, METER_SLOTS, frame[FRAME_ADDRESS]);
  if (slot < 0) return {};
  return {slot, window.keyText(window.meter_tabs[slot].key_field)};
}

std::string keyMismatchText(const ReplyKey& key) {
  const std::string tab = key.source == kDongleKeySource ? "Dongle" : "Meter " + std::to_string(key.source + 1);
  if (key.text.empty())
    return "The reply is encrypted, and the " + tab + " tab holds no key to decrypt it: type the key there and ask again";
  return "The reply could not be decrypted with the key on the " + tab + " tab: the key does not match";
}

}  // namespace

// Decrypts an encrypted reply in place. After saying why, it gives up on a reply that no key
// belongs to (Failed) or whose key does not match (Unusable: the wait has ended as failed).
ReplyVerdict Kelvaro::decryptReply(uint8_t* frame, int length) {
  const ReplyKey key = replyKey(*this, frame);
  if (key.source < 0) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Encrypted frame from address %u: no meter slot has this address, not decrypted; nothing filled\n",
                  frame[FRAME_ADDRESS]);
    writeToRS232IN(line);
    return ReplyVerdict::Failed;
  }
  decrypt(key.text.c_str(), frame + FRAME_MARKER, static_cast<uint32_t>(decryption_length(frame, length)));
  if (!decrypted_reply_plausible(frame, length)) {
    const std::string text = keyMismatchText(key);
    writeToRS232IN((text + "\n").c_str());
    applyWaitActions(reply_wait.replyUnusable(wired_mode == 1 ? WaitLink::Wired : WaitLink::Stick, "  ...key does not match"));
    // One box for each key that does not match; the trace and the status line tell the rest.
    if (key_mismatch_shown[key.source] != std::optional<std::string>(key.text)) {
      key_mismatch_shown[key.source] = key.text;
      showError(app_title, text.c_str());
    }
    return ReplyVerdict::Unusable;
  }
  key_mismatch_shown[key.source].reset();
  writeToRS232IN("Decrypted:\n");
  writeMaskedDump(true, frame, length, reply_key_positions(frame, length, true));
  return ReplyVerdict::Handled;
}

bool Kelvaro::handleReceivedMBUSmessage() {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  const ReplyVerdict verdict = dispatchReply(std::vector<uint8_t>(frame, frame + length));
  return verdict != ReplyVerdict::Failed && verdict != ReplyVerdict::Unusable;
}

ReplyVerdict Kelvaro::dispatchReply(std::vector<uint8_t> received) {
  uint8_t* frame = received.data();
  const int length = static_cast<int>(received.size());
  const uint16_t frame_length = static_cast<uint16_t>(length);
  ReplyVerdict result = ReplyVerdict::Handled;
  if (long_header_missing(frame, length)) {
    writeToRS232IN("Reply too short for its long header: nothing decoded\n");
    return ReplyVerdict::Failed;
  }
  if (frame_is_encrypted(frame, length)) {
    const ReplyVerdict decrypted = decryptReply(frame, length);
    if (decrypted != ReplyVerdict::Handled) return decrypted;
  }

  const uint8_t* data = frame + FRAME_REPLY_DATA;
  int size = frame_data_from(length, FRAME_REPLY_DATA);
  const ReplyRoute route = route_reply(frame, length);
  bool shown = route != ReplyRoute::None;
  switch (route) {
    case ReplyRoute::None:
      break;
    case ReplyRoute::TooShort:
      writeToRS232IN("Dongle reply without its reply code: nothing decoded\n");
      result = ReplyVerdict::Failed;
      break;
    case ReplyRoute::Statistics: handleStats(data, size); break;
    case ReplyRoute::DongleSettings:
      if (settingsReplyAwaited(AwaitedSettings::kDongle, "Dongle settings")) {
        handleBus(data, size);
        if (size >= DONGLE_RECORD_SIZE) recordJobStep({RecordStep::Kind::Read, -1, Bytes(data, data + DONGLE_RECORD_SIZE)});
      } else
        result = ReplyVerdict::LateReply;
      break;
    case ReplyRoute::MeterSettings:
      if (size < 1 || data[0] >= METER_SLOTS ||
          settingsReplyAwaited(AwaitedSettings::kFirstMeterSlot + data[0], "Meter settings")) {
        handleMeter(data, frame[1], size);
        if (size > METER_RECORD_SIZE && data[0] < METER_SLOTS)
          recordJobStep({RecordStep::Kind::Read, data[0], Bytes(data + 1, data + 1 + METER_RECORD_SIZE)});
      } else
        result = ReplyVerdict::LateReply;
      break;
    case ReplyRoute::Eeprom: handleEEPROM(data, size); break;
    case ReplyRoute::DongleVersion:
      handleDongleVer(data, size);
      if (size >= static_cast<int>(DONGLE_VERSION_LENGTH))
        recordJobStep({RecordStep::Kind::VersionRead, -1, Bytes(data, data + DONGLE_VERSION_LENGTH)});
      break;
    case ReplyRoute::StickScan: handleScan(data, size); break;
    case ReplyRoute::StickVersion: handleUSBVersion(data, size); break;
    case ReplyRoute::StickNoAnswer: {
      char line[128];
      std::snprintf(line, sizeof line,
                    "Message from USB-Stick: CMD_ERROR_NO_ANSWER:0x%x, expected WRONG AES KEY (or bad signal)\n",
                    frame[FRAME_REPLY_CODE]);
      writeToRS232IN(line);
      result = ReplyVerdict::Failed;
      showError(app_title, "Check for correct AES key in the USB-Stick\nelse try to move closer to the dongle");
      break;
    }
    case ReplyRoute::StickWrongCrc:
      writeToRS232IN("Message from USB-Stick: CMD_ERROR_WRONG_CRC\n");
      result = ReplyVerdict::Failed;
      showError(app_title, "CRC Error in message\nTry to move closer to the Dongle");
      break;
    case ReplyRoute::NotSupported:
      result = ReplyVerdict::Failed;
      writeToRS232IN("Message not supported\n");
      break;
  }

  int records_start = records_text_start(frame, length);
  if (records_start >= 0) {
    char text[RECORDS_TEXT_SIZE];
    data_records_to_text(frame, frame_length, static_cast<uint16_t>(records_start), text);
    if (text[0] != '\0') {
      std::string line = std::string(text) + "\n";
      writeToRS232IN(line.c_str());
      shown = true;
    }
  }

  if (atst_state != 0) {
    atst_ongoing(frame, frame_length);
  } else if (!shown) {
    writeToRS232IN(unused_reply_text(frame, length).c_str());
    result = ReplyVerdict::NotUsed;
  }
  return result;
}
