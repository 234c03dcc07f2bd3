/*
 * Turns the three signals into bytes on a non-blocking pipe that waiters watch through
 * interrupt_fd and drain with clear_interrupts; catch_interrupts must run first. Ignoring SIGPIPE
 * and SIGXFSZ lets failing writes return errors.
 */
#include "cli/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
  // Without a pipe no handler is installed, and interrupt_fd stays -1.
  if (pipe(interrupt_pipe) != 0) return;
  for (int fd : interrupt_pipe) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &sa, nullptr);
}

int interrupt_fd() { return interrupt_pipe[0]; }

void clear_interrupts() {
  char c;
  while (interrupt_pipe[0] >= 0 && read(interrupt_pipe[0], &c, 1) == 1) {
  }
}
