/*
 * Turns a StickProblem into a headline and a remedy for the user, naming the stick by its serial
 * number when one is known.
 */
#include "platform/stick_problem.h"

StickProblemText stick_problem_text(StickProblem problem, const std::string& serial, const std::string& prefix) {
  // An empty serial gives "The USB stick" alone; a serial X gives "The USB stick X".
  const std::string stick = serial.empty() ? "The USB stick" : "The USB stick " + serial;
  switch (problem) {
    // None gives empty texts, since there is nothing to report.
    case StickProblem::None: return {};
    case StickProblem::NotFound:
      return {"Config USB stick not found!", "Plug in the Config USB stick and choose WIRELESS again."};
    case StickProblem::NoPrefix:
      // The raw serial is used here, and `prefix` is quoted so the user sees what a stick's serial
      // number starts with.
      return {"A USB device " + serial + " was found, but it is not a Config USB stick.",
              "Config USB sticks have serial numbers that start with \"" + prefix +
                  "\". Plug in the Config USB stick and choose WIRELESS again."};
    case StickProblem::PermissionDenied:
      return {stick + " is present, but you may not open it (permission denied).",
              "Install the udev rule 60-kelvaro-ftdi.rules (the package puts it in /lib/udev/rules.d), "
              "unplug and replug the stick, and log in again."};
    case StickProblem::Busy:
      return {stick + " is in use by another program.",
              "Close the other program that uses the stick (or unload the kernel driver that holds it) "
              "and choose WIRELESS again."};
    case StickProblem::Removed:
      return {"USB stick removed", "Plug the Config USB stick in again and choose WIRELESS to reconnect."};
    case StickProblem::DriverMissing:
      return {"The FTDI D2XX driver is not installed, so the Config USB stick cannot be used.",
              "Install the D2XX driver from FTDI (ftdichip.com, Drivers, D2XX) or from the CD of the "
              "Config USB stick, then choose WIRELESS again."};
    case StickProblem::Failed:
      return {stick + " did not answer.", "Try unplugging and replugging the config USB stick and choose WIRELESS again."};
  }
  // Reached only for a value outside the enumerators, such as one cast from an int; it gives empty
  // texts, the same as None.
  return {};
}
