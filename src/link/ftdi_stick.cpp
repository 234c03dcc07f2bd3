// The stick back end for real radio sticks: FTDI USB-serial chips through libftdi1.
// Serial numbers come from the USB string descriptors.
#include <ftdi.h>

#include <cstring>
#include <deque>

#include "link/stick_backend.h"

namespace {

constexpr int kSerialBufferSize = 64;
// The chip answers every bulk read within its latency timer (16 ms by default), with status
// bytes only when it holds nothing, so a read never waits this long; a shorter limit could cut
// a transfer off and lose its bytes.
constexpr int kReadTimeoutMs = 50;
constexpr int kReadChunk = 512;
constexpr size_t kMaxQueued = 64 * 1024;

using DeviceList = std::unique_ptr<ftdi_device_list, void (*)(ftdi_device_list*)>;
using Context = std::unique_ptr<ftdi_context, void (*)(ftdi_context*)>;

Context new_context() { return Context(ftdi_new(), ftdi_free); }

// Calls `visit(context, device, serial)` for every attached FTDI device until it returns true.
template <typename Visit>
void for_each_device(ftdi_context* context, Visit visit) {
  ftdi_device_list* raw = nullptr;
  if (ftdi_usb_find_all(context, &raw, 0, 0) < 0) return;
  DeviceList list(raw, ftdi_list_free2);
  for (ftdi_device_list* entry = list.get(); entry; entry = entry->next) {
    char serial[kSerialBufferSize] = {0};
    if (ftdi_usb_get_strings(context, entry->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) < 0) continue;
    if (visit(entry->dev, std::string(serial))) return;
  }
}

class FtdiStick : public StickDevice {
 public:
  explicit FtdiStick(Context context) : context_(std::move(context)) {}
  ~FtdiStick() override { ftdi_usb_close(context_.get()); }

  FT_STATUS setBaudRate(DWORD baud_rate) override {
    return ftdi_set_baudrate(context_.get(), static_cast<int>(baud_rate)) == 0 ? FT_OK : FT_IO_ERROR;
  }

  FT_STATUS setDataCharacteristics(UCHAR word_length, UCHAR stop_bits, UCHAR parity) override {
    if (word_length != FT_BITS_8 || stop_bits != FT_STOP_BITS_1 || parity != FT_PARITY_EVEN)
      return FT_INVALID_PARAMETER;
    return ftdi_set_line_property(context_.get(), BITS_8, STOP_BIT_1, EVEN) == 0 ? FT_OK : FT_IO_ERROR;
  }

  FT_STATUS write(const uint8_t* data, DWORD len, DWORD* written) override {
    int n = ftdi_write_data(context_.get(), data, static_cast<int>(len));
    if (n < 0) return FT_IO_ERROR;
    *written = static_cast<DWORD>(n);
    return FT_OK;
  }

  // libftdi has no receive-queue count: what the chip has is moved to our own queue.
  FT_STATUS queuedBytes(DWORD* count) override {
    unsigned char chunk[kReadChunk];
    while (queue_.size() < kMaxQueued) {
      int n = ftdi_read_data(context_.get(), chunk, sizeof chunk);
      if (n < 0) return FT_IO_ERROR;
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
  Context context_;
  std::deque<uint8_t> queue_;
};

class FtdiBackend : public StickBackend {
 public:
  std::vector<std::string> serialNumbers() override {
    std::vector<std::string> serials;
    Context context = new_context();
    if (!context) return serials;
    for_each_device(context.get(), [&](libusb_device*, const std::string& serial) {
      serials.push_back(serial);
      return false;
    });
    return serials;
  }

  std::unique_ptr<StickDevice> open(const std::string& serial_number) override {
    Context context = new_context();
    if (!context) return nullptr;
    bool opened = false;
    for_each_device(context.get(), [&](libusb_device* device, const std::string& serial) {
      if (serial != serial_number) return false;
      opened = ftdi_usb_open_dev(context.get(), device) == 0;
      return true;
    });
    if (!opened) return nullptr;
    context->usb_read_timeout = kReadTimeoutMs;
    return std::make_unique<FtdiStick>(std::move(context));
  }
};

}  // namespace

std::unique_ptr<StickBackend> make_ftdi_backend() { return std::make_unique<FtdiBackend>(); }
