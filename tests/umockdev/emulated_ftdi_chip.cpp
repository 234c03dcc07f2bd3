/*
 * Emulates a USB serial chip for code that uses usbdevfs under umockdev. plugIn adds a sysfs
 * device with the descriptors and attaches an ioctl handler to its device node, and handle answers
 * each ioctl while holding mutex_, which the test's accessors take too. Submitted URBs are queued
 * at once and filled in only when reaped. Control URBs get canned answers, bulk OUT bytes are
 * recorded and passed to the simulator's stick socket, and bulk IN URBs carry status bytes plus
 * whatever the socket has. Claiming the interface opens the socket, and releasing it or pulling
 * the device out closes it.
 */
#include "emulated_ftdi_chip.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/stick_backend.h"
#include "platform/virtual_stick_protocol.h"

namespace {

// Length of a control transfer's setup packet; a control URB's answer goes right after it in the
// buffer.
constexpr size_t kSetupSize = 8;
// Bulk packet size; each IN packet starts with the two status bytes, leaving 62 for data.
constexpr size_t kPacketSize = 64;
constexpr uint8_t kModemStatus[] = {0x01, 0x60};  // CTS and DSR low, transmitter empty
// How long connectStick waits for each byte of the greeting line.
constexpr int kGreetingTimeoutMs = 2000;

// FT232R 0403:6001, release 6.00, one interface with bulk endpoints 0x81 (IN) and 0x02 (OUT).
constexpr uint8_t kDeviceDescriptor[] = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x03,
                                         0x04, 0x01, 0x60, 0x00, 0x06, 0x01, 0x02, 0x03, 0x01};
constexpr uint8_t kConfigDescriptor[] = {0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0xA0, 0x2D, 0x09, 0x04,
                                         0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x05, 0x81, 0x02,
                                         0x40, 0x00, 0x00, 0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x00};

// Space-separated upper-case hex, e.g. "01 60"; plugIn removes the spaces for the sysfs
// descriptors attribute.
std::string hex(const uint8_t* data, size_t len) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < len; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
    text += byte;
  }
  return text;
}

// Length 2 + 2n, type 3, then each character as a 16-bit little-endian unit with a zero high byte;
// "FTDI" gives 10 bytes.
std::vector<uint8_t> string_descriptor(const std::string& text) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 0x03};
  for (char c : text) d.insert(d.end(), {static_cast<uint8_t>(c), 0});
  return d;
}

// Only the requests named here are recorded in answeredRequests(); any other request gives
// nullptr.
const char* request_name(unsigned long request) {
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: return "GET_CAPABILITIES";
    case USBDEVFS_CLAIMINTERFACE: return "CLAIMINTERFACE";
    case USBDEVFS_RELEASEINTERFACE: return "RELEASEINTERFACE";
    case USBDEVFS_GETDRIVER: return "GETDRIVER";
    case USBDEVFS_IOCTL: return "IOCTL";
    case USBDEVFS_SETCONFIGURATION: return "SETCONFIGURATION";
    case USBDEVFS_RESET: return "RESET";
    case USBDEVFS_CLEAR_HALT: return "CLEAR_HALT";
    case USBDEVFS_SUBMITURB: return "SUBMITURB";
    case USBDEVFS_REAPURB: return "REAPURB";
    case USBDEVFS_REAPURBNDELAY: return "REAPURBNDELAY";
    case USBDEVFS_DISCARDURB: return "DISCARDURB";
    default: return nullptr;
  }
}

usbdevfs_urb* urb_of(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

}  // namespace

// Takes the first serial the virtual-stick backend reports for the socket, or an empty string when
// there is none; the problem code is not looked at.
std::string simulator_stick_serial(const std::string& stick_socket) {
  StickProblem unreadable = StickProblem::None;
  std::vector<std::string> serials = make_virtual_stick_backend(stick_socket)->serialNumbers(&unreadable);
  return serials.empty() ? std::string() : serials.front();
}

UsbTestbed::UsbTestbed() : testbed_(umockdev_testbed_new()) {}
UsbTestbed::~UsbTestbed() { g_object_unref(testbed_); }
// The emulation works only with umockdev's preload library in LD_PRELOAD, so tests check this
// first.
bool UsbTestbed::available() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload");
}

