/*
 * Serves a fake radio stick on a Unix socket in a fresh temporary folder, with one background
 * thread that accepts, greets and reads while the test thread configures and inspects it. The
 * constructor starts serve(), which polls the wake pipe, the listening socket and the current
 * client every 50 ms. accept_client() greets a newcomer and makes it the only client.
 * read_client() appends what arrives to received_ and sends the replies of the answer rules it
 * matches. mutex_ guards client_fd_, greetings_left_, received_ and answers_, which both threads
 * touch; the destructor wakes and joins the thread before closing anything it polls.
 */
#include "fake_stick.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/virtual_stick_protocol.h"

namespace {

// True when needle occurs in haystack at or after `from`, with *end set just past the match: for
// haystack 01 02 03 02 03, from 2 and needle 02 03, the match is at 3 and end becomes 5. An empty
// needle never matches, because it would match with end == from and read_client's loop would then
// never advance.
bool contains(const std::vector<uint8_t>& haystack, size_t from, const std::vector<uint8_t>& needle, size_t* end) {
  // The size check also keeps begin() + from inside the vector.
  if (needle.empty() || haystack.size() < from + needle.size()) return false;
  auto found = std::search(haystack.begin() + static_cast<long>(from), haystack.end(), needle.begin(), needle.end());
  if (found == haystack.end()) return false;
  *end = static_cast<size_t>(found - haystack.begin()) + needle.size();
  return true;
}

// A short send resumes where it stopped; an error or a zero return gives up silently. MSG_NOSIGNAL
// turns a closed peer into an error return instead of SIGPIPE. With no client (fd -1) nothing is
// sent.
void send_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (fd >= 0 && sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Checks `done` every 2 ms and returns true once it holds, or false once timeout_ms has passed.
template <typename Done>
bool wait_until(int timeout_ms, Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
  return true;
}

}  // namespace

// If mkdtemp fails, the stick has no path and no thread. If socket, bind, listen or pipe fails, no
// thread starts, so the destructor skips the wake and the join.
FakeStick::FakeStick(std::string serial_number) : serial_(std::move(serial_number)) {
  char pattern[] = "/tmp/kelvaro-stick-XXXXXX";
  if (!mkdtemp(pattern)) return;
  dir_ = pattern;
  path_ = dir_ + "/stick.sock";
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-filled and the copy leaves its last byte alone, so sun_path stays
  // terminated.
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 4) != 0 || pipe(wake_pipe_) != 0)
    return;
  // The thread starts last, once every descriptor it polls exists.
  thread_ = std::thread([this] { serve(); });
}

// The wake byte makes serve() return before its descriptors are closed. The calls after the join
// need no lock, since no other thread is left.
FakeStick::~FakeStick() {
  if (thread_.joinable()) {
    ssize_t woken = write(wake_pipe_[1], "x", 1);
    (void)woken;
    thread_.join();
  }
  close_client();
  for (int fd : {listen_fd_, wake_pipe_[0], wake_pipe_[1]})
    if (fd >= 0) close(fd);
  unlink(path_.c_str());
  rmdir(dir_.c_str());
}

void FakeStick::greetOnly(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  greetings_left_ = count;
}

void FakeStick::answer(std::vector<uint8_t> request, std::vector<uint8_t> reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // scanned starts at the current end of received_, so bytes that arrived before the rule was
  // added never trigger it.
  answers_.push_back({std::move(request), std::move(reply), received_.size()});
}

// Waits up to 2 s for a client. If none comes, client_fd_ is -1 and nothing is sent.
void FakeStick::send(const std::vector<uint8_t>& bytes) {
  wait_until(2000, [this] { return clientConnected(); });
  std::lock_guard<std::mutex> lock(mutex_);
  send_all(client_fd_, bytes);
}

std::vector<uint8_t> FakeStick::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool FakeStick::waitForReceived(const std::vector<uint8_t>& bytes, int timeout_ms) {
  size_t end = 0;
  // Each check copies and searches everything received so far, from the start.
  return wait_until(timeout_ms, [&] { return contains(received(), 0, bytes, &end); });
}

bool FakeStick::waitForClosed(int timeout_ms) {
  return wait_until(timeout_ms, [this] { return !clientConnected(); });
}

bool FakeStick::clientConnected() {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_fd_ >= 0;
}

void FakeStick::hangUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  close_client();
}

// The client descriptor is read under the lock on each round, so a client accepted, replaced or
// hung up takes effect on the next poll. An entry of -1 is ignored by poll.
void FakeStick::serve() {
  for (;;) {
    pollfd fds[3] = {{wake_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}, {-1, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fds[2].fd = client_fd_;
    }
    if (poll(fds, 3, 50) < 0) return;
    // The wake pipe is checked first, so the destructor's wake ends the loop before any other
    // event is handled.
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) accept_client();
    // Any event on the client, including a hang-up, goes to read_client, where a zero-length recv
    // closes it.
    if (fds[2].fd >= 0 && fds[2].revents) read_client();
  }
}

void FakeStick::accept_client() {
  // The accept happens outside the lock. A connection beyond the greeting limit is closed at once,
  // before any greeting is sent.
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (greetings_left_ <= 0) {
    close(fd);
    return;
  }
  --greetings_left_;
  // The greeting is kVirtualStickGreeting, the serial and a newline, sent before the previous
  // client is dropped and this one takes its place.
  std::string greeting = std::string(kVirtualStickGreeting) + serial_ + "\n";
  send_all(fd, std::vector<uint8_t>(greeting.begin(), greeting.end()));
  close_client();  // one client at a time, like the simulator
  client_fd_ = fd;
}

void FakeStick::read_client() {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t buffer[1024];
  // MSG_DONTWAIT keeps a wake-up with no data from blocking the thread while it holds the mutex.
  ssize_t n = recv(client_fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    close_client();
    return;
  }
  received_.insert(received_.end(), buffer, buffer + n);
  // Matching runs over all of received_ from each rule's scanned index, so a request split across
  // two reads still matches once it is whole. Example: the request is AA BB and scanned is 0. A
  // read of AA gives no match. A later BB matches at 0, end 2, so the reply is sent once and
  // scanned becomes 2. Two requests in one read give two replies.
  for (Answer& rule : answers_) {
    size_t end = 0;
    while (contains(received_, rule.scanned, rule.request, &end)) {
      rule.scanned = end;
      send_all(client_fd_, rule.reply);
    }
  }
}

// Every caller except the destructor holds mutex_ here.
void FakeStick::close_client() {
  // shutdown first: the serving thread may be polling the socket, which keeps it open.
  if (client_fd_ >= 0) shutdown(client_fd_, SHUT_RDWR);
  if (client_fd_ >= 0) close(client_fd_);
  client_fd_ = -1;
}
