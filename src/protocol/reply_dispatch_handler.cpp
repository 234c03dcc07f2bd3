// The window's side of a received long frame: the reply reader (session/reply_reader.h) says
// what it is; here the window says so in the trace and fills its tabs.
#include <cstdio>

#include "app/Kelvaro.h"
#include "codec/reply_dispatch.h"
#include "codec/serial_commands.h"
#include "codec/telegram_text.h"
#include "codec/trace_mask.h"
#include "mbus/mbus_frame.h"
#include "session/reply_reader.h"

// The line goes into a 128-byte buffer, and snprintf cuts off any longer text. For example,
// ("Statistics", 10, needed) writes "Statistics reply too short: 10 data bytes, <needed> needed;
// nothing shown".
void Kelvaro::writeReplyTooShort(const char* reply, int size, int needed) {
  char line[128];
  std::snprintf(line, sizeof line, "%s reply too short: %d data bytes, %d needed; nothing shown\n", reply, size, needed);
  writeToRS232IN(line);
}

// Returns true while link_session still awaits that settings reply. Otherwise it writes a trace
// line and returns false, and dispatchReply then marks the reply LateReply without showing it.
bool Kelvaro::settingsReplyAwaited(int which, const char* reply) {
  if (link_session.settingsReplyAwaited(which)) return true;
  char line[128];
  std::snprintf(line, sizeof line, "%s reply after its wait had ended: not shown\n", reply);
  writeToRS232IN(line);
  return false;
}

namespace {

// Index of a key source in key_mismatch_shown: the meter slots, then the dongle.
int mismatch_index(int key_source) { return key_source == kDongleKeySource ? METER_SLOTS : key_source; }

// The tab number is the key source plus one; for example, source 2 names the "Meter 3" tab. An
// empty key means no key was typed, so that case gets a different text.
std::string keyMismatchText(const ReplyReading& reading) {
  const std::string tab =
      reading.key_source == kDongleKeySource ? "Dongle" : "Meter " + std::to_string(reading.key_source + 1);
  if (reading.key.empty())
    return "The reply is encrypted, and the " + tab + " tab holds no key to decrypt it: type the key there and ask again";
  return "The reply could not be decrypted with the key on the " + tab + " tab: the key does not match";
}

}  // namespace

// The dongle key comes first, then one entry per slot, pairing meterSlotAddress(slot) with that
// tab's key. read_reply uses these pairs to choose a key by the sender's address.
ReplyKeys Kelvaro::replyKeys() {
  ReplyKeys keys;
  keys.dongle = keyText(dongle_tab.key_field);
  for (int slot = 0; slot < METER_SLOTS; ++slot)
    keys.meter_slots.push_back({meterSlotAddress(slot), keyText(meter_tabs[slot].key_field)});
  return keys;
}

// Says why an encrypted reply was not decrypted. No key belongs to its sender: it is given up
// (Failed). Its key does not match: the wait ends as failed (Unusable).
ReplyVerdict Kelvaro::reportUndecrypted(const ReplyReading& reading) {
  // A sender with no slot only gets a trace line that prints its address byte. No wait is ended
  // and no box is shown.
  if (reading.decryption == ReplyReading::Decryption::NoSlotForSender) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Encrypted frame from address %u: no meter slot has this address, not decrypted; nothing filled\n",
                  reading.frame[FRAME_ADDRESS]);
    writeToRS232IN(line);
    return ReplyVerdict::Failed;
  }
  const std::string text = keyMismatchText(reading);
  writeToRS232IN((text + "\n").c_str());
  // Unlike the no-slot case, a key mismatch ends the awaited reply as unusable through
  // link_session.
  applyWaitActions(link_session.replyUnusable("  ...key does not match"));
  // One box for each key that does not match; the trace and the status line tell the rest.
  std::optional<std::string>& shown = key_mismatch_shown[mismatch_index(reading.key_source)];
  // For example, the same wrong key seen twice shows one box, and a different wrong key shows
  // another. A successful decryption resets this entry, so the same key failing later shows its
  // box again.
  if (shown != std::optional<std::string>(reading.key)) {
    shown = reading.key;
    showError(app_title, text.c_str());
  }
  return ReplyVerdict::Unusable;
}

// The raw frame is copied into a vector before dispatch. Only Failed and Unusable give false;
// Handled, LateReply and NotUsed give true.
bool Kelvaro::handleReceivedMBUSmessage() {
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  const ReplyVerdict verdict = dispatchReply(std::vector<uint8_t>(frame, frame + length));
  return verdict != ReplyVerdict::Failed && verdict != ReplyVerdict::Unusable;
}