// The device is number 001 on the given bus and is plugged in at once.
EmulatedFtdiChip::EmulatedFtdiChip(UsbTestbed& testbed, int bus, std::string serial, std::string stick_socket)
    : testbed_(testbed), bus_(bus), serial_(std::move(serial)), stick_socket_(std::move(stick_socket)) {
  char node[32];
  std::snprintf(node, sizeof node, "bus/usb/%03d/001", bus_);
  dev_node_ = std::string("/dev/") + node;
  plugIn();
}

// The handler is detached before it is released, and the queued URBs are freed under mutex_, which
// handle also takes.
EmulatedFtdiChip::~EmulatedFtdiChip() {
  if (present_) umockdev_testbed_remove_device(testbed_.get(), sys_path_.c_str());
  if (handler_) {
    umockdev_testbed_detach_ioctl(testbed_.get(), dev_node_.c_str(), nullptr);
    g_object_unref(handler_);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  disconnectStick();
  for (auto* queue : {&done_, &flying_, &discarded_})
    for (UMockdevIoctlData* urb : *queue) umockdev_ioctl_data_unref(urb);
}

// Can run again after pullOut; an earlier handler is detached and replaced. The device goes in as
// umockdev's text record, and sys_path_ stays empty if adding it fails.
void EmulatedFtdiChip::plugIn() {
  if (handler_) {
    umockdev_testbed_detach_ioctl(testbed_.get(), dev_node_.c_str(), nullptr);
    g_object_unref(handler_);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = true;
  }
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedFtdiChip::onIoctl), this);
  umockdev_testbed_attach_ioctl(testbed_.get(), dev_node_.c_str(), handler_, nullptr);

  std::string descriptors = hex(kDeviceDescriptor, sizeof kDeviceDescriptor) +
                            hex(kConfigDescriptor, sizeof kConfigDescriptor);
  descriptors.erase(std::remove(descriptors.begin(), descriptors.end(), ' '), descriptors.end());
  char text[1024];
  std::snprintf(text, sizeof text,
                "P: /devices/usb%d\nN: bus/usb/%03d/001\nE: SUBSYSTEM=usb\nE: DRIVER=usb\n"
                "E: BUSNUM=%03d\nE: DEVNUM=001\nE: DEVNAME=%s\nE: DEVTYPE=usb_device\n"
                "A: bConfigurationValue=1\\n\nA: busnum=%d\\n\nA: devnum=1\\n\nA: speed=12\\n\n"
                "H: descriptors=%s\n",
                bus_, bus_, bus_, dev_node_.c_str(), bus_, descriptors.c_str());
  sys_path_ = umockdev_testbed_add_from_string(testbed_.get(), text, nullptr) ? "/sys/devices/usb" + std::to_string(bus_)
                                                                              : std::string();
}

// present_ goes false first, so every later ioctl fails with ENODEV; URBs already queued stay
// queued.
void EmulatedFtdiChip::pullOut() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = false;
    disconnectStick();
  }
  umockdev_testbed_uevent(testbed_.get(), sys_path_.c_str(), "remove");
  umockdev_testbed_remove_device(testbed_.get(), sys_path_.c_str());
}

// While held, claiming the interface fails with EBUSY.
void EmulatedFtdiChip::holdByAnotherProgram(bool held) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_elsewhere_ = held;
}

// Affects bulk IN URBs submitted from then on: they wait in flying_ until discarded, while those
// already in done_ still complete.
void EmulatedFtdiChip::stopAnswering(bool stopped) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = stopped;
}

std::vector<std::string> EmulatedFtdiChip::controlRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return control_requests_;
}

std::set<std::string> EmulatedFtdiChip::answeredRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answered_;
}

std::vector<uint8_t> EmulatedFtdiChip::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

gboolean EmulatedFtdiChip::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<EmulatedFtdiChip*>(self)->handle(client);
}

