// An FTDI FT232R USB-serial chip emulated at the usbdevfs level on a umockdev testbed, so
// that libftdi1 and libusb run unchanged against it (the test program runs under
// umockdev-wrapper). Behind the chip's bulk endpoints sits kelvaro-sim's radio stick: the
// chip forwards what the host writes to the simulator's stick socket and hands back what
// the simulator answers, in bulk IN packets of at most 64 bytes that each start with the
// two modem-status bytes, as the chip does.
#pragma once

#include <umockdev.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class UsbTestbed {
 public:
  UsbTestbed();
  ~UsbTestbed();
  UsbTestbed(const UsbTestbed&) = delete;
  UsbTestbed& operator=(const UsbTestbed&) = delete;
  UMockdevTestbed* get() const { return testbed_; }
  // True when the program runs under umockdev-wrapper (else nothing here can work).
  static bool available();

 private:
  UMockdevTestbed* testbed_;
};

class EmulatedFtdiChip {
 public:
  // A chip on USB bus `bus` with the serial number `serial`; with `stick_socket` empty, the
  // chip has nothing behind its serial lines.
  EmulatedFtdiChip(UsbTestbed& testbed, int bus, std::string serial, std::string stick_socket = {});
  ~EmulatedFtdiChip();
  EmulatedFtdiChip(const EmulatedFtdiChip&) = delete;
  EmulatedFtdiChip& operator=(const EmulatedFtdiChip&) = delete;

  void plugIn();
  // As the kernel does for a device pulled out: every later call on it fails with ENODEV.
  void pullOut();
  // Another program (or the kernel's serial driver) holds the chip's interface.
  void holdByAnotherProgram(bool held);
  // Bulk IN transfers are never answered (a chip that stopped responding).
  void stopAnswering(bool stopped);

  // The setup packets of the control transfers the host sent, as hex text.
  std::vector<std::string> controlRequests() const;
  // Names of the usbdevfs requests the chip answered.
  std::set<std::string> answeredRequests() const;
  // The bytes the host wrote to the chip's serial line.
  std::vector<uint8_t> written() const;

  static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);

 private:
  gboolean handle(UMockdevIoctlClient* client);
  gboolean submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  gboolean reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  gboolean discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  // Fills a reaped URB: the answer to a control request, the chip's received bytes, ...
  void complete(UMockdevIoctlData* urb_data);
  std::vector<uint8_t> controlAnswer(const uint8_t* setup);
  std::vector<uint8_t> bulkInPackets(size_t room);
  void connectStick();
  void disconnectStick();

  UsbTestbed& testbed_;
  const int bus_;
  const std::string serial_;
  const std::string stick_socket_;
  std::string sys_path_, dev_node_;
  UMockdevIoctlBase* handler_ = nullptr;

  mutable std::mutex mutex_;
  bool present_ = false;
  bool held_elsewhere_ = false;
  bool silent_ = false;
  int stick_fd_ = -1;
  std::deque<UMockdevIoctlData*> done_;    // submitted URBs, ready to be reaped
  std::deque<UMockdevIoctlData*> flying_;  // bulk IN URBs a silent chip does not answer
  std::deque<UMockdevIoctlData*> discarded_;
  std::vector<std::string> control_requests_;
  std::set<std::string> answered_;
  std::vector<uint8_t> written_;
};

// The serial number kelvaro-sim gives its stick on `stick_socket`.
std::string simulator_stick_serial(const std::string& stick_socket);
