/*
 * Opens the stick's listening sockets. Both entry points fill in an address and share listen_at,
 * which creates a non-blocking, close-on-exec stream socket, binds it and listens with a backlog
 * of four. On any failure it closes the socket again.
 */
#include "stick_listeners.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kBacklog = 4;

int listen_at(int domain, const sockaddr* address, socklen_t length, std::string& error) {
  const int fd = socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  const int reuse = 1;
  // SO_REUSEADDR lets a restarted simulator bind the TCP port again while old connections still
  // linger.
  if (domain == AF_INET) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (bind(fd, address, length) != 0 || listen(fd, kBacklog) != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int listen_on_unix_socket(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path.
  if (path.size() >= sizeof address.sun_path) {
    error = "socket path too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // A leftover socket file at the path would make bind fail, so it is removed first.
  unlink(path.c_str());
  return listen_at(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address, error);
}

int listen_on_loopback_port(int port, int& bound_port, std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const int fd = listen_at(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address, error);
  if (fd < 0) return -1;
  socklen_t length = sizeof address;
  // With port 0, only getsockname tells which port the system chose.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  bound_port = ntohs(address.sin_port);
  return fd;
}
