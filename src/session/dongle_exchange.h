// The frames of a settings session with the dongle: the commands that read and write its
// settings and its meter slots, and what a received frame answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A command frame to the dongle; with a key text (32 hex digits) it goes encrypted with the
// command's encrypted size. key_positions receives the frame positions of key bytes that
// stand in it in clear.
Bytes dongle_command_frame(uint8_t code, const Bytes& data, uint8_t encrypted_size, const std::string& key_text,
                           std::vector<int>* key_positions = nullptr);

Bytes get_dongle_settings_frame(const std::string& key_text);
Bytes get_meter_settings_frame(int slot, const std::string& key_text);
Bytes get_dongle_version_frame(const std::string& key_text);
Bytes set_dongle_settings_frame(const Bytes& record, const std::string& key_text, std::vector<int>* key_positions);
Bytes set_meter_settings_frame(int slot, const Bytes& record, const std::string& key_text,
                               std::vector<int>* key_positions);

struct DongleReply {
  enum class Kind {
    Ack,             // 0xE5
    DongleSettings,  // record: 33 bytes
    MeterSettings,   // slot, record: 74 bytes (the option board data are not kept)
    DongleVersion,   // record: 23 characters, the serial number last (dongle_serial_number)
    Statistics,      // record: the ten entries of the last telegrams heard, 140 bytes
    Encrypted,       // the dongle answered encrypted and no key was given
    WrongKey,        // it did not decrypt with the key given
    Other,           // anything else on the line
  };
  Kind kind = Kind::Other;
  int slot = 0;
  Bytes record;
  // The identification number in the long header of a dongle's frame, as dongle.id shows it
  // ("40000001"); empty for 0xE5 and other frames, which do not say which dongle sent them.
  std::string sender_id;
};

// Reads a frame received whole (0xE5 alone, or a long frame with a good checksum); an
// encrypted reply is decrypted with key_text.
DongleReply read_dongle_reply(const Bytes& frame, const std::string& key_text);

// The 8-character serial number in a DongleVersion record.
std::string dongle_serial_number(const Bytes& version_record);

// Time in ms that n bytes take on the line (11 bits each).
long long wire_ms(size_t bytes, int baud);
