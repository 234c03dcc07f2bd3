// The stick back end for real radio sticks: FTDI USB-serial chips through libftdi1.
// Serial numbers come from the USB string descriptors.
#include "platform/linux/ftdi_stick.h"

#include <ftdi.h>
#include <libusb.h>

#include <cstring>
#include <deque>

#include "platform/linux/stick_backend.h"

namespace {

constexpr int kSerialBufferSize = 64;
// The chip answers every bulk read within its latency timer (16 ms by default), with status
// bytes only when it holds nothing, so a read never waits this long; a shorter limit could cut
// a transfer off and lose its bytes. A chip that stops answering costs at most this per poll.
constexpr int kReadTimeoutMs = 50;
// A stick takes a command frame at once; a write that hangs is given up after this.
constexpr int kWriteTimeoutMs = 500;
// libftdi1's result when the interface cannot be claimed (another program holds it).
constexpr int kFtdiClaimFailed = -5;
constexpr int kFtdiNoPermission = -8;
constexpr int kFtdiNoResult = 0;  // libftdi1 said nothing about the cause
constexpr int kReadChunk = 512;
constexpr size_t kMaxQueued = 64 * 1024;

using DeviceList = std::unique_ptr<ftdi_device_list, void (*)(ftdi_device_list*)>;
using Context = std::unique_ptr<ftdi_context, void (*)(ftdi_context*)>;

// Every USB call is bounded in time, the opening's control transfers too.
Context new_context() {
  Context context(ftdi_new(), ftdi_free);
  if (context) {
    context->usb_read_timeout = kReadTimeoutMs;
    context->usb_write_timeout = kWriteTimeoutMs;
  }
  return context;
}

int libusb_open_result(libusb_device* device) {
  libusb_device_handle* handle = nullptr;
  const int result = libusb_open(device, &handle);
  if (handle) libusb_close(handle);
  return result;
}

// Calls `visit(device, serial, unreadable)` for every attached FTDI device until it returns
// true; `serial` is empty when it could not be read, with the reason in `unreadable`.
template <typename Visit>
void for_each_device(ftdi_context* context, Visit visit) {
  ftdi_device_list* raw = nullptr;
  if (ftdi_usb_find_all(context, &raw, 0, 0) < 0) return;
  DeviceList list(raw, ftdi_list_free2);
  for (ftdi_device_list* entry = list.get(); entry; entry = entry->next) {
    char serial[kSerialBufferSize] = {0};
    StickProblem unreadable = StickProblem::None;
    if (ftdi_usb_get_strings(context, entry->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) < 0) {
      serial[0] = '\0';
      unreadable = stick_problem_of_open(kFtdiNoResult, libusb_open_result(entry->dev));
    }
    if (visit(entry->dev, std::string(serial), unreadable)) return;
  }
}

class FtdiStick : public StickDevice {
 public:
  explicit FtdiStick(Context context) : context_(std::move(context)) {}
  ~FtdiStick() override { ftdi_usb_close(context_.get()); }

  FT_STATUS setBaudRate(DWORD baud_rate) override {
    return status(ftdi_set_baudrate(context_.get(), static_cast<int>(baud_rate)));
  }

  FT_STATUS setDataCharacteristics(UCHAR word_length, UCHAR stop_bits, UCHAR parity) override {
    if (word_length != FT_BITS_8 || stop_bits != FT_STOP_BITS_1 || parity != FT_PARITY_EVEN)
      return FT_INVALID_PARAMETER;
    return status(ftdi_set_line_property(context_.get(), BITS_8, STOP_BIT_1, EVEN));
  }

  FT_STATUS write(const uint8_t* data, DWORD len, DWORD* written) override {
    int n = ftdi_write_data(context_.get(), data, static_cast<int>(len));
    if (n < 0) return status(n);
    *written = static_cast<DWORD>(n);
    return FT_OK;
  }

  // libftdi has no receive-queue count: what the chip has is moved to our own queue.
  FT_STATUS queuedBytes(DWORD* count) override {
    unsigned char chunk[kReadChunk];
    while (queue_.size() < kMaxQueued) {
      int n = ftdi_read_data(context_.get(), chunk, sizeof chunk);
      if (n == LIBUSB_ERROR_TIMEOUT) break;  // a chip that did not answer in time: nothing came
      if (n < 0) return status(n);
      if (n == 0) break;
      queue_.insert(queue_.end(), chunk, chunk + n);
    }
    *count = static_cast<DWORD>(queue_.size());
    return FT_OK;
  }

  FT_STATUS read(uint8_t* buffer, DWORD max, DWORD* returned) override {
    DWORD n = 0;
    for (; n < max && !queue_.empty(); ++n) {
      buffer[n] = queue_.front();
      queue_.pop_front();
    }
    *returned = n;
    return FT_OK;
  }

 private:
  // libftdi1 passes libusb's error codes through for transfers.
  static FT_STATUS status(int result) {
    if (result >= 0) return FT_OK;
    return result == LIBUSB_ERROR_NO_DEVICE ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
  }

  Context context_;
  std::deque<uint8_t> queue_;
};

class FtdiBackend : public StickBackend {
 public:
  std::vector<std::string> serialNumbers(StickProblem* unreadable) override {
    std::vector<std::string> serials;
    Context context = new_context();
    if (!context) return serials;
    for_each_device(context.get(), [&](libusb_device*, const std::string& serial, StickProblem problem) {
      serials.push_back(serial);
      if (problem != StickProblem::None) *unreadable = problem;
      return false;
    });
    return serials;
  }

  std::unique_ptr<StickDevice> open(const std::string& serial_number, StickProblem* problem) override {
    *problem = StickProblem::Removed;  // unless it is still there
    Context context = new_context();
    if (!context) {
      *problem = StickProblem::Failed;
      return nullptr;
    }
    for_each_device(context.get(), [&](libusb_device* device, const std::string& serial, StickProblem) {
      if (serial != serial_number) return false;
      const int result = ftdi_usb_open_dev(context.get(), device);
      *problem = result == 0 ? StickProblem::None : stick_problem_of_open(result, libusb_open_result(device));
      return true;
    });
    if (*problem != StickProblem::None) return nullptr;
    return std::make_unique<FtdiStick>(std::move(context));
  }
};

}  // namespace

StickProblem stick_problem_of_open(int ftdi_result, int libusb_open_result) {
  if (libusb_open_result == LIBUSB_ERROR_ACCESS || ftdi_result == kFtdiNoPermission) return StickProblem::PermissionDenied;
  if (libusb_open_result == LIBUSB_ERROR_NO_DEVICE) return StickProblem::Removed;
  if (libusb_open_result == LIBUSB_ERROR_BUSY || ftdi_result == kFtdiClaimFailed) return StickProblem::Busy;
  return StickProblem::Failed;
}

std::unique_ptr<StickBackend> make_ftdi_backend() { return std::make_unique<FtdiBackend>(); }
