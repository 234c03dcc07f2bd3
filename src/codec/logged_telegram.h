// A telegram of the stick's listening log as the survey counts it: sender, C field, signal.
#pragma once

#include <cstdint>

#include "codec/survey_table.h"

// `frame` is a whole frame for which is_listening_log_frame (codec/poll_rules.h) holds.
HeardTelegram logged_telegram(const uint8_t* frame);
