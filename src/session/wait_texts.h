// The texts of the communication status line through a reply wait.
#pragma once

inline constexpr const char* COMM_BAR_WAIT_TEXT = "Waiting.";
inline constexpr const char* COMM_BAR_TIMEOUT_TEXT = "  ...timeout";
inline constexpr const char* COMM_BAR_DONE_TEXT = "  ...Done";
inline constexpr const char* COMM_BAR_NOT_USED_TEXT = "  ...reply not used (see trace)";

// The trace line of a wait that timed out: what to check.
inline constexpr const char* WIRED_TIMEOUT_ADVICE =
    "No reply: check the cable, that the dongle has power, and that the COM port chosen is the one the dongle is on.";
inline constexpr const char* STICK_TIMEOUT_ADVICE =
    "No reply: check that the USB stick is plugged in, and that the dongle has power and is in radio range.";
inline constexpr const char* ENCRYPTED_TIMEOUT_ADVICE =
    " The request went out encrypted: a dongle ignores a command under a key that is not its own, so check the "
    "key on the Dongle tab.";
