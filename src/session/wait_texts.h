// The texts of the communication status line through a reply wait.
#pragma once

inline constexpr const char* COMM_BAR_WAIT_TEXT = "Waiting.";
inline constexpr const char* COMM_BAR_TIMEOUT_TEXT = "  ...timeout";
inline constexpr const char* COMM_BAR_DONE_TEXT = "  ...Done";
