// How kelvaro-cli ends when asked to: Ctrl-C, a terminal that closes (SIGHUP) and SIGTERM all
// become an event on a pipe that the line's wait watches, so that the run stops between
// frames and reports what it wrote. Writes that fail (a closed pipe on standard output, a
// full disk, a file size limit) come back as errors instead of ending the program.
#pragma once

// Catches SIGINT, SIGTERM and SIGHUP; ignores SIGPIPE and SIGXFSZ.
void catch_interrupts();

// Readable once an interrupt came (-1 before catch_interrupts).
int interrupt_fd();

// Takes the pending interrupts off the pipe.
void clear_interrupts();
