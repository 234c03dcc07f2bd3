/*
 * Implements the FT_ calls over a stick back end chosen again at each call from the stick location
 * setting. FT_CreateDeviceInfoList fills a shared serial-number list that FT_GetDeviceInfoList
 * copies out, so it must run first. FT_OpenEx hands out the StickDevice pointer as the handle and
 * adds it to a shared set. Every other call checks the handle against that set, and FT_Close
 * removes and deletes it.
 */
#include "platform/ftd2xx.h"

#include <cstring>
#include <set>

#include "platform/settings.h"
#include "platform/linux/stick_backend.h"

namespace {

constexpr char kVirtualStickScheme[] = "sim:";

// The setting is read on each listing and each open, so a change takes effect at the next call.
// For example, "sim:abc" gives the virtual back end the text "abc".
std::unique_ptr<StickBackend> chosen_backend() {
  std::string location = settings::stick_location();
  if (location.compare(0, std::strlen(kVirtualStickScheme), kVirtualStickScheme) == 0)
    return make_virtual_stick_backend(location.substr(std::strlen(kVirtualStickScheme)));
  return make_ftdi_backend();
}

std::vector<std::string>& device_list() {
  static std::vector<std::string> serial_numbers;
  return serial_numbers;
}

StickProblem& last_problem() {
  static StickProblem problem = StickProblem::None;
  return problem;
}

std::set<StickDevice*>& open_devices() {
  static std::set<StickDevice*> devices;
  return devices;
}

// A handle that is not in the set (never opened, already closed, or null) gives nullptr, so the
// calls answer FT_INVALID_HANDLE instead of using it.
StickDevice* device_of(FT_HANDLE handle) {
  auto* device = static_cast<StickDevice*>(handle);
  return open_devices().count(device) ? device : nullptr;
}

}  // namespace

StickProblem last_stick_problem() { return last_problem(); }

FT_STATUS FT_CreateDeviceInfoList(LPDWORD number_of_devices) {
  // Reset before the listing, so a problem left from an earlier call is not reported for this one.
  last_problem() = StickProblem::None;
  device_list() = chosen_backend()->serialNumbers(&last_problem());
  *number_of_devices = static_cast<DWORD>(device_list().size());
  return FT_OK;
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, LPDWORD count) {
  const auto& list = device_list();
  DWORD filled = 0;
  for (; filled < *count && filled < list.size(); ++filled) {
    nodes[filled] = FT_DEVICE_LIST_INFO_NODE{};
    // The node was zeroed just above and at most FT_SERIAL_NUMBER_SIZE - 1 characters are copied,
    // so the serial number stays terminated; a longer one is cut.
    list[filled].copy(nodes[filled].SerialNumber, FT_SERIAL_NUMBER_SIZE - 1);
  }
  *count = filled;
  return FT_OK;
}

FT_STATUS FT_OpenEx(const void* serial_number, DWORD flags, FT_HANDLE* handle) {
  *handle = nullptr;
  if (flags != FT_OPEN_BY_SERIAL_NUMBER || !serial_number) return FT_INVALID_PARAMETER;
  const char* serial = static_cast<const char*>(serial_number);
  last_problem() = StickProblem::None;
  std::unique_ptr<StickDevice> device =
      chosen_backend()->open(std::string(serial, strnlen(serial, FT_SERIAL_NUMBER_SIZE)), &last_problem());
  // A stick reported as Removed maps to FT_DEVICE_NOT_FOUND; every other cause, such as Busy or
  // PermissionDenied, maps to FT_DEVICE_NOT_OPENED.
  if (!device) return last_problem() == StickProblem::Removed ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
  StickDevice* raw = device.release();
  open_devices().insert(raw);
  *handle = raw;
  return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baud_rate) {
  StickDevice* device = device_of(handle);
  return device ? device->setBaudRate(baud_rate) : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR word_length, UCHAR stop_bits, UCHAR parity) {
  StickDevice* device = device_of(handle);
  return device ? device->setDataCharacteristics(word_length, stop_bits, parity) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytes_to_write, LPDWORD bytes_written) {
  *bytes_written = 0;
  StickDevice* device = device_of(handle);
  return device ? device->write(static_cast<const uint8_t*>(buffer), bytes_to_write, bytes_written)
                : FT_INVALID_HANDLE;
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, LPDWORD rx_queue, LPDWORD tx_queue, LPDWORD event_status) {
  *rx_queue = 0;
  *tx_queue = 0;
  *event_status = 0;
  StickDevice* device = device_of(handle);
  return device ? device->queuedBytes(rx_queue) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD bytes_to_read, LPDWORD bytes_returned) {
  *bytes_returned = 0;
  StickDevice* device = device_of(handle);
  return device ? device->read(static_cast<uint8_t*>(buffer), bytes_to_read, bytes_returned) : FT_INVALID_HANDLE;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  StickDevice* device = device_of(handle);
  if (!device) return FT_INVALID_HANDLE;
  open_devices().erase(device);
  delete device;
  return FT_OK;
}
