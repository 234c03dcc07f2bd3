/*
 * Turns each traced frame into one readable line. describe_sent_frame and describe_received_frame
 * first pick out a lone E5 ack or a 5-byte short frame. They then check a long frame's head and
 * length before its command or reply code is read. Sent long frames are named by their CI, dongle
 * command code or firmware step. Received ones are first checked for checksum and long header,
 * then named as dongle replies, still-encrypted frames or plain meter replies. An empty string
 * means the frame matched none of these shapes.
 */
#include "codec/frame_text.h"

#include <cstdarg>
#include <cstdio>

#include "mbus/mbus_frame.h"
#include "codec/command_codes.h"
#include "codec/reply_check.h"
#include "codec/reply_dispatch.h"
#include "codec/telegram_text.h"

namespace {

constexpr int kShortFrameLength = 5;
constexpr int kLongFrameHead = 4;  // 68 L L 68
constexpr uint8_t kShortFrameStart = 0x10;
constexpr uint8_t kLongFrameStart = 0x68;
// Positions in a sent command: 68 L L 68 C A 7A acc st cfg cfg 0F code data.
constexpr int kSentConfigHigh = 10;
constexpr int kSentMarker = 11;
constexpr int kSentCode = 12;
constexpr int kSentData = 13;
// The address blocks in radio order (manufacturer, id, version, device type), as the tabs show
// them: a dongle settings record holds it at offset 9, a meter slot record at offset 12 (after
// the slot byte).
constexpr int kSettingsAddress = FRAME_REPLY_DATA + 9;
constexpr int kMeterSlot = FRAME_REPLY_DATA;
constexpr int kMeterAddress = FRAME_REPLY_DATA + 1 + 12;

// Longer lines are cut at 319 characters by vsnprintf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char line[320];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  return line;
}