// Every request runs under mutex_. Returning FALSE for an unknown request leaves it unanswered by
// this handler.
gboolean EmulatedFtdiChip::handle(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!present_) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  if (const char* name = request_name(request)) answered_.insert(name);
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      // Writing into the resolved data is what reaches the caller's integer.
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
      *reinterpret_cast<guint32*>(caps->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
      umockdev_ioctl_data_unref(caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
      if (held_elsewhere_) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return TRUE;
      }
      // The socket is opened only on claim, so bytes flow only between claim and release.
      connectStick();
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
      disconnectStick();
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:  // no kernel driver is bound to detach
      umockdev_ioctl_client_complete(client, -1, ENODATA);
      return TRUE;
    case USBDEVFS_SETCONFIGURATION:
    // Accepted with success and no effect.
    case USBDEVFS_RESET:
    case USBDEVFS_CLEAR_HALT:
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_SUBMITURB: return submit(client, arg);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: return reap(client, arg);
    case USBDEVFS_DISCARDURB: return discard(client, arg);
    default:
      std::fprintf(stderr, "emulated FTDI chip: ioctl 0x%lx not answered\n", request);
      return FALSE;
  }
}

// The ioctl succeeds at once, and the URB's result is filled in later by reap. The reference from
// resolving the URB is handed to a queue and released when the URB is reaped.
gboolean EmulatedFtdiChip::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  usbdevfs_urb* urb = urb_of(urb_data);
  UMockdevIoctlData* buffer =
      umockdev_ioctl_data_resolve(urb_data, offsetof(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
  // The high bit of the endpoint address marks an IN endpoint.
  const bool bulk_in = urb->type == USBDEVFS_URB_TYPE_BULK && (urb->endpoint & 0x80);
  if (urb->type == USBDEVFS_URB_TYPE_CONTROL && static_cast<size_t>(urb->buffer_length) >= kSetupSize) {
    // The first 8 bytes are the setup packet, saved as hex in submission order.
    control_requests_.push_back(hex(buffer->data, kSetupSize));
  } else if (urb->type == USBDEVFS_URB_TYPE_BULK && !bulk_in) {
    written_.insert(written_.end(), buffer->data, buffer->data + urb->buffer_length);
    if (stick_fd_ >= 0) send(stick_fd_, buffer->data, urb->buffer_length, MSG_NOSIGNAL);
  }
  umockdev_ioctl_data_unref(buffer);
  (bulk_in && silent_ ? flying_ : done_).push_back(urb_data);
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

// Discarded URBs are returned first, with -ENOENT and no data. Next come done_ URBs in order,
// filled in now, so IN data is read at reap time. With nothing queued the call fails with EAGAIN.
gboolean EmulatedFtdiChip::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* urb_data = nullptr;
  if (!discarded_.empty()) {
    urb_data = discarded_.front();
    discarded_.pop_front();
    urb_of(urb_data)->status = -ENOENT;
    urb_of(urb_data)->actual_length = 0;
  } else if (!done_.empty()) {
    urb_data = done_.front();
    done_.pop_front();
    complete(urb_data);
  } else {
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return TRUE;
  }
  UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
  // set_ptr stores the URB as a pointer that umockdev maps back to the caller's own URB address.
  umockdev_ioctl_data_set_ptr(pointer, 0, urb_data);
  umockdev_ioctl_data_unref(pointer);
  umockdev_ioctl_data_unref(urb_data);
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

gboolean EmulatedFtdiChip::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  // The argument holds the caller's URB pointer, matched against each queued URB's client_addr.
  const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
  // A match moves to discarded_, so the next reap reports it as cancelled; with no match the call
  // fails with EINVAL.
  for (auto* queue : {&flying_, &done_}) {
    for (auto it = queue->begin(); it != queue->end(); ++it) {
      if ((*it)->client_addr != address) continue;
      discarded_.push_back(*it);
      queue->erase(it);
      umockdev_ioctl_client_complete(client, 0, 0);
      // Returning right after the erase means the erased iterator is never used again.
      return TRUE;
    }
  }
  umockdev_ioctl_client_complete(client, -1, EINVAL);
  return TRUE;
}

// A control answer is cut to the room after the setup packet: asking for the descriptor with
// buffer_length 8 + 9 returns only the first 9 bytes. A bulk OUT URB reports its whole buffer as
// sent.
void EmulatedFtdiChip::complete(UMockdevIoctlData* urb_data) {
  usbdevfs_urb* urb = urb_of(urb_data);
  auto* buffer = static_cast<uint8_t*>(urb->buffer);
  urb->status = 0;
  if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
    std::vector<uint8_t> answer = controlAnswer(buffer);
    const size_t room = static_cast<size_t>(urb->buffer_length) - kSetupSize;
    if (answer.size() > room) answer.resize(room);
    if (!answer.empty()) std::memcpy(buffer + kSetupSize, answer.data(), answer.size());
    urb->actual_length = static_cast<int>(answer.size());
  } else if (urb->endpoint & 0x80) {
    std::vector<uint8_t> packets = bulkInPackets(static_cast<size_t>(urb->buffer_length));
    std::memcpy(buffer, packets.data(), packets.size());
    urb->actual_length = static_cast<int>(packets.size());
  } else {
    urb->actual_length = urb->buffer_length;
  }
}

