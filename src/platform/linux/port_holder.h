// Who holds a serial port: found among the open files of the processes we may see.
#pragma once

#include <sys/types.h>

#include <string>

// A process other than ours that has `device` open; 0 when none can be seen.
pid_t find_port_user(const std::string& device);

// "minicom (process 1234)", or "process 1234" when its name cannot be read; empty for 0.
std::string process_text(pid_t pid);
