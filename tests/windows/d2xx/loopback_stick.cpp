/*
 * Connects to the simulator's virtual stick over TCP and reports how many bytes wait on it.
 * connect_stick splits the address at its last colon, starts Winsock once per process, connects
 * over IPv4 and reads the greeting line before it sets a send time-out and turns off send delay.
 * queued_bytes is then polled on the returned socket to tell an idle connection from one the
 * simulator has closed.
 */
#include "loopback_stick.h"

#include <ws2tcpip.h>

#include <cstdlib>
#include <cstring>

#include "platform/virtual_stick_protocol.h"

namespace {

constexpr long kGreetingTimeoutUs = 1000000;
constexpr DWORD kSendTimeoutMs = 1000;

bool started() {
  // The lambda runs only on the first call and its result is kept for the process, so a failed
  // WSAStartup is never retried.
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

bool readable(SOCKET s, long timeout_us) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Splits microseconds into seconds and remainder: 1000000 gives {1, 0}, and 0 makes select poll
  // without waiting.
  timeval timeout{timeout_us / 1000000, timeout_us % 1000000};
  return select(0, &set, nullptr, nullptr, &timeout) == 1;
}

// Byte by byte, so that nothing after the line break is taken from the stick's bytes.
bool read_greeting(SOCKET s, std::string* serial_number) {
  std::string line;
  while (line.size() <= sizeof kVirtualStickGreeting + kVirtualStickSerialMax) {
    char c;
    // Each byte may wait up to one second; silence, a closed socket or a failed recv all fail the
    // greeting.
    if (!readable(s, kGreetingTimeoutUs) || recv(s, &c, 1, 0) != 1) return false;
    if (c == '\n') break;
    line += c;
  }
  const size_t prefix = std::strlen(kVirtualStickGreeting);
  if (line.compare(0, prefix, kVirtualStickGreeting) != 0) return false;
  *serial_number = line.substr(prefix);
  return !serial_number->empty() && serial_number->size() <= static_cast<size_t>(kVirtualStickSerialMax);
}

}  // namespace

std::string stick_address() {
  const char* address = std::getenv("KELVARO_D2XX_STICK");
  return address ? address : "";
}

SOCKET connect_stick(const std::string& address, std::string* serial_number) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || !started()) return INVALID_SOCKET;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0)
    return INVALID_SOCKET;
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  const bool connected = s != INVALID_SOCKET && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!connected || !read_greeting(s, serial_number)) {
    if (s != INVALID_SOCKET) closesocket(s);
    return INVALID_SOCKET;
  }
  const DWORD timeout = kSendTimeoutMs;
  // Set only after the greeting, so that later sends to a stalled simulator fail after a second
  // instead of blocking.
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  const BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  return s;
}

bool queued_bytes(SOCKET stick, unsigned long* count) {
  *count = 0;
  if (ioctlsocket(stick, FIONREAD, count) != 0) return false;
  // Either bytes are waiting, or nothing became readable in a zero wait; both mean the connection
  // is still open.
  if (*count > 0 || !readable(stick, 0)) return true;
  // Readable with nothing queued: the simulator has closed its end.
  char c;
  return recv(stick, &c, 1, MSG_PEEK) > 0;
}