uint32_t le32(const uint8_t* p) {
  // Bytes 2 and 3 are widened first so that shifting a high byte into bit 31 stays in unsigned
  // arithmetic.
  return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// "12345678 KVR v1" of a radio-order address block at p.
std::string identity(const uint8_t* p) {
  char manufacturer[MANUFACTURER_TEXT_SIZE];
  manufacturer_code(p, manufacturer);
  // "0x2ed2:KVR": the letters, or the code itself when it has none.
  const char* letters = manufacturer + 7;
  // The letters start after the seven characters "0x" plus four digits plus ':'. When there are
  // none, index 6 (the ':') is cut so only "0x2ed2" prints.
  if (!letters[0]) manufacturer[6] = '\0';
  // The id is printed as eight hex digits from the four bytes after the manufacturer, least
  // significant first; p[6] is the version.
  return format("%08x %s v%u", le32(p + 2), letters[0] ? letters : manufacturer, p[6]);
}

const char* short_control_name(uint8_t control) {
  if (control == 0x40) return "SND_NKE";
  // Masking with 0xCF clears the FCB and FCV bits, so 0x5B and 0x7B both give 0x4B, REQ_UD2.
  if ((control & 0xCF) == 0x4B) return "REQ_UD2";
  if ((control & 0xCF) == 0x4A) return "REQ_UD1";
  return nullptr;
}

std::string short_frame(const char* direction, const uint8_t* f) {
  const char* name = short_control_name(f[1]);
  if (name) return format("%s  %s to 0x%02X", direction, name, f[2]);
  return format("%s  short frame C 0x%02X to 0x%02X", direction, f[1], f[2]);
}

// Del Meter Settings writes the slot with both address copies all 0xFF: the slot is emptied.
bool empties_meter_slot(const uint8_t* data, int size) {
  constexpr int kAddressCopies = 1 + 4;  // the slot byte, then options, install state, address, 0
  constexpr int kAddressBytes = 16;
  // Bytes 5 to 20 of the data are checked, so data shorter than 21 bytes is a plain Set.
  if (size < kAddressCopies + kAddressBytes) return false;
  for (int i = kAddressCopies; i < kAddressCopies + kAddressBytes; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}

std::string dongle_command(uint8_t code, const uint8_t* data, int size) {
  // Slots are shown 1-based: data[0] of 1 prints "meter 2". Data with no bytes gives 0.
  const int slot = size >= 1 ? data[0] + 1 : 0;
  switch (code) {
    case CMD_GET_DONGLE_SETTINGS: return "dongle Get settings";
    case CMD_SET_DONGLE_SETTINGS: return "dongle Set settings";
    case CMD_GET_METER_SETTINGS: return format("meter %d Get", slot);
    case CMD_SET_METER_SETTINGS:
      return format(empties_meter_slot(data, size) ? "meter %d Del (the slot is emptied)" : "meter %d Set", slot);
    case CMD_READ_EEPROM: return "EEPROM read";
    case CMD_GET_RADIO_SERIAL: return "radio module serial number Get";
    case CMD_SET_RADIO_SERIAL: return "radio module serial number Set";
    case CMD_GET_DONGLE_SERIAL: return "dongle serial number Get";
    case CMD_SET_DONGLE_SERIAL: return "dongle serial number Set";
    case CMD_SET_CARRIER: return "carrier on";
    case CMD_CLEAR_CARRIER: return "carrier off";
    case CMD_STICK_SCAN: return "stick: find boards";
    case CMD_STICK_SELECT: return "stick: select board";
    case CMD_STICK_SET_KEY: return "stick: set AES key";
    case CMD_STICK_GET_VERSION: return "stick: version";
    case CMD_STICK_LOG_START: return "stick: start listening log";
    case CMD_STICK_LOG_STOP: return "stick: stop listening log";
    default: return format("dongle command 0x%02X", code);
  }
}

// data_end: where the frame's data end (before checksum and stop byte, if it has them).
std::string sent_long_frame(const uint8_t* f, int data_end) {
  const uint8_t address = f[5];
  const uint8_t ci = f[6];
  // A dongle command needs the code byte inside the data and the manufacturer-specific marker at
  // position 11.
  if (ci == CI_SHORT_HEADER && data_end > kSentCode && f[kSentMarker] == MANUFACTURER_SPECIFIC) {
    // The AES-CBC mode in the high configuration byte means the payload after the head is cipher
    // text, described by a later line.
    const bool encrypted = f[kSentConfigHigh] == ENCRYPTION_MODE_AES_CBC;
    return "Tx  " + dongle_command(f[kSentCode], f + kSentData, data_end - kSentData) +
           (encrypted ? " (encrypted below)" : "");
  }
  if (ci == CI_SHORT_HEADER && data_end > kSentConfigHigh && f[kSentConfigHigh] == ENCRYPTION_MODE_AES_CBC)
    return format("Tx  encrypted command to 0x%02X, %u bytes encrypted", address, f[kSentConfigHigh - 1]);
  // This matches the firmware_frames.cpp head: CI 0x51, marker, 0x11, then the step. A chunk shows
  // its offset from bytes 10 and 11, most significant first.
  if (ci == 0x51 && data_end > 9 && f[7] == MANUFACTURER_SPECIFIC && f[8] == 0x11) {
    switch (f[9]) {
      case 0x00: return "Tx  firmware download: start";
      case 0x01: return "Tx  firmware download: finish with the image CRC";
      // A chunk frame too short to hold its offset gives an empty line.
      case 0x03: return data_end > 11 ? format("Tx  firmware download: chunk at %u", f[10] << 8 | f[11]) : "";
      default: break;
    }
  }
  switch (ci) {
    case 0x50: return format("Tx  meter 0x%02X application reset", address);
    case 0x51: return format("Tx  meter 0x%02X command", address);
    case 0x52: return format("Tx  meter 0x%02X selection", address);
    case 0x5A: return format("Tx  meter 0x%02X secure command", address);
    default: return format("Tx  frame to 0x%02X, C 0x%02X, CI 0x%02X", address, f[4], ci);
  }
}

bool is_long_frame(const uint8_t* f, int length) {
  // The total length must equal L plus the four head bytes plus checksum and stop, so L = 5 needs
  // 11 bytes.
  return length >= kLongFrameHead + 2 && f[0] == kLongFrameStart && f[3] == kLongFrameStart &&
         length == f[1] + kLongFrameHead + 2;
}

bool is_short_frame(const uint8_t* f, int length) { return length == kShortFrameLength && f[0] == kShortFrameStart; }

std::string dongle_reply(const uint8_t* f, int length, const char* encrypted) {
  // Gives the count of data bytes after the reply code; it is checked before any record byte is
  // read.
  const int size = frame_data_from(length, FRAME_REPLY_DATA);
  const uint8_t code = f[FRAME_REPLY_CODE];
  switch (code) {
    case RSP_DONGLE_SETTINGS:
      // Seventeen bytes cover the options byte and both address copies, which holds the
      // radio-order block that identity reads at offset 9.
      if (size < 17) return format("Rx  dongle settings, too short%s", encrypted);
      return format("Rx  dongle settings: %s options %02X%s", identity(f + kSettingsAddress).c_str(),
                    f[FRAME_REPLY_DATA], encrypted);
    case RSP_METER_SETTINGS:
      if (size < 21) return format("Rx  meter settings, too short%s", encrypted);
      // The slot is shown 1-based, like the sent Get and Set lines.
      return format("Rx  meter %u settings: %s%s", f[kMeterSlot] + 1u, identity(f + kMeterAddress).c_str(), encrypted);
    case RSP_STATISTICS: return format("Rx  statistics of the meters heard%s", encrypted);
    case RSP_EEPROM: return format("Rx  EEPROM page%s", encrypted);
    case RSP_DONGLE_VERSION: return format("Rx  dongle version and serial numbers%s", encrypted);
    case RSP_LOGGED_TELEGRAM: return "Rx  stick: overheard telegram";
    case RSP_STICK_SCAN: return size >= 8 ? "Rx  stick: board found" : "Rx  stick: scan reply";
    case RSP_STICK_VERSION: return "Rx  stick version";
    case CMD_ERROR_WRONG_CRC: return "Rx  stick error: wrong CRC";
    default:
      // Any code in the no-answer range reports the board as silent and shows the exact code.
      if (code >= CMD_ERROR_NO_ANSWER && code <= CMD_ERROR_NO_ANSWER_LAST)
        return format("Rx  stick error 0x%02X: no answer from the board", code);
      return format("Rx  reply code 0x%02X, not supported", code);
  }
}

std::string received_long_frame(const uint8_t* f, int length) {
  // Decryption in place leaves the checksum of the cipher text, so only plain frames are checked.
  if (!frame_is_encrypted(f, length) && MBUS_calc_checksum(f + kLongFrameHead, f[1]) != f[length - 2])
    return "Rx  frame with a wrong checksum";
  const uint8_t address = f[FRAME_ADDRESS];
  if (frame_data_from(length, FRAME_CI) < 1) return format("Rx  frame from 0x%02X without data", address);
  const uint8_t ci = f[FRAME_CI];
  if (ci == CI_SHORT_HEADER) return format("Rx  meter 0x%02X RSP_UD (short header)", address);
  if (ci != CI_LONG_HEADER || long_header_missing(f, length))
    return format("Rx  frame from 0x%02X, C 0x%02X, CI 0x%02X", address, f[FRAME_CONTROL], ci);

  // A frame counts as encrypted only when it is marked so and something is left to decrypt.
  const bool encrypted = frame_is_encrypted(f, length) && decryption_length(f, length) > 0;
  const char* sender = frame_from_dongle(f) ? "dongle" : "meter";
  // If the decrypted content is not plausible, the frame is taken as still cipher text and only
  // its encrypted length is shown.
  if (encrypted && !decrypted_reply_plausible(f, length))
    return format("Rx  %s 0x%02X RSP_UD, %d bytes encrypted", sender, address, decryption_length(f, length));
  // Only a frame long enough to hold the reply code and carrying the manufacturer-specific marker
  // is decoded as a dongle reply.
  if (frame_data_from(length, FRAME_REPLY_CODE) >= 1 && f[FRAME_MARKER] == MANUFACTURER_SPECIFIC)
    return dongle_reply(f, length, encrypted ? " (encrypted)" : "");
  // Its records follow as a line of their own from the reply dispatch.
  return format("Rx  %s 0x%02X RSP_UD%s", sender, address, encrypted ? " (encrypted)" : "");
}

}  // namespace

std::string describe_sent_frame(const uint8_t* frame, int length) {
  if (length == 1 && frame[0] == MBUS_ACK) return "Tx  E5 ack";
  if (is_short_frame(frame, length)) return short_frame("Tx", frame);
  // The echo before encryption has no checksum and stop byte yet, so only its head is checked.
  if (is_long_frame(frame, length)) return sent_long_frame(frame, length - 2);
  // The echo before encryption skips the length check. It still needs the config high byte,
  // position 10, to be readable, and all its bytes count as data.
  if (length > kSentConfigHigh && frame[0] == kLongFrameStart && frame[3] == kLongFrameStart)
    return sent_long_frame(frame, length);
  return "";
}

std::string describe_received_frame(const uint8_t* frame, int length) {
  if (length == 1 && frame[0] == MBUS_ACK) return "Rx  E5 ack";
  if (is_short_frame(frame, length)) return short_frame("Rx", frame);
  if (is_long_frame(frame, length)) return received_long_frame(frame, length);
  return "";
}
