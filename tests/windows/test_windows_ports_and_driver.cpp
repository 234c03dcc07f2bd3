// COM port names on Windows, the port search's view of ports that are not there, and the
// wireless link without the chip maker's D2XX driver.
#include <gtest/gtest.h>

#include <string>

#include "platform/com_names.h"
#include "platform/real_path.h"
#include "platform/serial_port.h"
#include "platform/stick_connection.h"

TEST(WindowsComNames, EachPortNameMapsToItsDevicePath) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {{"COM1", "\\\\.\\COM1"}, {"COM10", "\\\\.\\COM10"}, {"COM100", "\\\\.\\COM100"},
                        {"com12", "\\\\.\\COM12"}, {"Com5", "\\\\.\\COM5"},  {"COM0", ""},
                        {"COM101", ""},          {"LPT1", ""},           {"COM", ""},
                        {"COM5x", ""}};
  for (const Case& c : cases) EXPECT_EQ(com_device_path(c.name, ""), c.path) << c.name;
}

// The port is named as Windows users know it, in the COM list and in messages.
TEST(WindowsComNames, ThePortIsShownByItsNameAndFriendlyName) {
  EXPECT_EQ(device_behind("\\\\.\\COM5"), "COM5");
  EXPECT_EQ(com_list_entry("COM  5", device_behind("\\\\.\\COM5"), "USB Serial Port (COM5)", false),
            "COM  5  USB Serial Port (COM5)");
}

TEST(WindowsComNames, PortOptionTakesNamesInAnyCaseAndRefusesOthers) {
  std::string error;
  EXPECT_EQ(com_port_for_device("LPT1", "", &error), 0);
  EXPECT_NE(error.find("is no serial port: it is not a COM port"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(com_port_for_device("\\\\.\\com99", "", &error), 0) << "no such port on this machine";
  EXPECT_NE(error.find("it does not exist"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(com_port_for_device("cOm98", "", &error), 0);
  EXPECT_NE(error.find("it does not exist"), std::string::npos) << error;
}

TEST(WindowsSerialPort, AMissingPortIsNotFoundAndAbsentFromTheSearch) {
  int fd = 123;
  std::string holder = "stale";
  EXPECT_EQ(serial_open_mbus("\\\\.\\COM99", &fd, &holder), SerialOpenResult::NotFound);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(serial_port_state("\\\\.\\COM99"), SerialPortState::Absent);
  EXPECT_EQ(serial_open_mbus("com99", &fd, &holder), SerialOpenResult::NotFound);
}

TEST(WindowsStick, WithoutTheD2xxDriverTheStickReportsTheMissingDriver) {
  // The test program's folder and System32 hold no ftd2xx.dll under Wine.
  EXPECT_FALSE(find_Dongle());
  EXPECT_EQ(stick_report.problem, StickProblem::DriverMissing);
  const StickProblemText text = stick_problem_text(StickProblem::DriverMissing, "", "PL");
  EXPECT_NE(text.headline.find("FTDI D2XX driver is not installed"), std::string::npos);
  EXPECT_NE(text.remedy.find("ftdichip.com"), std::string::npos);
}
