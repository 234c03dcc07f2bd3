/*
 * Turns argv into a SimOptions. parse_options walks the arguments once, and each recognised flag
 * writes one field. Small lambdas fetch the flag's value, check it against a range and build the
 * error text. Numbers go through to_long and probabilities through to_probability; anything
 * unmatched is offered to parse_sequence_option before being rejected. The first bad argument ends
 * parsing with false and a message in error, and fields set before it stay set.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

namespace {

// strtol with base 0 takes decimal, 0x-prefixed hex and 0-prefixed octal, so "0x1F" gives 31 and
// "010" gives 8. The whole text must be used and lie in [lo, hi]. "12abc", an empty string, and
// "300" for 0..250 all give false and leave out untouched. errno is cleared first because strtol
// only sets it, on overflow.
bool to_long(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  if (errno || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Uses the same whole-text rule for a double. Only 0..1 is accepted, so "0.5" passes while "1.5"
// and "50%" fail.
bool to_probability(const char* text, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end || v < 0 || v > 1) return false;
  out = v;
  return true;
}

}  // namespace

std::string help_text() {
  // The defaults named here (5000 ms, 2000 ms, 30 s, 2 boards, seed 1, version 1.3) are plain
  // text. They are kept apart from the initialisers in SimOptions and FaultSettings, so changing
  // one leaves the other as it was.
  return R"(Usage: kelvaro-sim --ports-dir DIR --com N [options]

Simulates the other side of Kelvaro's links: a wired M-Bus with one dongle at address 0xFB
and meter option boards, served on a pseudo-terminal linked as DIR/COMn, and a USB radio
stick with boards in radio range, served on a Unix socket or a loopback TCP port. Prints
one line starting with "READY" on stdout when both exist, logs every frame it receives and sends on stderr, and
ends on SIGTERM or SIGINT (removing its link and socket).

Links:
  --ports-dir DIR        folder for the link COMn to the pty (created if missing)
  --com N                COM number of the link (1..256)
  --own-pty              make the pty the controlling terminal of a new session of the
                         simulator, so that a program that opens the port (Wine's
                         wineserver) cannot take it and is not hung up when the line closes
  --stick-socket PATH    serve the virtual USB radio stick on this Unix socket
  --stick-tcp PORT       serve the same stick on TCP port PORT of 127.0.0.1 (beside or
                         instead of the socket; 0: a free port, named on the READY line as
                         stick-tcp=127.0.0.1:PORT), for programs without Unix sockets
  --stick-prefix XX      serial-number prefix of the stick (default: $KELVARO_STICK_PREFIX,
                         else "PL"); the serial number is the prefix + "SIM00001"
  --stick-version X.Y    version text the stick reports (default 1.3)
  --boards N             boards in radio range of the stick, 0..8 (default 2)
  --baud N               pace the pty as a real 8E1 line of N baud (2400: about 4.6 ms a
                         byte): answers go out byte by byte and only after the request's
                         own wire time; default 0 sends at once

Devices:
  --meter ADDR ...       an option board at M-Bus primary address ADDR (0..250), one per
                         value; the first four are also entered in dongle meter slots 1..4
  --mask-keys            the dongle returns keys masked: fourteen 0x2A bytes and the key's
                         CRC-16 (wireless M-Bus CRC of the 16 key bytes), low byte first
  --short-meter-reply    meter slot replies in the short form (L 104: text at record offset
                         57, clock at 81..85) instead of the long form (L 126: text at 75,
                         clock at 100..104)
  --eeprom FILE          EEPROM image (raw bytes; beyond its end reads give 0xFF); default
                         a generated 64 KiB pattern
  --restart-delay MS     silence after a firmware download before the restart poll is
                         answered (default 5000)
  --poll-meter SECONDS   every SECONDS the dongle polls the program as a meter (SND_NKE and
                         REQ_UD2 to 0xFE, the two acknowledged long frames) and logs whether
                         the answers were the expected frames
  --log-interval MS      gap between listening-log telegrams of the stick (default 2000)
  --moving-meters N      N meters around the dongle and the boards transmit on their own,
                         in place of the fixed neighbours: each at its interval with a
                         signal strength that wanders about its own mean (from about -55
                         dBm for the first to about -105 for the last); the last one sends
                         installation requests (C 0x46). The dongle's list of the last ten
                         telegrams holds their newest ones, and the stick's listening log
                         delivers each of their telegrams as it is sent, encrypted in
                         security mode 5 with the meter's key. The first ones are the
                         option boards of --meter (so they stand in the dongle's slots).
                         Meters, keys and signal strengths follow from --seed
  --moving-interval S    the meters' mean interval in seconds (each from S/2 to 3S/2;
                         default 30)
  --key-list FILE        write the moving meters' keys there (MANUFACTURER;ID;KEY lines,
                         mode 0600), as a key list that came with the meters
  --state FILE           keep the dongle and board states in FILE (read at start, written
                         after every change)

A sequence of dongles (for batches), in place of the one dongle:
  --dongle-sequence N    N dongles with the addresses 40000001 .. 4000000N (hex) and the
                         serial numbers S0000001 .. come onto the line one after the
                         other, each in the dongle's start state
  --swap-pause MS        a dongle is unplugged MS after the last settings write it took
                         (default 3000)
  --swap-gap MS          the line stays without a dongle for MS before the next one is
                         connected (default 1000)
  --sequence-mute K      dongle K answers its first frame and then nothing (repeatable)

Faults (all drawn from one generator; the same seed and input give the same run). They
apply to what the simulator sends on the pty, and to the radio hop behind the stick:
  --seed N               seed of the fault generator and of the moving meters (default 1)
  --drop-frames P        probability (0..1) that a frame the simulator sends is lost; over
                         the stick a lost radio answer gives the error reply 0xA3
  --corrupt-bytes P      probability that a byte it sends is changed; over the stick a
                         corrupted radio answer gives the error reply 0xA6
  --delay-max-ms N       delay every frame it sends on the pty by 0..N ms more
  --stray-byte P         probability that one noise byte (0x00 or 0xFF, as a line turning
                         round gives) goes on the pty before a frame it sends
  --stray-value N        the stray byte is always N (0..255) instead
  --silent-after N       answer nothing on the pty after N received frames
  --hangup-after N       close the pty (hang up) after N received frames

Start state (without --state, or for anything the state file does not hold):
  dongle  address 12345678, manufacturer 0x2ED2 (KVR), version 01, device type 0x0E,
          options 0x03 (M-Bus and radio enabled, encryption off),
          key 000102030405060708090A0B0C0D0E0F, version text KDG-1.05-2, HW no 00000001,
          serial no 00000001; meter slots erased (options 00, state 255, address 0,
          address blocks FF, T1 900, T2 4, keys FF), except slot k for the k-th --meter:
          options 0F, state 1, the board's address and identity, IEK and KEY
          00112233445566778899AABBCCDDEEFF
  boards  board k (1..N) in radio range: a dongle like the one above with address 2100000k
          and the same key; its encryption option decides whether the stick needs that key
  option  the board at ADDR: identification number 0x31000000 + ADDR (31000001 for
  boards  address 1), manufacturer KVR, version 01, water; valve open, volume 123.456,
          clock = the computer's local time. Secure commands (CI 0x5A) and encrypted
          answers use the KEY of the first dongle slot holding the address; it answers
          encrypted when that slot is enabled without "no encryption on M-Bus" (bit 3)
  stick   no key, no board selected, listening log off; relayed answers arrive plain

Changes go through the protocol (set dongle settings, set meter settings, serial numbers).
)";
}

bool parse_options(int argc, char** argv, SimOptions& o, std::string& error) {
  // The environment is read before the loop, so --stick-prefix on the command line wins. An empty
  // variable falls back to "PL" like an unset one.
  if (const char* prefix = std::getenv("KELVARO_STICK_PREFIX")) o.stick_prefix = prefix;
  if (o.stick_prefix.empty()) o.stick_prefix = "PL";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // value captures i by reference and steps it onto the value, so the loop skips that argument.
    // A flag in last place fails with "needs a value".
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // number and probability build on value. Their error names the flag, the text and the range,
    // for example --com: "0" is not a number from 1 to 256.
    auto number = [&](long lo, long hi, long& out) {
      const char* text = nullptr;
      if (!value(text)) return false;
      if (!to_long(text, lo, hi, out)) {
        error = arg + ": \"" + text + "\" is not a number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
      }
      return true;
    };
    auto probability = [&](double& out) {
      const char* text = nullptr;
      if (!value(text)) return false;
      if (!to_probability(text, out)) {
        error = arg + ": \"" + text + "\" is not a probability from 0 to 1";
        return false;
      }
      return true;
    };
    // A flag given twice keeps its last value, except --meter, which appends.
    const char* text = nullptr;
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--ports-dir") {
      if (!value(text)) return false;
      o.ports_dir = text;
    } else if (arg == "--com") {
      // --com accepts only 1..256, so com stays 0 exactly when the flag never appeared; the check
      // after the loop relies on this.
      if (!number(1, 256, n)) return false;
      o.com = static_cast<int>(n);
    } else if (arg == "--own-pty") {
      o.own_pty = true;
    } else if (arg == "--stick-socket") {
      if (!value(text)) return false;
      o.stick_socket = text;
    } else if (arg == "--stick-tcp") {
      // 0 asks for any free port, which is distinct from the default -1 meaning no TCP listener.
      if (!number(0, 65535, n)) return false;
      o.stick_tcp_port = static_cast<int>(n);
    } else if (arg == "--stick-prefix") {
      if (!value(text)) return false;
      o.stick_prefix = text;
    } else if (arg == "--stick-version") {
      if (!value(text)) return false;
      o.stick_version = text;
    } else if (arg == "--boards") {
      if (!number(0, 8, n)) return false;
      o.boards = static_cast<int>(n);
    } else if (arg == "--state") {
      if (!value(text)) return false;
      o.state_file = text;
    } else if (arg == "--eeprom") {
      if (!value(text)) return false;
      o.eeprom_file = text;
    } else if (arg == "--baud") {
      if (!number(0, 1000000, n)) return false;
      o.baud = static_cast<int>(n);
    } else if (arg == "--meter") {
      if (!number(0, 250, n)) return false;
      o.meters.push_back(static_cast<int>(n));
      // After one required address, following arguments are taken as more addresses while they
      // parse as 0..250, so --meter 1 2 --boards 3 gives {1, 2}. The first argument that fails
      // ends the list and is read as a flag, so in --meter 1 300 the 300 is rejected as an unknown
      // option. Duplicate addresses are kept.
      while (i + 1 < argc && to_long(argv[i + 1], 0, 250, n)) {
        o.meters.push_back(static_cast<int>(n));
        ++i;
      }
    } else if (arg == "--mask-keys") {
      o.mask_keys = true;
    } else if (arg == "--short-meter-reply") {
      o.short_meter_reply = true;
    } else if (arg == "--restart-delay") {
      if (!number(0, 600000, n)) return false;
      o.restart_delay_ms = static_cast<int>(n);
    } else if (arg == "--poll-meter") {
      if (!number(0, 86400, n)) return false;
      o.poll_meter_seconds = static_cast<int>(n);
    } else if (arg == "--log-interval") {
      if (!number(50, 600000, n)) return false;
      o.log_interval_ms = static_cast<int>(n);
    } else if (arg == "--moving-meters") {
      if (!number(0, 1000, n)) return false;
      o.moving_meters = static_cast<int>(n);
    } else if (arg == "--moving-interval") {
      if (!number(1, 86400, n)) return false;
      o.moving_interval_s = static_cast<int>(n);
    } else if (arg == "--key-list") {
      const char* text = nullptr;
      if (!value(text)) return false;
      o.key_list_file = text;
    } else if (arg == "--seed") {
      // The bound 0x7FFFFFFF makes every accepted seed fit both long and the uint32_t it is cast
      // to.
      if (!number(0, 0x7FFFFFFF, n)) return false;
      o.faults.seed = static_cast<uint32_t>(n);
    } else if (arg == "--drop-frames") {
      if (!probability(o.faults.drop_frames)) return false;
    } else if (arg == "--corrupt-bytes") {
      if (!probability(o.faults.corrupt_bytes)) return false;
    } else if (arg == "--stray-byte") {
      if (!probability(o.faults.stray_byte)) return false;
    } else if (arg == "--stray-value") {
      if (!number(0, 255, n)) return false;
      o.faults.stray_value = static_cast<int>(n);
    } else if (arg == "--delay-max-ms") {
      if (!number(0, 60000, n)) return false;
      o.faults.delay_max_ms = static_cast<int>(n);
    } else if (arg == "--silent-after") {
      // Both counts are of received frames, so 0 acts from the first frame on.
      if (!number(0, 0x7FFFFFFF, n)) return false;
      o.faults.silent_after = n;
    } else if (arg == "--hangup-after") {
      if (!number(0, 0x7FFFFFFF, n)) return false;
      o.faults.hangup_after = n;
    } else if (parse_sequence_option(argc, argv, i, o.sequence, error)) {
      if (!error.empty()) return false;
    } else {
      error = "unknown option " + arg + " (see --help)";
      return false;
    }
  }
  // --help skips the required-flag checks, so --help alone succeeds. Flags after it are still
  // parsed, and a bad one still fails.
  if (o.help) return true;
  if (o.ports_dir.empty() || o.com == 0) {
    error = "--ports-dir and --com are required (see --help)";
    return false;
  }
  // The prefix must be exactly two characters, whether it came from the flag, the environment or
  // the fallback. A three-letter KELVARO_STICK_PREFIX fails here even without --stick-prefix.
  if (o.stick_prefix.size() != 2) {
    error = "the stick serial prefix must be two characters, not \"" + o.stick_prefix + "\"";
    return false;
  }
  return true;
}
