// The virtual USB radio stick on its socket: greeting, version, scan and select, relay to
// the selected board, the stick key, the listening log and the error replies.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim_test_support.h"

namespace {

// Stick commands use the dongle command frame unchanged; only the codes differ.
FrameBytes stickCommand(uint8_t code, const FrameBytes& data = {}) { return plainCommand(code, data); }

// Returns the reply code at frame position 20. Frames of 21 bytes or fewer, such as a lone E5 or
// an empty timeout, give 0.
uint8_t code(const FrameBytes& f) { return f.size() > 21 ? f[20] : 0; }

class StickTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> args = {}) {
    // Each start replaces the simulator and client of an earlier start, so one test can run
    // several configurations.
    sim_ = std::make_unique<SimProcess>(std::move(args));
    ASSERT_TRUE(sim_->ready()) << sim_->log();
    stick_ = std::make_unique<SimClient>(SimClient::connectStick(sim_->stickSocket()));
    ASSERT_TRUE(stick_->connected());
  }
  SimClient& stick() { return *stick_; }

  // Scans and returns the boards' 8-byte addresses in the order they answered.
  std::vector<FrameBytes> scan(size_t expected) {
    std::vector<FrameBytes> boards;
    // One 0x80 command draws one 0x90 reply per board. Reading stops at the first other reply or
    // timeout, so a shorter result means a board did not answer.
    stick().send(stickCommand(0x80));
    for (size_t i = 0; i < expected; ++i) {
      FrameBytes reply = stick().receive();
      if (code(reply) != 0x90) break;
      // The data of a 0x90 reply is the board's 8-byte address.
      boards.push_back(replyData(reply));
    }
    return boards;
  }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<SimClient> stick_;
};

TEST_F(StickTest, GreetingCarriesTheSerialNumberWithThePrefix) {
  start();
  EXPECT_EQ(stick().greeting(), "KELVARO-STICK PLSIM00001");
  EXPECT_NE(sim_->readyLine().find("serial=PLSIM00001"), std::string::npos);

  // The prefix follows the installation's setting, or the option.
  setenv("KELVARO_STICK_PREFIX", "QX", 1);
  // The variable is set only while from_environment starts, and is unset before from_option
  // starts, so that process shows the option's prefix.
  SimProcess from_environment;
  unsetenv("KELVARO_STICK_PREFIX");
  ASSERT_TRUE(from_environment.ready());
  EXPECT_EQ(SimClient::connectStick(from_environment.stickSocket()).greeting(), "KELVARO-STICK QXSIM00001");
  SimProcess from_option({"--stick-prefix", "AB"});
  EXPECT_EQ(SimClient::connectStick(from_option.stickSocket()).greeting(), "KELVARO-STICK ABSIM00001");
}

TEST_F(StickTest, OnlyOneProgramHoldsTheStick) {
  start();
  SimClient second = SimClient::connectStick(sim_->stickSocket());
  // The refused client gets no greeting, so greeting() is empty.
  EXPECT_TRUE(second.greeting().empty());
  EXPECT_TRUE(sim_->waitForLog("second client was refused"));
}

// The port named on the READY line as stick-tcp=127.0.0.1:PORT, or 0.
int loopbackPort(const SimProcess& sim) {
  const std::string key = "stick-tcp=127.0.0.1:";
  const size_t at = sim.readyLine().find(key);
  // atoi reads the digits after the key and stops at the first other character; a missing key or
  // no digits gives 0.
  return at == std::string::npos ? 0 : std::atoi(sim.readyLine().c_str() + at + key.size());
}

