// The modes and causes of the files in the configuration folder.
#pragma once

#include <string>

// Makes an open file of the configuration folder readable and writable by the folder's group
// only (0660) and gives it to that group where the user may; false when the mode was not set.
bool set_shared_mode(int fd, const std::string& folder);

// Why a file of the configuration folder did not open (`error`, the open's errno): links
// are never followed there, so ELOOP from a link is told as "a symbolic link is in place of
// the file; remove it".
std::string config_open_cause(const std::string& path, int error);
