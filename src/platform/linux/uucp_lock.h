// The lock file convention of Linux serial tools (minicom, picocom, ModemManager's peers):
// a program that uses /dev/ttyUSB0 holds the file LCK..ttyUSB0 in the lock folder, with its
// process id in ten characters and a line break. Honouring it keeps two programs that both
// use the convention off one line; flock and TIOCEXCL cover the ones that do not.
#pragma once

#include <sys/types.h>

#include <string>

// "LCK..ttyUSB0" for /dev/ttyUSB0 (links resolved; a device in a sub-folder of /dev, such as
// /dev/pts/3, gives "LCK..pts_3").
std::string uucp_lock_name(const std::string& device);

// The process that holds the lock of `device` in `dir`; 0 when none does (no lock, or a
// stale lock of a process that no longer runs, or our own).
pid_t uucp_lock_holder(const std::string& dir, const std::string& device);

// Takes the lock of `device` in `dir`, taking over a stale one. Returns 0 when taken or
// when the folder holds no locks for us (missing, not writable: the other locks still
// apply), else the process id of the program that holds it.
pid_t uucp_lock(const std::string& dir, const std::string& device);

// The lock file of `device` in `dir`. Named while the device is there and kept for the unlock:
// once the device has gone (a pty hung up, an adapter pulled) its link leads nowhere and would
// give another name.
std::string uucp_lock_path(const std::string& dir, const std::string& device);

// Removes the lock file at `lock_path` (only when it holds our process id).
void uucp_unlock(const std::string& lock_path);