TEST(StickOnLoopbackPort, ServesTheSameStickAsTheSocket) {
  // --stick-tcp 0 leaves the choice of port to the simulator, which names it on the READY line.
  SimProcess sim({"--stick-tcp", "0", "--boards", "2"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const int port = loopbackPort(sim);
  ASSERT_GT(port, 0) << sim.readyLine();
  EXPECT_NE(sim.readyLine().find("stick=" + sim.stickSocket()), std::string::npos) << sim.readyLine();

  SimClient stick = SimClient::connectStickPort(port);
  EXPECT_EQ(stick.greeting(), "KELVARO-STICK PLSIM00001");
  stick.send(stickCommand(0x80));
  // With --boards 2, the scan draws two 0x90 replies.
  EXPECT_EQ(code(stick.receive()), 0x90) << sim.log();
  EXPECT_EQ(code(stick.receive()), 0x90) << sim.log();

  // One stick behind both: while the port's client holds it, the socket's is refused.
  EXPECT_TRUE(SimClient::connectStick(sim.stickSocket()).greeting().empty());
  EXPECT_TRUE(sim.waitForLog("second client was refused"));
}

TEST(StickOnLoopbackPort, ServedAloneAndRefusedWhenThePortIsTaken) {
  // With wiredOnly there is no socket, so the READY line has no stick=/ path but still carries the
  // serial number.
  SimProcess sim(SimProcess::wiredOnly(), {"--stick-tcp", "0"});
  ASSERT_TRUE(sim.ready()) << sim.log();
  const int port = loopbackPort(sim);
  ASSERT_GT(port, 0) << sim.readyLine();
  EXPECT_EQ(sim.readyLine().find("stick=/"), std::string::npos) << sim.readyLine();
  EXPECT_NE(sim.readyLine().find("serial=PLSIM00001"), std::string::npos) << sim.readyLine();
  EXPECT_EQ(SimClient::connectStickPort(port).greeting(), "KELVARO-STICK PLSIM00001");

  // A second simulator asking for the port the first holds must fail to start and name the port in
  // its log.
  SimProcess second(SimProcess::wiredOnly(), {"--stick-tcp", std::to_string(port)});
  EXPECT_FALSE(second.ready());
  EXPECT_NE(second.log().find("cannot serve the stick on 127.0.0.1 port " + std::to_string(port)), std::string::npos)
      << second.log();
}

TEST_F(StickTest, VersionReplyIsTextWithATerminatingZero) {
  start({"--stick-version", "1.2"});
  // A hand-built command 0x83, the version request.
  const FrameBytes reply = stick().exchangeHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 83 5A 16");
  EXPECT_EQ(code(reply), 0x93);
  // The data 31 2E 32 00 are the text 1.2 and a zero byte.
  EXPECT_EQ(hexString(replyData(reply)), "31 2E 32 00");
}

TEST_F(StickTest, ScanSelectAndRelayToTheSelectedBoard) {
  start({"--boards", "3"});
  const std::vector<FrameBytes> boards = scan(3);
  ASSERT_EQ(boards.size(), 3u) << sim_->log();
  // The boards' addresses differ only in the third byte, 01 to 03.
  EXPECT_EQ(hexString(boards[0]), "D2 2E 01 00 00 21 01 0E");
  EXPECT_EQ(hexString(boards[2]), "D2 2E 03 00 00 21 01 0E");

  // Nothing selected yet: the stick reports that no board answers.
  EXPECT_EQ(code(stick().exchange(stickCommand(0x01))), 0xA0);

  // Command 81 with an address selects that board; later commands are relayed to it.
  EXPECT_EQ(stick().exchange(stickCommand(0x81, boards[1])), FrameBytes{0xE5});
  const FrameBytes settings = replyData(stick().exchange(stickCommand(0x01)));
  ASSERT_EQ(settings.size(), 33u);
  // Settings offsets 9..16 carry the selected board's address.
  EXPECT_EQ(FrameBytes(settings.begin() + 9, settings.begin() + 17), boards[1]);

  // Statistics (a short frame) are relayed too.
  EXPECT_EQ(code(stick().exchangeHex("10 5B FB 56 16")), 0x09);

  // Deselect (all-zero address), and a board that is not in range.
  EXPECT_EQ(stick().exchangeHex("68 11 11 68 53 FB 7A 00 00 00 00 0F 81 00 00 00 00 00 00 00 00 58 16"), FrameBytes{0xE5});
  // After the deselect, commands get A0 again, as before any select.
  EXPECT_EQ(code(stick().exchange(stickCommand(0x01))), 0xA0);
  // An address that no board has is refused with A0.
  EXPECT_EQ(code(stick().exchangeHex("68 11 11 68 53 FB 7A 00 00 00 00 0F 81 34 12 78 56 34 12 01 07 BA 16")), 0xA0);
}

TEST_F(StickTest, EncryptedBoardNeedsTheStickKey) {
  start({"--boards", "1"});
  const std::vector<FrameBytes> boards = scan(1);
  ASSERT_EQ(boards.size(), 1u);
  ASSERT_EQ(stick().exchange(stickCommand(0x81, boards[0])), FrameBytes{0xE5});
  // Switch the board's encryption on (over the radio, plain).
  FrameBytes record = {0x07};
  // Options 07 turn encryption on. The record continues with eight fixed bytes, the board's own
  // address and the default key: 33 bytes.
  record.insert(record.end(), {0x01, 0x00, 0x00, 0x21, 0xD2, 0x2E, 0x01, 0x0E});
  record.insert(record.end(), boards[0].begin(), boards[0].end());
  const FrameBytes key = hexBytes(kDefaultKey);
  record.insert(record.end(), key.begin(), key.end());
  ASSERT_EQ(stick().exchange(stickCommand(0x02, record)), FrameBytes{0xE5});

  // The reply is A1 while the stick holds no key or a wrong one.
  EXPECT_EQ(code(stick().exchange(stickCommand(0x01))), 0xA1);  // the stick has no key
  // Command 82 stores the stick key; even a wrong key is acknowledged.
  ASSERT_EQ(stick().exchange(stickCommand(0x82, hexBytes(kMeterKey))), FrameBytes{0xE5});
  EXPECT_EQ(code(stick().exchange(stickCommand(0x01))), 0xA1);  // a wrong key
  ASSERT_EQ(stick().exchange(stickCommand(0x82, key)), FrameBytes{0xE5});
  const FrameBytes reply = stick().exchange(stickCommand(0x01));
  ASSERT_EQ(code(reply), 0x0A);  // relayed replies arrive plain: the stick secures the hop
  EXPECT_EQ(reply[18], 0x00);
  EXPECT_EQ(replyData(reply)[0], 0x07);
}

TEST_F(StickTest, ListeningLogDeliversTelegramsUntilStopped) {
  start({"--log-interval", "100"});
  // 0x84 starts the listening log, which sends a telegram about every 100 ms.
  ASSERT_EQ(stick().exchangeHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 84 5B 16"), FrameBytes{0xE5});
  for (int i = 0; i < 3; ++i) {
    const FrameBytes t = stick().receive();
    ASSERT_GT(t.size(), 24u);
    // Every logged telegram has 0F at 19 and 16 at 20.
    EXPECT_EQ(t[19], 0x0F);
    EXPECT_EQ(t[20], 0x16);
  }
  stick().sendHex("68 09 09 68 53 FB 7A 00 00 00 00 0F 85 5C 16");
  // drain gathers every byte arriving within 300 ms.
  const FrameBytes rest = stick().drain(300);  // telegrams already on the way, then the acknowledgement
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), 0xE5);
  // After the stop, nothing more arrives within 400 ms.
  EXPECT_TRUE(stick().receive(400).empty());
}

TEST_F(StickTest, RadioFaultsBecomeErrorReplies) {
  struct Case {
    const char* option;
    uint8_t error;
  };
  // Each case starts a fresh simulator with one fault option: dropped frames give A3, corrupted
  // bytes A6.
  for (const Case& c : {Case{"--drop-frames", 0xA3}, Case{"--corrupt-bytes", 0xA6}}) {
    start({"--boards", "1", c.option, "1"});
    const std::vector<FrameBytes> boards = scan(1);
    ASSERT_EQ(boards.size(), 1u);
    ASSERT_EQ(stick().exchange(stickCommand(0x81, boards[0])), FrameBytes{0xE5});
    EXPECT_EQ(code(stick().exchange(stickCommand(0x01))), c.error) << c.option;
  }
}

}  // namespace
