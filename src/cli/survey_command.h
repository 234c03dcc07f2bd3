// kelvaro-cli survey: which meters the dongle hears, and how well, over a while.
//
//   kelvaro-cli survey (--port P | --stick --board B) [--duration 10m] [--interval 10]
//                      [--csv FILE] [--keys FILE] [--key-file F] [--good DBM] [--weak-below DBM]
//                      [--cnv-hyd] [--timeout MS] [--quiet]
#pragma once

#include <string>

#include "codec/survey_table.h"

// The options of a survey command line; `error` says what is wrong with it.
struct SurveyOptions {
  std::string port, board, key_file, keys_file, csv_file;
  bool stick = false;
  bool cnv_hyd = false;
  bool quiet = false;
  bool help = false;
  long long duration_s = 600;
  long long interval_s = 10;
  int timeout_ms = 2000;
  int good_dbm = SURVEY_GOOD_DBM;
  int weak_below_dbm = SURVEY_WEAK_BELOW_DBM;
};
bool parse_survey_arguments(int argc, char** argv, SurveyOptions& options, std::string& error);

// "90", "90s", "10m", "1h" to seconds; false when it is none of these or not above 0.
bool parse_duration(const std::string& text, long long& seconds);

// Runs the survey command (argv[1] is "survey"); the exit code. service_mode: the
// configuration file enables service mode, so the stick's listening log is used too.
int run_survey_command(int argc, char** argv, bool service_mode);
