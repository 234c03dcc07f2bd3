// The simulator's command line.
#pragma once

#include <string>
#include <vector>

#include "dongle_sequence.h"
#include "faults.h"

struct SimOptions {
  std::string ports_dir;
  bool own_pty = false;  // the pty becomes the controlling terminal of a new session
  int com = 0;
  std::string stick_socket;
  int stick_tcp_port = -1;            // -1: not served on TCP; 0: on a free port
  std::string stick_prefix;           // default: $KELVARO_STICK_PREFIX, else "PL"
  std::string stick_version = "1.3";
  int boards = 2;
  std::string state_file;
  std::string eeprom_file;
  int baud = 0;                       // 0: send at once
  std::vector<int> meters;            // option boards' primary addresses
  bool mask_keys = false;
  bool short_meter_reply = false;
  int restart_delay_ms = 5000;
  int poll_meter_seconds = 0;
  int log_interval_ms = 2000;
  int moving_meters = 0;              // meters transmitting on their own (0: the fixed neighbours)
  int moving_interval_s = 30;
  std::string key_list_file;          // where to write the moving meters' keys
  FaultSettings faults;
  SequenceSettings sequence;
  bool help = false;
};

// Parses argv; false with `error` set on a bad or missing argument.
bool parse_options(int argc, char** argv, SimOptions& options, std::string& error);

std::string help_text();
