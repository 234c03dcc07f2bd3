// Whole sessions with the simulated dongle over the pty, as the program would hold them:
// settings written and read back (plain, encrypted, masked), meter slots, the firmware
// download, and the dongle polling its meter.
#include <gtest/gtest.h>

#include <thread>

#include "mbus/crc16.h"
#include "sim_test_support.h"

namespace {

// Builds a settings record for command 02: the option byte at offset 0, sixteen fixed bytes at
// 1..16 holding the identification twice, then the key. With a 16-byte key that is 33 bytes, the
// size the settings reply carries.
FrameBytes settingsRecord(uint8_t options, const FrameBytes& key) {
  FrameBytes r = hexBytes("78 56 34 12 D2 2E 01 0E D2 2E 78 56 34 12 01 0E");
  r.insert(r.begin(), options);
  r.insert(r.end(), key.begin(), key.end());
  return r;
}

// kNewKey and kNewKeyText are the same key: as bytes for building records, and as text for the
// encrypt and decrypt helpers.
const FrameBytes kNewKey = hexBytes("F0E1D2C3B4A5968778695A4B3C2D1E0F");
constexpr char kNewKeyText[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F";

class DongleSession : public WiredSimTest {
 protected:
  // Reads the settings with command 01, sent plain, and returns the whole reply frame, checksum
  // and stop included.
  FrameBytes getSettings() { return port().exchange(plainCommand(0x01)); }
};

TEST_F(DongleSession, PlainSettingsAreWrittenReadBackAndKeptInTheStateFile) {
  SimProcess::Config config;
  config.state_file = true;
  start({}, config);
  // Option byte 0x83 is written plain, and the record read back must match it byte for byte.
  FrameBytes record = settingsRecord(0x83, kNewKey);
  record[1] = 0x11;  // identification number 12345611 in both copies
  record[11] = 0x11;
  ASSERT_EQ(port().exchange(plainCommand(0x02, record)), FrameBytes{0xE5});
  EXPECT_EQ(replyData(getSettings()), record);

  // After the restart the old client is replaced by one on the restarted simulator's link. The
  // same record read back then shows it was kept in the state file.
  ASSERT_TRUE(sim().restart()) << sim().log();
  port_ = std::make_unique<SimClient>(SimClient::openPort(sim().comLink()));
  EXPECT_EQ(replyData(getSettings()), record);
}

TEST_F(DongleSession, EncryptionRuleInBothDirections) {
  start();
  // Encryption on, with a new key, written plain.
  ASSERT_EQ(port().exchange(plainCommand(0x02, settingsRecord(0x07, kNewKey))), FrameBytes{0xE5});

  // A plain command is answered encrypted under the dongle key.
  FrameBytes reply = getSettings();
  // In a reply, byte 17 is the count of encrypted bytes and byte 18 the configuration, 0x04 when
  // encrypted. The ciphertext starts at 19, so the 0x0F that starts plain data must not show
  // there.
  ASSERT_GE(reply.size(), 21u);
  EXPECT_EQ(reply[17], 0x30);
  EXPECT_EQ(reply[18], 0x04);
  EXPECT_NE(reply[19], 0x0F);
  FrameBytes plain = decryptedReply(reply, kNewKeyText);
  // 0x30 = 48 bytes from position 19 are decrypted. 0F and the reply code 0A take 19 and 20, and
  // the 33-byte record takes 21..53, with options 07 at 21 and the key at 38..53. Filler takes
  // 54..66.
  EXPECT_EQ(plain[19], 0x0F);
  EXPECT_EQ(plain[20], 0x0A);
  EXPECT_EQ(plain[21], 0x07);
  EXPECT_EQ(FrameBytes(plain.begin() + 38, plain.begin() + 54), kNewKey);
  EXPECT_EQ(FrameBytes(plain.begin() + 54, plain.begin() + 67), FrameBytes(13, 0x2F));  // filler

  // An encrypted command under the right key is answered; under a wrong key not at all.
  reply = port().exchange(encryptedCommand(0x01, {}, 0x10, kNewKeyText));
  // E = 0x10 carries 16 bytes: 0F, code 01 and fourteen filler bytes.
  EXPECT_EQ(decryptedReply(reply, kNewKeyText)[20], 0x0A);
  // A wrong key gets no reply, so the exchange waits its 600 ms and returns empty; the log line
  // gives the reason.
  EXPECT_TRUE(port().exchange(encryptedCommand(0x01, {}, 0x10, kDefaultKey), 600).empty());
  EXPECT_TRUE(sim().waitForLog("wrong key"));

  // Removing encryption, sent encrypted (E = 0x30): replies go plain again.
  ASSERT_EQ(port().exchange(encryptedCommand(0x02, settingsRecord(0x03, FrameBytes(16, 0x2A)), 0x30, kNewKeyText)),
            FrameBytes{0xE5});
  // Encryption is off now, so the reply is read without decrypting.
  reply = getSettings();
  ASSERT_GE(reply.size(), 21u);
  EXPECT_EQ(reply[18], 0x00);
  // Positions 19..21 hold 0F, the reply code 0A and the new options 03.
  EXPECT_EQ(hexString(FrameBytes(reply.begin() + 19, reply.begin() + 22)), "0F 0A 03");
  EXPECT_EQ(FrameBytes(reply.begin() + 38, reply.begin() + 54), kNewKey);  // sixteen '*' kept the key
}

TEST_F(DongleSession, MaskedKeysCarryTheirCrc) {
  start({"--mask-keys", "--meter", "4"});
  FrameBytes data = replyData(getSettings());
  // With --mask-keys, the key field of the 33-byte record (offsets 17..32) comes back as fourteen
  // '*' and then the CRC of the real key, low byte first.
  ASSERT_EQ(data.size(), 33u);
  EXPECT_EQ(FrameBytes(data.begin() + 17, data.begin() + 31), FrameBytes(14, 0x2A));
  const FrameBytes key = hexBytes(kDefaultKey);
  const uint16_t crc = crc16_doCRC(key.data(), 16);
  EXPECT_EQ(data[31], crc & 0xFF);
  EXPECT_EQ(data[32], crc >> 8);

  // Command 03 for slot 0 returns one leading byte and then the 74-byte meter record, so record
  // offset n lands at data position 1 + n.
  data = replyData(port().exchange(plainCommand(0x03, {0x00})));
  ASSERT_EQ(data.size(), 109u);
  const FrameBytes meter_key = hexBytes(kMeterKey);
  const uint16_t meter_crc = crc16_doCRC(meter_key.data(), 16);
  // IEK and KEY sit at record offsets 24 and 40. For KEY, data 41..54 hold the stars and 55, 56
  // the CRC.
  for (size_t at : {size_t{24}, size_t{40}}) {  // IEK and KEY
    EXPECT_EQ(FrameBytes(data.begin() + 1 + static_cast<long>(at), data.begin() + 15 + static_cast<long>(at)),
              FrameBytes(14, 0x2A));
    EXPECT_EQ(data[1 + at + 14] | data[1 + at + 15] << 8, meter_crc);
  }
}

TEST_F(DongleSession, MeterSlotWrittenPlainAndEncrypted) {
  start({"--meter", "9"});
  // The 74-byte record has options at 0, 1 at offset 1 and address 9 at offset 2, then a pattern
  // at 4..19 and T1 and T2. IEK (24..39) and KEY (40..55) each hold a byte equal to its offset,
  // followed by 0x30 at 56..72 and 0xFF at 73.
  FrameBytes record(74, 0x00);
  record[0] = 0x43;
  record[1] = 1;
  record[2] = 9;
  for (int i = 4; i < 20; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
  record[20] = 0x3C;  // T1 60 s
  record[22] = 0x08;  // T2 8
  for (int i = 24; i < 56; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::fill(record.begin() + 56, record.begin() + 73, 0x30);
  record[73] = 0xFF;
  // Data for command 04: the slot number 0, then the record.
  FrameBytes data = {0x00};
  data.insert(data.end(), record.begin(), record.end());
  ASSERT_EQ(port().exchange(plainCommand(0x04, data)), FrameBytes{0xE5});
  FrameBytes read = replyData(port().exchange(plainCommand(0x03, {0x00})));
  ASSERT_EQ(read.size(), 109u);
  EXPECT_EQ(FrameBytes(read.begin() + 1, read.begin() + 75), record);

  // Encrypted: only record offsets 0..60 travel (E = 0x40); the rest stays as it was.
  ASSERT_EQ(port().exchange(plainCommand(0x02, settingsRecord(0x07, hexBytes(kDefaultKey)))), FrameBytes{0xE5});
  // The write above switched encryption on under the dongle key. From here the slot write must go
  // encrypted, and the read-back reply must be decrypted.
  record[0] = 0x07;
  record[2] = 9;
  // Sixteen '*' in KEY leave the stored KEY as the plain write left it, bytes 40..55.
  std::fill(record.begin() + 40, record.begin() + 56, 0x2A);  // KEY unchanged
  data = {0x00};
  data.insert(data.end(), record.begin(), record.end());
  // E = 0x40 gives 64 body bytes. 0F, code 04 and the slot byte take three, leaving record offsets
  // 0..60, so offsets 61..73 are not sent.
  ASSERT_EQ(port().exchange(encryptedCommand(0x04, data, 0x40, kDefaultKey)), FrameBytes{0xE5});
  read = replyData(decryptedReply(port().exchange(plainCommand(0x03, {0x00})), kDefaultKey));
  ASSERT_GE(read.size(), 75u);
  EXPECT_EQ(read[1], 0x07);
  // KEY still reads 40..55, the plain write's values, at data positions 41..56.
  for (int i = 40; i < 56; ++i) EXPECT_EQ(read[1 + static_cast<size_t>(i)], i) << "KEY byte " << i;
  // The board at address 9 now answers encrypted under that KEY (slot option 07).
  FrameBytes rsp = port().exchangeHex("10 5B 09 64 16");
  // Byte 18 of the board's reply is 0x04, so its data are encrypted. The key below is built from
  // the values 40..55 that the slot KEY holds.
  ASSERT_GE(rsp.size(), 40u);
  EXPECT_EQ(rsp[18], 0x04);
  FrameBytes key(16);
  for (int i = 0; i < 16; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(40 + i);
  const FrameBytes plain = decryptedReply(rsp, keyText(key).c_str());
  EXPECT_EQ(hexString(FrameBytes(plain.begin() + 19, plain.begin() + 21)), "06 6D");
}

// Firmware frames carry 51 0F 11 before the subcommand. Like dongle commands, they go to FB with
// control 53.
FrameBytes firmwareFrame(const FrameBytes& data) {
  FrameBytes d = {0x51, 0x0F, 0x11};
  d.insert(d.end(), data.begin(), data.end());
  return longFrame(0xFB, 0x53, d);
}

// Sends the image in three steps: subcommand 00 with the size (high byte first) and 00 C0, then
// subcommand 03 chunks, then subcommand 01 with the CRC. all_acknowledged ends true only when
// every frame drew the single E5.
void sendImage(SimClient& port, const FrameBytes& image, uint16_t crc, bool& all_acknowledged) {
  all_acknowledged = true;
  const auto size = static_cast<uint16_t>(image.size());
  all_acknowledged &= port.exchange(firmwareFrame({0x00, static_cast<uint8_t>(size >> 8),
                                                   static_cast<uint8_t>(size & 0xFF), 0x00, 0xC0})) == FrameBytes{0xE5};
  // Each chunk carries its offset, high byte first, and at most 192 bytes. A 400-byte image goes
  // as 192 bytes at 0, 192 at 192 (00 C0) and 16 at 384 (01 80).
  for (size_t done = 0; done < image.size(); done += 192) {
    FrameBytes chunk = {0x03, static_cast<uint8_t>(done >> 8), static_cast<uint8_t>(done & 0xFF)};
    const size_t n = std::min<size_t>(192, image.size() - done);
    chunk.insert(chunk.end(), image.begin() + static_cast<long>(done), image.begin() + static_cast<long>(done + n));
    all_acknowledged &= port.exchange(firmwareFrame(chunk)) == FrameBytes{0xE5};
  }
  all_acknowledged &= port.exchange(firmwareFrame({0x01, static_cast<uint8_t>(crc >> 8),
                                                   static_cast<uint8_t>(crc & 0xFF)})) == FrameBytes{0xE5};
}

TEST_F(DongleSession, FirmwareDownloadRestartAndNewVersion) {
  start({"--restart-delay", "800"});
  FrameBytes image(400);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
  // The CRC the final frame carries: crc16_calcALT folded over every image byte, starting from
  // 0xFFFF.
  uint16_t crc = 0xFFFF;
  for (uint8_t b : image) crc = crc16_calcALT(b, crc);
  bool acknowledged = false;
  sendImage(port(), image, crc, acknowledged);
  EXPECT_TRUE(acknowledged) << sim().log();
  EXPECT_TRUE(sim().waitForLog("OK; flashing"));
  // Silent while it restarts, then the restart poll is answered with a long frame.
  EXPECT_TRUE(port().exchangeHex("10 5B FB 56 16", 300).empty());
  // With --restart-delay 800, the poll above drew nothing in 300 ms. These further 700 ms take the
  // wait past the 800 ms delay before polling again.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  FrameBytes answer = port().exchangeHex("10 5B FB 56 16");
  ASSERT_GE(answer.size(), 21u);
  EXPECT_EQ(answer[20], 0x09);
  const FrameBytes version = replyData(port().exchange(plainCommand(0x11)));
  // The version text now ends in 106, not the 105 that is kept when the CRC does not match.
  EXPECT_EQ(std::string(version.begin(), version.begin() + 6), "KDG106");
}

TEST_F(DongleSession, FirmwareCrcMismatchIsReportedAndTheOldVersionKept) {
  start({"--restart-delay", "0"});
  // 0x1234 is not this image's CRC, so every frame is still acknowledged and only the final check
  // fails.
  const FrameBytes image(200, 0x5A);
  bool acknowledged = false;
  sendImage(port(), image, 0x1234, acknowledged);
  EXPECT_TRUE(acknowledged);
  EXPECT_TRUE(sim().waitForLog("FIRMWARE MISMATCH"));
  const FrameBytes version = replyData(port().exchange(plainCommand(0x11)));
  ASSERT_GE(version.size(), 6u);
  EXPECT_EQ(std::string(version.begin(), version.begin() + 6), "KDG105");
}

TEST_F(DongleSession, FirmwareChunkAtAWrongOffsetIsNotAcknowledged) {
  start();
  // The size 0x0190 = 400 announces the download, so chunks must start at offset 0.
  ASSERT_EQ(port().exchange(firmwareFrame({0x00, 0x01, 0x90, 0x00, 0xC0})), FrameBytes{0xE5});
  FrameBytes chunk = {0x03, 0x00, 0xC0};  // the first chunk must start at 0
  chunk.resize(3 + 192, 0x11);
  // The chunk at 0x00C0 = 192 gets no E5; the exchange waits 500 ms and returns empty.
  EXPECT_TRUE(port().exchange(firmwareFrame(chunk), 500).empty());
  EXPECT_TRUE(sim().waitForLog("FIRMWARE ERROR"));
}

TEST_F(DongleSession, SerialNumbersAndCarrier) {
  start({"--meter", "2"});
  // Command 13 takes two 8-character serial numbers as ASCII.
  ASSERT_EQ(port().exchange(plainCommand(0x13, hexBytes("3131313131313131 3232323232323232"))), FrameBytes{0xE5});
  FrameBytes version = replyData(port().exchange(plainCommand(0x11)));
  // The version reply is KDG1052 followed by both numbers: 23 bytes and no terminator.
  EXPECT_EQ(std::string(version.begin(), version.end()), "KDG1052" "11111111" "22222222");
  // Radio numbers of meter slot 1 show in the slot's option board text.
  FrameBytes numbers = {0x00};
  // Command 10 data: slot 0, then the two radio numbers as ASCII.
  for (char c : std::string("4444444455555555")) numbers.push_back(static_cast<uint8_t>(c));
  ASSERT_EQ(port().exchange(plainCommand(0x10, numbers)), FrameBytes{0xE5});
  FrameBytes slot = replyData(port().exchange(plainCommand(0x03, {0x00})));
  ASSERT_EQ(slot.size(), 109u);
  // The option board text starts at data position 76 and is read as a C string, so it ends at its
  // first zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.data() + 1 + 75)), "OBD1023" "44444444" "55555555");
  // The radio module's own numbers come back as a fabrication-number record.
  FrameBytes module = port().exchange(plainCommand(0x0F));
  // Command 0F's reply is a 41-byte frame whose records start at 19 with 0D 78 11.
  ASSERT_EQ(module.size(), 41u);
  EXPECT_EQ(hexString(FrameBytes(module.begin() + 19, module.begin() + 22)), "0D 78 11");
  // A command under the dongle key is understood whatever the encryption option says.
  EXPECT_EQ(port().exchange(encryptedCommand(0x14, {}, 0x20, kDefaultKey)), FrameBytes{0xE5});
  // Carrier on, set by command 14, shows only in the log.
  EXPECT_TRUE(sim().waitForLog("carrier ON"));
}

TEST_F(DongleSession, PollsTheProgramAsAMeter) {
  start({"--poll-meter", "1"});
  // Answer as the program does: 0xE5, the fixed telegram, 0xE5, 0xE5.
  const FrameBytes telegram = hexBytes(
      "68 41 41 68 08 00 72 D0 62 D0 94 D2 2E 07 03 01 52 00 00 0D 78 11 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
      " 20 20 46 6D 00 00 03 65 03 00 4C 13 08 01 00 00 4C 93 3A 17 01 00 00 89 40 FD 1A 00 01 FD 67 07 26 16");
  // The requests the simulator sends, in order, when it polls meter 1, written as hex text.
  const char* expected[] = {"10 40 FE 3E 16", "10 5B FE 59 16", "68 06 06 68 53 FE 51 01 7A 00 1D 16",
                            "68 05 05 68 08 00 72 06 6D ED 16"};
  for (const char* request : expected) {
    // receive waits up to 3000 ms; an empty frame fails the comparison, and the log is printed.
    const FrameBytes got = port().receive(3000);
    ASSERT_EQ(hexString(got), request) << sim().log();
    // rfind at position 0 is a prefix test: only the 10 5B request is answered with the telegram,
    // the others with E5.
    port().send(std::string(request).rfind("10 5B", 0) == 0 ? telegram : FrameBytes{0xE5});
  }
  EXPECT_TRUE(sim().waitForLog("round OK")) << sim().log();
}

TEST_F(DongleSession, MeterPollReportsAWrongAnswer) {
  start({"--poll-meter", "1"});
  ASSERT_EQ(hexString(port().receive(3000)), "10 40 FE 3E 16");
  port().send({0xE5});
  ASSERT_EQ(hexString(port().receive(3000)), "10 5B FE 59 16");
  // Instead of the telegram, a long frame from address 00 holding only 72 00, which the simulator
  // must flag.
  port().send(longFrame(0x00, 0x08, hexBytes("72 00")));
  EXPECT_TRUE(sim().waitForLog("UNEXPECTED answer"));
}

}  // namespace
