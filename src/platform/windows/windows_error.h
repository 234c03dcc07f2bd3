// The words Windows gives an error code, and the errno that the shared code reports with.
#pragma once

#include <windows.h>

#include <string>

// "Access is denied." for ERROR_ACCESS_DENIED, without the line end; the number when Windows
// has no text for it.
std::string windows_error_text(DWORD code);

// ENOENT, EACCES, ENOSPC, ... for the error codes that have one; EIO for the rest.
int errno_of_windows_error(DWORD code);
