/*
 * Finds, opens and closes the radio stick through the FTDI driver, keeping its state in three
 * globals that other code reads: the status, the chosen serial number and the open handle.
 * open_Dongle tries only after find_Dongle has set DONGLE_FOUND. It moves the status to
 * DONGLE_OPEN, and close_Dongle puts it back to DONGLE_NONE. Each driver call is tried up to four
 * times before it counts as failed.
 */
#include "link/stick_connection.h"

#include <cstring>
#include <vector>

#include "app/settings.h"

int dongleStatus = DONGLE_NONE;
char dongleSerialString[FT_SERIAL_NUMBER_SIZE] = {0};
FT_HANDLE config_handle = nullptr;

namespace {

constexpr int kAttempts = 4;
constexpr DWORD kStickBaudRate = 1000000;

// Calls call up to kAttempts (4) times and stops at the first FT_OK; true when any attempt
// succeeded.
template <typename Call>
bool retried(Call call) {
  for (int attempt = 0; attempt < kAttempts; ++attempt)
    if (call() == FT_OK) return true;
  return false;
}

}  // namespace

bool find_Dongle() {
  DWORD count = 0;
  // An empty list or a failed query leaves the status as it was, so a stick found earlier still
  // counts as found.
  if (FT_CreateDeviceInfoList(&count) != FT_OK || count == 0) return dongleStatus == DONGLE_FOUND;
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
  if (FT_GetDeviceInfoList(nodes.data(), &count) != FT_OK) return dongleStatus == DONGLE_FOUND;

  const std::string prefix = settings::stick_serial_prefix();
  const FT_DEVICE_LIST_INFO_NODE* candidate = nullptr;
  // When several serial numbers match the prefix, the last one listed wins, since each match
  // overwrites candidate.
  for (DWORD i = 0; i < count; ++i)
    if (std::strncmp(nodes[i].SerialNumber, prefix.c_str(), prefix.size()) == 0) candidate = &nodes[i];
  if (candidate) {
    dongleStatus = DONGLE_FOUND;
    std::memcpy(dongleSerialString, candidate->SerialNumber, FT_SERIAL_NUMBER_SIZE);
    dongleSerialString[FT_SERIAL_NUMBER_SIZE - 1] = '\0';
  }
  return dongleStatus == DONGLE_FOUND;
}

bool open_Dongle() {
  if (dongleStatus != DONGLE_FOUND) return false;
  if (!retried([] { return FT_OpenEx(dongleSerialString, FT_OPEN_BY_SERIAL_NUMBER, &config_handle); })) return false;
  if (!retried([] { return FT_SetBaudRate(config_handle, kStickBaudRate); }) ||
      !retried([] { return FT_SetDataCharacteristics(config_handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN); })) {
    // Closing here also drops the status to DONGLE_NONE, so find_Dongle must run again before the
    // next open.
    close_Dongle();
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
