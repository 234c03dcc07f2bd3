/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a non-blocking self-pipe, so
 * wait_port_or_interrupt can poll that pipe next to a port. catch_interrupts must run first; it
 * also ignores SIGPIPE and SIGXFSZ, so failing writes return errors instead of ending the program.
 */
#include "platform/interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <initializer_list>

namespace {

int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int) {
  const char c = 'i';
  if (write(interrupt_pipe[1], &c, 1) < 0) {
    // Nothing to do from a signal handler; the pipe only fills after many signals.
  }
}

}  // namespace

void catch_interrupts() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (pipe(interrupt_pipe) != 0) return;
  for (int fd : interrupt_pipe) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &sa, nullptr);
}

PortWait wait_port_or_interrupt(int fd, int timeout_ms) {
  for (;;) {
    pollfd fds[2] = {{interrupt_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    // With a negative fd only the pipe is watched, so the call works as an interruptible sleep.
    const int watched = fd >= 0 ? 2 : 1;
    const int ready = poll(fds, watched, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return PortWait::Failed;
    if (fds[0].revents & POLLIN) {
      char c;
      while (read(interrupt_pipe[0], &c, 1) == 1) {
      }
      return PortWait::Interrupted;
    }
    if (fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return PortWait::Readable;
    return PortWait::TimedOut;
  }
}
