// Texts and values shared by every part of the program.
#pragma once

#include "session/wait_texts.h"

inline constexpr const char* app_title = "ORVELT\xC2\xAE tessaro InstallTool";
inline constexpr const char* app_name = "ORVELT\xC2\xAE tessaro InstallTool - Ver 2.13";
inline constexpr const char* app_ver = "MAVU - Ver 2.13";

inline constexpr const char* COMM_BAR_SEARCH_TEXT = "  ...Searcing";

// The window's normal font: small enough that every tab fits the 860 x 640 window.
inline constexpr const char* window_font = "helvetica,80";
