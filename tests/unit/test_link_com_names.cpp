/*
 * Checks how COM port names map to Linux serial devices and how the port list shows them. An item
 * is "COM" followed by a number right-aligned in three places. Without a link in the ports folder,
 * COM1–32, COM33–64 and COM65–96 stand for ttyS0–31, ttyUSB0–31 and ttyACM0–31, while a link named
 * after the port takes precedence. A device given on the command line gets a link from COM97
 * upward and keeps its number on later calls. Anything that is no serial device is refused before
 * a link or the folder is made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include "platform/com_names.h"
#include "pty_pair.h"
#include "platform/com_names.h"

TEST(ComNames, ItemTextIsAlwaysSixCharacters) {
  const struct {
    int n;
    const char* item;
    const char* name;
  } cases[] = {{1, "COM  1", "COM1"}, {9, "COM  9", "COM9"}, {10, "COM 10", "COM10"},
               {12, "COM 12", "COM12"}, {99, "COM 99", "COM99"}, {100, "COM100", "COM100"}};
  for (const auto& c : cases) {
    EXPECT_EQ(com_item_text(c.n), c.item);
    EXPECT_EQ(com_port_name(c.item), c.name);
  }
}

TEST(ComNames, DefaultDevicesWithoutALinkInThePortsFolder) {
  const std::string no_links = "/nonexistent-ports-folder";
  const struct {
    const char* name;
    const char* path;
  } cases[] = {{"COM1", "/dev/ttyS0"},     {"COM32", "/dev/ttyS31"},   {"COM33", "/dev/ttyUSB0"},
               {"COM64", "/dev/ttyUSB31"}, {"COM65", "/dev/ttyACM0"},  {"COM96", "/dev/ttyACM31"},
               {"COM97", ""},              {"COM100", ""},             {"COM0", ""},
               {"COM101", ""},             {"COM", ""},                {"COMx", ""},
               {"COM3x", ""},              {"COM-3", ""},              {"LPT1", ""}};
  for (const auto& c : cases) EXPECT_EQ(com_device_path(c.name, no_links), c.path) << c.name;
}

TEST(ComNames, ALinkInThePortsFolderNamesThePort) {
  char pattern[] = "/tmp/kelvaro-ports-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(symlink("/dev/null", (dir + "/COM3").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (dir + "/COM100").c_str()), 0);
  // A dangling link still names the port: it then stands for a missing device.
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/COM2").c_str()), 0);

  // With a link present, the path is the link itself, not its target.
  EXPECT_EQ(com_device_path("COM3", dir), dir + "/COM3");
  EXPECT_EQ(com_device_path("COM100", dir), dir + "/COM100");
  EXPECT_EQ(com_device_path("COM2", dir), dir + "/COM2");
  // A port without a link falls back to its default, here COM4 to ttyS3.
  EXPECT_EQ(com_device_path("COM4", dir), "/dev/ttyS3");

  for (const char* name : {"/COM3", "/COM100", "/COM2"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

TEST(ComNames, ListEntriesShowTheDeviceAndFitTheMainTab) {
  const std::string by_id = "FTDI FT232R USB UART (usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0)";
  const struct {
    const char* item;
    const char* device;
    std::string description;
    bool busy;
    std::string entry;
  } cases[] = {
      {"COM  7", "/dev/pts/3", "pseudo-terminal", false, "COM  7  /dev/pts/3  pseudo-terminal"},
      {"COM  1", "/dev/ttyS0", "", false, "COM  1  /dev/ttyS0"},
      {"COM 33", "/dev/ttyUSB0", "", true, "COM 33  /dev/ttyUSB0  [in use]"},
      {"COM 33", "/dev/ttyUSB0", "FTDI FT232R (usb-FTDI_FT232R_A1-if00-port0)", false,
       "COM 33  /dev/ttyUSB0  FTDI FT232R (usb-FTDI_FT232R_A1-if00-port0)"},
      {"COM 33", "/dev/ttyUSB0", by_id, false, "COM 33  /dev/ttyUSB0  FTDI FT232R USB UART (usb-FTDI_FT232R_USB_UART_..."},
      {"COM 33", "/dev/ttyUSB0", by_id, true, "COM 33  /dev/ttyUSB0  FTDI FT232R USB UART (usb-FTDI_FT232R...  [in use]"},
  };
  for (const auto& c : cases) {
    const std::string entry = com_list_entry(c.item, c.device, c.description, c.busy);
    EXPECT_EQ(entry, c.entry);
    EXPECT_LE(entry.size(), kMaxComEntryChars);
    // The first six characters give back the item, which is the form that gets stored.
    EXPECT_EQ(com_item_of_entry(entry), c.item) << "the item, as the configuration file keeps it";
  }
}

TEST(ComNames, APortGivenOnTheCommandLineGetsALinkOnlyNumberOnce) {
  char pattern[] = "/tmp/kelvaro-ports-XXXXXX";
  // The folder from mkdtemp is the base; "new/ports" inside it does not exist until the first link
  // is made.
  const std::string ports = std::string(mkdtemp(pattern)) + "/new/ports";  // made when missing
  const PtyPair first, second, third;
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  std::string error;
  EXPECT_EQ(com_port_for_device(first.slavePath(), ports, &error), 97) << error;
  EXPECT_EQ(com_device_path("COM97", ports), ports + "/COM97");
  EXPECT_EQ(com_port_for_device(first.slavePath(), ports, &error), 97) << "the same device keeps its number";
  EXPECT_EQ(com_port_for_device(second.slavePath(), ports, &error), 98);
  // With 97 and 98 taken by the two ptys, these links to other devices fill 99 and 100, leaving no
  // free number.
  ASSERT_EQ(symlink("/dev/full", (ports + "/COM99").c_str()), 0);
  ASSERT_EQ(symlink("/dev/random", (ports + "/COM100").c_str()), 0);
  EXPECT_EQ(com_port_for_device(third.slavePath(), ports, &error), 0);
  EXPECT_NE(error.find("all name other devices"), std::string::npos) << error;
}

// What cannot be a serial line is refused with the reason, before a link or even the ports
// folder is made for it.
TEST(ComNames, APortGivenOnTheCommandLineThatIsNoSerialDeviceGetsNoLink) {
  char pattern[] = "/tmp/kelvaro-ports-XXXXXX";
  const std::string scratch = mkdtemp(pattern);
  const std::string ports = scratch + "/ports";
  const std::string file = scratch + "/notes.txt";
  std::ofstream(file) << "not a port";
  const struct {
    std::string device;
    const char* reason;
  } cases[] = {
      {"/dev/null", "it is not a terminal device"},
      {"/dev/zero", "it is not a terminal device"},
      {scratch, "it is a folder"},
      {file, "it is a file"},
      {scratch + "/ttyUSB7", "it does not exist"},
      {"/dev/ptmx", "one of this computer's own terminals"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::string error;
    EXPECT_EQ(com_port_for_device(c.device, ports, &error), 0);
    EXPECT_EQ(error.rfind("'" + c.device + "' is no serial device: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find("/dev/serial/by-id/"), std::string::npos) << "says what to give instead: " << error;
    struct stat st {};
    // lstat fails on a path that does not exist, which shows the ports folder was never created,
    // even after earlier cases.
    EXPECT_NE(lstat(ports.c_str(), &st), 0) << "nothing made in the ports folder";
  }
}
