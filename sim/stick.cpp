/*
 * Plays the radio stick on the serial link. handle answers the stick's own commands, recognised by
 * a fixed header and a command byte 0x80..0x85, and hands every other frame to relay, which passes
 * it to the board picked by the last select. Each result is a list of transmissions whose delays
 * count from the triggering frame. The selection, the key and the logging flag persist between
 * calls, and the boards are shared with the caller by reference.
 */
#include "stick.h"

#include <algorithm>

Bytes board_address(const Dongle& board) {
  return Bytes(board.state.radio_address.begin(), board.state.radio_address.end());
}

// The code is placed right after a 0x0F byte, as the command byte is in a request, with the data
// following it.
Bytes Stick::stick_reply(uint8_t code, const Bytes& data) const {
  Bytes d = {0x72};
  put_le32(d, 0x00000001);
  put_le16(d, 0x2ED2);
  d.insert(d.end(), {0x13, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x0F, code});
  d.insert(d.end(), data.begin(), data.end());
  return build_long_frame(0xFB, 0x08, d);
}

// meters must not be empty. With three meters, successive calls pick meters 0, 1, 2, 0 and pass
// counters 1, 2, 3, 4; the counter passed wraps at 256.
Bytes Stick::next_logged_telegram(const std::vector<HeardMeter>& meters, std::time_t now) {
  const HeardMeter& m = meters[log_turn_ % meters.size()];
  ++log_turn_;
  return logged_telegram_frame(m, static_cast<uint8_t>(log_turn_), now);
}

std::vector<Transmission> Stick::handle(const Frame& f, long long now_ms, std::string& log) {
  const Bytes ack = {0xE5};
  const Bytes& d = f.data;
  const bool stick_command = f.kind == Frame::Long && f.a == 0xFB && d.size() >= 7 && d[0] == 0x7A && d[3] == 0 &&
                             d[4] == 0 && d[5] == 0x0F && d[6] >= 0x80 && d[6] <= 0x85;
  if (!stick_command) return relay(f, now_ms, log);
  const Bytes args(d.begin() + 7, d.end());
  switch (d[6]) {
    case 0x80: {
      log = "stick: scan, " + std::to_string(boards_.size()) + " board(s) in range";
      std::vector<Transmission> out;
      for (size_t i = 0; i < boards_.size(); ++i) {
        // Each board answers 100 ms after the one before: boards 0, 1 and 2 reply at 150, 250 and
        // 350 ms.
        out.push_back({static_cast<int>(150 + 100 * i), stick_reply(0x90, board_address(boards_[i]))});
      }
      return out;
    }
    case 0x81: {
      // Arguments that are too short fall through to the not-understood log, with no reply.
      if (args.size() < 8) break;
      const Bytes wanted(args.begin(), args.begin() + 8);
      // An all-zero address deselects. Otherwise the first board whose address matches is
      // selected, and a miss also clears any earlier selection.
      if (std::all_of(wanted.begin(), wanted.end(), [](uint8_t b) { return b == 0; })) {
        selected_ = -1;
        log = "stick: board deselected";
        return {{5, ack}};
      }
      for (size_t i = 0; i < boards_.size(); ++i) {
        if (board_address(boards_[i]) == wanted) {
          selected_ = static_cast<int>(i);
          log = "stick: board " + hex_text(wanted) + " selected";
          return {{20, ack}};
        }
      }
      selected_ = -1;
      log = "stick: board " + hex_text(wanted) + " not in range";
      return {{300, stick_reply(0xA0, {})}};
    }
    case 0x82: {
      if (args.size() < 16) break;
      Key k;
      std::copy(args.begin(), args.begin() + 16, k.begin());
      key_ = k;
      log = "stick: key given";
      return {{5, ack}};
    }
    case 0x83: {
      Bytes text(version_.begin(), version_.end());
      text.push_back(0x00);
      log = "stick: version " + version_;
      return {{10, stick_reply(0x93, text)}};
    }
    case 0x84:
    case 0x85:
      logging_ = d[6] == 0x84;
      log = logging_ ? "stick: listening log on" : "stick: listening log off";
      return {{5, ack}};
    default:
      break;
  }
  log = "stick: command not understood, ignored";
  return {};
}

std::vector<Transmission> Stick::relay(const Frame& f, long long now_ms, std::string& log) {
  if (selected_ < 0 || static_cast<size_t>(selected_) >= boards_.size()) {
    log = "stick: no board selected, nothing to relay to";
    return {{300, stick_reply(0xA0, {})}};
  }
  Dongle& board = boards_[static_cast<size_t>(selected_)];
  // Acks and frames to other addresses still need a selected board, but they get error 0xA2.
  if (f.kind == Frame::Ack || f.a != 0xFB) {
    log = "stick: relayed, but the board only answers on address 0xFB";
    return {{600, stick_reply(0xA2, {})}};
  }
  // An encrypted board stays silent unless the stick holds exactly its key.
  if (board.encrypted() && (!key_ || *key_ != board.state.key)) {
    log = key_ ? "stick: board does not answer (stick key differs from the board's)"
               : "stick: board does not answer (the stick has no key)";
    return {{600, stick_reply(0xA1, {})}};
  }
  std::string board_log;
  std::vector<Bytes> answers = board.handle(f, true, now_ms, board_log);
  log = "relayed to board " + hex_text(board_address(board)) + ": " + board_log;
  std::vector<Transmission> out;
  for (Bytes& a : answers) {
    // Each answer yields exactly one transmission: a dropped answer becomes error 0xA3, a
    // corrupted one 0xA6, and only an intact one is sent as is.
    if (faults_.drop_frame()) {
      log += " [FAULT: radio answer lost, error 0xA3]";
      out.push_back({600, stick_reply(0xA3, {})});
    } else if (faults_.corrupt(a)) {
      log += " [FAULT: radio answer corrupted, error 0xA6]";
      out.push_back({80, stick_reply(0xA6, {})});
    } else {
      out.push_back({60, a});
    }
  }
  return out;
}
