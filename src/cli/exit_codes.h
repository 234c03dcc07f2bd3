// The exit codes of kelvaro-cli.
#pragma once

constexpr int CLI_EXIT_DONE = 0;
constexpr int CLI_EXIT_FAILED = 1;
constexpr int CLI_EXIT_USAGE = 2;         // usage or input error
constexpr int CLI_EXIT_INTERRUPTED = 130;  // as a shell reports a program that Ctrl-C ended