// The reply is read with the current keys first. Then it goes through three checks: a missing
// header, the decryption outcome, and the route that picks the handler. records_text and the
// automatic test come last.
ReplyVerdict Kelvaro::dispatchReply(std::vector<uint8_t> received) {
  ReplyReading reading = read_reply(std::move(received), replyKeys());
  uint8_t* frame = reading.frame.data();
  const int length = static_cast<int>(reading.frame.size());
  // A reply without its long header is given up before any decryption or route is looked at.
  if (reading.header_missing) {
    writeToRS232IN("Reply too short for its long header: nothing decoded\n");
    return ReplyVerdict::Failed;
  }
  // Any decryption outcome other than Plain or Decrypted goes to reportUndecrypted and never
  // reaches a route.
  switch (reading.decryption) {
    case ReplyReading::Decryption::Plain: break;
    case ReplyReading::Decryption::Decrypted:
      // Clearing the remembered key lets a later mismatch of this source show its box again, even
      // with the same key.
      key_mismatch_shown[mismatch_index(reading.key_source)].reset();
      writeToRS232IN("Decrypted:\n");
      // The decrypted frame is dumped with the positions from reply_key_positions passed as its
      // masked positions.
      writeMaskedDump(true, frame, length, reply_key_positions(frame, length, true));
      break;
    default: return reportUndecrypted(reading);
  }

  // The result starts as Failed or Handled. A settings reply no longer awaited turns it into
  // LateReply, and a reply nothing showed turns it into NotUsed.
  ReplyVerdict result = reply_failed(reading) ? ReplyVerdict::Failed : ReplyVerdict::Handled;
  const uint8_t* data = frame + FRAME_REPLY_DATA;
  int size = frame_data_from(length, FRAME_REPLY_DATA);
  // Every route except None counts as shown, even TooShort, which only writes a trace line.
  bool shown = reading.route != ReplyRoute::None;
  switch (reading.route) {
    case ReplyRoute::None: break;
    case ReplyRoute::TooShort: writeToRS232IN("Dongle reply without its reply code: nothing decoded\n"); break;
    case ReplyRoute::Statistics: handleStats(data, size); break;
    case ReplyRoute::DongleSettings:
      if (settingsReplyAwaited(AwaitedSettings::kDongle, "Dongle settings")) {
        handleBus(data, size);
        // The job record takes the first DONGLE_RECORD_SIZE bytes, and only when the reply holds
        // that many.
        if (size >= DONGLE_RECORD_SIZE) recordJobStep({RecordStep::Kind::Read, -1, Bytes(data, data + DONGLE_RECORD_SIZE)});
      } else
        result = ReplyVerdict::LateReply;
      break;
    case ReplyRoute::MeterSettings:
      // data[0] is the slot. A reply with no slot byte, or with a slot outside the tabs, goes to
      // handleMeter without the wait check. A valid slot must still be awaited under
      // kFirstMeterSlot + slot; for example, slot 2 is checked as kFirstMeterSlot + 2.
      if (size < 1 || data[0] >= METER_SLOTS ||
          settingsReplyAwaited(AwaitedSettings::kFirstMeterSlot + data[0], "Meter settings")) {
        handleMeter(data, frame[1], size);
        // The record skips the slot byte, so the reply needs more than METER_RECORD_SIZE bytes:
        // the slot byte plus a full record.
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
      // The reply code byte is printed in hex.
      std::snprintf(line, sizeof line,
                    "Message from USB-Stick: CMD_ERROR_NO_ANSWER:0x%x, expected WRONG AES KEY (or bad signal)\n",
                    frame[FRAME_REPLY_CODE]);
      writeToRS232IN(line);
      showError(app_title, "Check for correct AES key in the USB-Stick\nelse try to move closer to the dongle");
      break;
    }
    case ReplyRoute::StickWrongCrc:
      writeToRS232IN("Message from USB-Stick: CMD_ERROR_WRONG_CRC\n");
      showError(app_title, "CRC Error in message\nTry to move closer to the Dongle");
      break;
    case ReplyRoute::NotSupported: writeToRS232IN("Message not supported\n"); break;
  }

  // Record texts from the reply reader also go to the trace, and they count as shown, so the reply
  // is not reported as unused.
  if (!reading.records_text.empty()) {
    writeToRS232IN((reading.records_text + "\n").c_str());
    shown = true;
  }

  // While the automatic test runs, every reply goes to atst_ongoing, and an unshown reply is then
  // neither dumped as unused nor marked NotUsed.
  if (atst_state != 0) {
    atst_ongoing(frame, static_cast<uint16_t>(length));
  } else if (!shown) {
    writeToRS232IN(unused_reply_text(frame, length).c_str());
    result = ReplyVerdict::NotUsed;
  }
  return result;
}