// Offsets follow the USB setup packet: request type, request, then the value's low and high bytes.
// For GET_DESCRIPTOR the high byte picks the type and the low byte the string index. Anything
// unknown gets an empty answer, so actual_length is 0.
std::vector<uint8_t> EmulatedFtdiChip::controlAnswer(const uint8_t* setup) {
  const uint8_t request_type = setup[0], request = setup[1];
  const uint8_t value_low = setup[2], value_high = setup[3];
  if (request_type == 0x80 && request == 0x06) {  // GET_DESCRIPTOR
    if (value_high == 0x01) return {std::begin(kDeviceDescriptor), std::end(kDeviceDescriptor)};
    if (value_high == 0x02) return {std::begin(kConfigDescriptor), std::end(kConfigDescriptor)};
    if (value_high == 0x03) {
      switch (value_low) {
        case 0: return {0x04, 0x03, 0x09, 0x04};  // English (US)
        case 1: return string_descriptor("FTDI");
        case 2: return string_descriptor("FT232R USB UART");
        case 3: return string_descriptor(serial_);
      }
    }
    return {};
  }
  if (request_type == 0x80 && request == 0x08) return {0x01};  // GET_CONFIGURATION
  if (request_type == 0xC0 && request == 0x05) return {std::begin(kModemStatus), std::end(kModemStatus)};
  if (request_type == 0xC0 && request == 0x0A) return {16};  // latency timer, ms
  if (request_type == 0xC0 && request == 0x90) return {0xFF, 0xFF};  // an erased EEPROM word
  return {};  // vendor OUT requests: reset, purge, modem control, flow control, baud rate, line ...
}

// Each packet gets two status bytes, then up to 62 bytes read from the socket without waiting.
// Another packet follows only after a full 62 and when a whole 64 still fits. With room 128 and
// 100 bytes waiting, this gives 64, then 2 + 38, 104 in all. Without data or a socket, only the
// two status bytes are returned.
std::vector<uint8_t> EmulatedFtdiChip::bulkInPackets(size_t room) {
  std::vector<uint8_t> packets;
  constexpr size_t kDataPerPacket = kPacketSize - sizeof kModemStatus;
  ssize_t got = 0;
  do {
    packets.insert(packets.end(), std::begin(kModemStatus), std::end(kModemStatus));
    uint8_t data[kDataPerPacket];
    got = stick_fd_ < 0 ? 0 : recv(stick_fd_, data, std::min(kDataPerPacket, room - packets.size()), MSG_DONTWAIT);
    if (got > 0) packets.insert(packets.end(), data, data + got);
  } while (got == static_cast<ssize_t>(kDataPerPacket) && room - packets.size() >= kPacketSize);
  return packets;
}

// Does nothing without a socket path or when already connected, and a failed connect leaves
// stick_fd_ at -1. The greeting is read one byte at a time, so reading stops exactly at the
// newline.
void EmulatedFtdiChip::connectStick() {
  if (stick_socket_.empty() || stick_fd_ >= 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stick_socket_.c_str());
  stick_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(stick_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    disconnectStick();
    return;
  }
  // The simulator greets first; the chip carries only the serial bytes after that line.
  char c = 0;
  pollfd pfd{stick_fd_, POLLIN, 0};
  while (c != '\n' && poll(&pfd, 1, kGreetingTimeoutMs) > 0 && recv(stick_fd_, &c, 1, 0) == 1) {
  }
}

// Can be called any number of times; stick_fd_ is -1 afterwards, so sends and reads then skip the
// socket.
void EmulatedFtdiChip::disconnectStick() {
  if (stick_fd_ >= 0) close(stick_fd_);
  stick_fd_ = -1;
}
