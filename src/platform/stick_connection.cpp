/*
 * Finds the radio stick through the D2XX calls, opens it and records the outcome in stick_report.
 * find_Dongle must run before open_Dongle, which opens the serial number stored in
 * dongleSerialString. config_handle and dongleStatus are shared with the rest of the program, and
 * close_Dongle resets both.
 */
#include "platform/stick_connection.h"

#include <cstring>
#include <vector>

#include "platform/settings.h"

int dongleStatus = DONGLE_NONE;
char dongleSerialString[FT_SERIAL_NUMBER_SIZE] = {0};
FT_HANDLE config_handle = nullptr;
StickReport stick_report;

namespace {

constexpr int kAttempts = 4;
constexpr DWORD kStickBaudRate = 1000000;

template <typename Call>
bool retried(Call call) {
  // Each D2XX call is repeated up to kAttempts times and stops at the first FT_OK.
  for (int attempt = 0; attempt < kAttempts; ++attempt)
    if (call() == FT_OK) return true;
  return false;
}

StickProblem problem_met() {
  // A failure that left no specific cause behind is reported as Failed.
  return last_stick_problem() == StickProblem::None ? StickProblem::Failed : last_stick_problem();
}

// Why no listed device is a stick: a device whose serial number could not be read may be
// the stick; else the devices listed are something else.
void report_no_stick(const std::vector<FT_DEVICE_LIST_INFO_NODE>& nodes) {
  // Each readable node overwrites the report, so the last one listed names the device; an
  // unreadable one stops the loop with its problem and keeps any serial already recorded.
  for (const FT_DEVICE_LIST_INFO_NODE& node : nodes) {
    if (node.SerialNumber[0] == '\0') {
      stick_report.problem = problem_met();
      return;
    }
    stick_report = {StickProblem::NoPrefix, node.SerialNumber, 0};
  }
}

}  // namespace

bool find_Dongle() {
  DWORD count = 0;
  // NotFound is the starting value, and it stands when no device is listed.
  stick_report = {StickProblem::NotFound, {}, 0};
  if (FT_CreateDeviceInfoList(&count) != FT_OK) {
    if (last_stick_problem() != StickProblem::None) stick_report.problem = last_stick_problem();
    // When listing fails, the earlier status decides the result: true only if a stick was already
    // found and not yet opened.
    return dongleStatus == DONGLE_FOUND;
  }
  if (count == 0) return dongleStatus == DONGLE_FOUND;
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
  if (FT_GetDeviceInfoList(nodes.data(), &count) != FT_OK) return dongleStatus == DONGLE_FOUND;
  // The second call may list fewer devices than the first if one was pulled out in between.
  nodes.resize(count);

  const std::string prefix = settings::stick_serial_prefix();
  const FT_DEVICE_LIST_INFO_NODE* candidate = nullptr;
  int sticks = 0;
  for (const FT_DEVICE_LIST_INFO_NODE& node : nodes) {
    // The comparison covers only the prefix's length, so an empty prefix matches every readable
    // serial number.
    if (node.SerialNumber[0] == '\0' || std::strncmp(node.SerialNumber, prefix.c_str(), prefix.size()) != 0) continue;
    candidate = &node;
    ++sticks;
  }
  if (!candidate) report_no_stick(nodes);
  if (candidate) {
    stick_report = {StickProblem::None, candidate->SerialNumber, sticks};
    dongleStatus = DONGLE_FOUND;
    // The copy is cut to the buffer and zero-terminated, whatever the length of the node's serial.
    std::memcpy(dongleSerialString, candidate->SerialNumber, FT_SERIAL_NUMBER_SIZE);
    dongleSerialString[FT_SERIAL_NUMBER_SIZE - 1] = '\0';
  }
  return dongleStatus == DONGLE_FOUND;
}

bool open_Dongle() {
  if (dongleStatus != DONGLE_FOUND) return false;
  stick_report.serial = dongleSerialString;
  if (!retried([] { return FT_OpenEx(dongleSerialString, FT_OPEN_BY_SERIAL_NUMBER, &config_handle); })) {
    // dongleStatus stays FOUND here, so a later open_Dongle can try again.
    stick_report.problem = problem_met();
    return false;
  }
  if (!retried([] { return FT_SetBaudRate(config_handle, kStickBaudRate); }) ||
      !retried([] { return FT_SetDataCharacteristics(config_handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN); })) {
    // A stick that opened but could not be set up is closed again, which also sets dongleStatus
    // back to NONE.
    close_Dongle();
    stick_report.problem = StickProblem::Failed;
    return false;
  }
  dongleStatus = DONGLE_OPEN;
  return true;
}

void close_Dongle() {
  if (config_handle) FT_Close(config_handle);
  config_handle = nullptr;
  dongleStatus = DONGLE_NONE;
}
