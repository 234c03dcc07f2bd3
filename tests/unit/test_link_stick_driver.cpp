// The stick driver interface and the stick connection over the virtual-stick back end,
// with the test serving the stick's socket.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "fake_stick.h"
#include "hex_bytes.h"
#include "platform/ftd2xx.h"
#include "platform/stick_connection.h"

namespace {

// Each test starts with one fake stick, serial PL4711, served by the test itself. The member is
// built before SetUp runs, so SetUp can point the driver at it.
class StickDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The prefix PL lets PL4711 pass find_Dongle's serial check. Tests that need another prefix
    // overwrite it.
    setenv("KELVARO_STICK_PREFIX", "PL", 1);
    use(stick);
  }
  void TearDown() override {
    // Closing first clears the driver's global state (dongleStatus, config_handle), which a test
    // may leave found or open. Unsetting both variables keeps one test's stick from being seen by
    // the next.
    close_Dongle();
    unsetenv("KELVARO_STICK");
    unsetenv("KELVARO_STICK_PREFIX");
  }
  // The driver is told which stick to use through this variable. A test can change it between
  // calls, as the device-list and prefix tests do.
  static void use(const FakeStick& fake) { setenv("KELVARO_STICK", fake.location().c_str(), 1); }

  // Polls the driver until `count` bytes are queued (the socket hands bytes over at once,
  // the fake stick's thread answers a moment later).
  static DWORD wait_queued(FT_HANDLE handle, DWORD count) {
    DWORD queued = 0, tx = 0, events = 0;
    // At most 500 tries 2 ms apart, about one second. The last count seen is returned, so a failed
    // assertion shows how many bytes did arrive.
    for (int i = 0; i < 500; ++i) {
      if (FT_GetStatus(handle, &queued, &tx, &events) == FT_OK && queued >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return queued;
  }

  FakeStick stick{"PL4711"};
};

}  // namespace

TEST_F(StickDriverTest, DeviceListNamesTheVirtualStick) {
  DWORD count = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  ASSERT_EQ(count, 1u);
  FT_DEVICE_LIST_INFO_NODE node{};
  ASSERT_EQ(FT_GetDeviceInfoList(&node, &count), FT_OK);
  EXPECT_STREQ(node.SerialNumber, "PL4711");

  // An unserved socket path still lets the list call succeed, with zero devices.
  setenv("KELVARO_STICK", "sim:/nonexistent/stick.sock", 1);
  ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
  EXPECT_EQ(count, 0u) << "no stick served";
}

TEST_F(StickDriverTest, OpenWriteReadClose) {
  FT_HANDLE handle = nullptr;
  EXPECT_NE(FT_OpenEx("PL9999", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK) << "another serial number";
  ASSERT_EQ(FT_OpenEx("PL4711", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
  EXPECT_EQ(FT_SetBaudRate(handle, 1000000), FT_OK);
  EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN), FT_OK);

  const auto version_query = bytes_from_hex("68 09 09 68 53 FB 7A 00 00 00 00 0F 83 5A 16");
  DWORD written = 0;
  EXPECT_EQ(FT_Write(handle, version_query.data(), static_cast<DWORD>(version_query.size()), &written), FT_OK);
  EXPECT_EQ(written, version_query.size());
  EXPECT_TRUE(stick.waitForReceived(version_query));

  // Each byte holds its index modulo 256 (byte 256 is 0, byte 299 is 43), so a lost or reordered
  // byte breaks the final comparison. The 300 bytes need two reads.
  std::vector<uint8_t> reply(300);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i);
  stick.send(reply);
  ASSERT_EQ(wait_queued(handle, 300), 300u);
  std::vector<uint8_t> got(300);
  DWORD returned = 0;
  EXPECT_EQ(FT_Read(handle, got.data(), 256, &returned), FT_OK);
  EXPECT_EQ(returned, 256u);
  // The first read took 256 of the 300 queued bytes, leaving 44 for the second.
  EXPECT_EQ(wait_queued(handle, 44), 44u);
  EXPECT_EQ(FT_Read(handle, got.data() + 256, 44, &returned), FT_OK);
  EXPECT_EQ(got, reply);

  EXPECT_EQ(FT_Close(handle), FT_OK);
  EXPECT_TRUE(stick.waitForClosed());
  // The handle still holds its old value after FT_Close, and using it must now fail.
  EXPECT_NE(FT_Write(handle, version_query.data(), 1, &written), FT_OK) << "a closed handle is refused";
}

TEST_F(StickDriverTest, APulledStickMakesTheStatusCallFail) {
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_OpenEx("PL4711", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
  ASSERT_TRUE(stick.clientConnected());
  stick.hangUp();
  DWORD queued = 0, tx = 0, events = 0;
  FT_STATUS status = FT_OK;
  // Up to 200 polls 2 ms apart; the loop stops at the first status other than FT_OK.
  for (int i = 0; i < 200 && status == FT_OK; ++i) {
    status = FT_GetStatus(handle, &queued, &tx, &events);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(status, FT_OK);
  EXPECT_EQ(queued, 0u);
  FT_Close(handle);
}

TEST_F(StickDriverTest, FindOpenAndCloseTheStick) {
  ASSERT_TRUE(find_Dongle());
  EXPECT_EQ(dongleStatus, DONGLE_FOUND);
  EXPECT_STREQ(dongleSerialString, "PL4711");
  ASSERT_TRUE(open_Dongle());
  EXPECT_EQ(dongleStatus, DONGLE_OPEN);
  EXPECT_NE(config_handle, nullptr);
  EXPECT_TRUE(stick.clientConnected());

  // close_Dongle returns the state to DONGLE_NONE, so open_Dongle, which needs DONGLE_FOUND, is
  // refused until find_Dongle runs again.
  close_Dongle();
  EXPECT_EQ(dongleStatus, DONGLE_NONE);
  EXPECT_EQ(config_handle, nullptr);
  EXPECT_TRUE(stick.waitForClosed());
  close_Dongle();  // closing twice is harmless
  EXPECT_FALSE(open_Dongle()) << "open needs a found stick";
}

TEST_F(StickDriverTest, OnlyDevicesWithTheStickPrefixCount) {
  FakeStick other_device("FT12AB");
  use(other_device);
  EXPECT_FALSE(find_Dongle());
  EXPECT_EQ(dongleStatus, DONGLE_NONE);

  setenv("KELVARO_STICK_PREFIX", "pl", 1);
  use(stick);
  EXPECT_FALSE(find_Dongle()) << "the prefix is compared case-sensitively";
}

TEST_F(StickDriverTest, AStickThatListsButDoesNotOpen) {
  stick.greetOnly(1);  // the device list's connection only
  ASSERT_TRUE(find_Dongle());
  // open_Dongle's own connection gets no greeting, so it fails while find_Dongle's result stands.
  EXPECT_FALSE(open_Dongle());
  EXPECT_EQ(dongleStatus, DONGLE_FOUND) << "stays found until the switch back to WIRED closes it";
  EXPECT_EQ(config_handle, nullptr);
}
