// What the user is told when the USB radio stick cannot be used, and how libftdi1's and
// libusb's results are read.
#include <gtest/gtest.h>
#include <libusb.h>

#include "platform/linux/ftdi_stick.h"
#include "platform/stick_problem.h"

// stick_problem_of_open reads libftdi's open result together with libusb_open's. Where libftdi
// gives the same code, as in the three -4 cases, the libusb result alone tells permission, busy
// and removed apart.
TEST(StickProblems, LibftdiResultsAreReadAsTheirCause) {
  const struct {
    int ftdi_result;
    int libusb_open_result;
    StickProblem problem;
  } cases[] = {
      {-4, LIBUSB_ERROR_ACCESS, StickProblem::PermissionDenied},  // libusb_open refused
      {-8, 0, StickProblem::PermissionDenied},                    // "inappropriate permissions"
      {-5, 0, StickProblem::Busy},                                // interface claimed elsewhere
      {-4, LIBUSB_ERROR_BUSY, StickProblem::Busy},
      {-4, LIBUSB_ERROR_NO_DEVICE, StickProblem::Removed},
      {-7, 0, StickProblem::Failed},  // baud rate not set
      {0, LIBUSB_ERROR_IO, StickProblem::Failed},
  };
  // The streamed pair of results names the case that failed.
  for (const auto& c : cases)
    EXPECT_EQ(stick_problem_of_open(c.ftdi_result, c.libusb_open_result), c.problem)
        << c.ftdi_result << " " << c.libusb_open_result;
}

// stick_problem_text fills in the serial number and the required prefix. An empty headline checks
// the remedy alone, which lets PermissionDenied be checked for a second remedy phrase.
TEST(StickProblems, EachMessageNamesTheCauseAndTheRemedy) {
  const struct {
    StickProblem problem;
    const char* headline;
    const char* remedy_part;
  } cases[] = {
      {StickProblem::PermissionDenied, "The USB stick PL0042 is present, but you may not open it (permission denied).",
       "udev rule 60-kelvaro-ftdi.rules"},
      {StickProblem::PermissionDenied, "", "log in again"},
      {StickProblem::Busy, "The USB stick PL0042 is in use by another program.", "Close the other program"},
      {StickProblem::NoPrefix, "A USB device PL0042 was found, but it is not a Config USB stick.", "start with \"XY\""},
      {StickProblem::Removed, "USB stick removed", "Plug the Config USB stick in again"},
      {StickProblem::Failed, "The USB stick PL0042 did not answer.", "unplugging and replugging"},
  };
  for (const auto& c : cases) {
    const StickProblemText text = stick_problem_text(c.problem, "PL0042", "XY");
    if (*c.headline) {
      EXPECT_EQ(text.headline, c.headline);
    }
    EXPECT_NE(text.remedy.find(c.remedy_part), std::string::npos) << text.remedy;
    // No problem text for a present stick may say it was not found, whatever the problem.
    EXPECT_EQ(text.headline.find("not found"), std::string::npos) << "the stick is there";
  }
}
