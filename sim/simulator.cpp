/*
 * Runs the simulator as one poll loop over a signal pipe, the pty master, the stick listeners and
 * the single stick client. Pty frames go to the wired dongle (address 0xFB) or the option boards
 * in meters_, and their answers pass the fault generator into pty_out_. Client frames go to the
 * Stick, whose answers enter client_out_. Each turn then runs timers for the listening log, meter
 * polls and stale partial frames, flushes both queues at their due times, and saves changed
 * states. open must succeed before run.
 */
#include "simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "log.h"
#include "stick_listeners.h"
#include "platform/virtual_stick_protocol.h"

namespace {

// Self-pipe: the handler only writes one byte, and run polls the read end and returns 0 once it is
// readable.
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char c = 1;
  if (write(signal_pipe[1], &c, 1) < 0) {
    // Nothing to do: the loop is woken by another signal or ends anyway.
  }
}

// Wall-clock microseconds. One reading serves as due time for the queues, milliseconds for the
// dongle, and seconds for the boards and the stick log.
long long now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Bytes default_eeprom() {
  Bytes e(65536);
  const char head[] = "KELVARO-SIM EEPROM";
  // A filler pattern with the header text over its first bytes. sizeof head - 1 leaves out the
  // terminating zero.
  for (size_t i = 0; i < e.size(); ++i) e[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  std::copy(head, head + sizeof head - 1, e.begin());
  return e;
}

void set_raw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

const Key kMeterKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

}  // namespace

Simulator::Simulator(const SimOptions& options)
    : options_(options), faults_(options.faults), sequence_(options.sequence), pty_out_(options.baud) {
  eeprom_ = default_eeprom();
  for (int address : options_.meters) {
    // A board's identification number comes from its address: address 1 gives 0x31000001.
    meters_.emplace_back(static_cast<uint8_t>(address), 0x31000000u + static_cast<uint32_t>(address));
  }
  std::vector<HeardMeter> own;
  for (const auto& m : meters_) own.push_back({m.manufacturer, m.id, m.version, m.device_type, 0x40, 0x44});
  heard_ = heard_meters(own);
  moving_ = MovingMeters(options_.moving_meters, options_.moving_interval_s, options_.faults.seed, own);

  world_.mask_keys = options_.mask_keys;
  world_.short_meter_reply = options_.short_meter_reply;
  world_.restart_delay_ms = options_.restart_delay_ms;
  world_.eeprom = &eeprom_;
  // board_at returns a pointer into meters_ for the first board with that address. With duplicate
  // addresses, the later boards are never found.
  world_.board_at = [this](uint8_t address) -> OptionBoard* {
    for (auto& m : meters_) {
      if (m.address == address) return &m;
    }
    return nullptr;
  };
  if (moving_.empty()) {
    world_.heard_telegrams = [this](std::time_t now) { return statistics_entries(heard_, now); };
  } else {
    world_.heard_telegrams = [this](std::time_t now) { return moving_.statistics_entries(now); };
  }
  // The radio world is a copy without board_at, so dongles reached over the stick find no option
  // boards.
  radio_world_ = world_;
  radio_world_.board_at = nullptr;

  // wired_start_state reads meters_, so it runs only after the loop above has filled it.
  const uint32_t first = sequence_.enabled() ? DongleSequence::address_of(1) : 0x12345678u;
  dongle_ = std::make_unique<Dongle>(wired_start_state(first), world_);
  boards_.reserve(static_cast<size_t>(options_.boards));
  for (int i = 0; i < options_.boards; ++i) {
    boards_.emplace_back(default_dongle_state(0x21000001u + static_cast<uint32_t>(i)), radio_world_);
  }
  stick_ = std::make_unique<Stick>(options_.stick_prefix + "SIM00001", options_.stick_version, boards_, faults_);
}

DongleState Simulator::wired_start_state(uint32_t id) const {
  DongleState state = default_dongle_state(id);
  if (sequence_.enabled()) {
    char serial[16];
    // The serial is S followed by the id's distance from address_of(0) in seven digits; a distance
    // of 3 gives S0000003.
    std::snprintf(serial, sizeof serial, "S%07u", static_cast<unsigned>(id - DongleSequence::address_of(0)));
    state.serial_number = serial;
  }
  // Only the first four boards get dongle slots.
  for (size_t i = 0; i < meters_.size() && i < 4; ++i) state.slots[i] = slot_for_board(meters_[i], kMeterKey);
  return state;
}

Simulator::~Simulator() {
  if (!link_path_.empty()) unlink(link_path_.c_str());
  if (unix_listen_ >= 0) unlink(options_.stick_socket.c_str());
  for (int fd : {master_, slave_, client_, unix_listen_, tcp_listen_}) {
    if (fd >= 0) close(fd);
  }
}

bool Simulator::write_key_list() const {
  // Mode 0600 applies only when the file is created; an existing file is truncated and keeps its
  // mode. A short write counts as failure.
  const int fd = ::open(options_.key_list_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string text = moving_.key_list_text();
  const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  if (!written) std::fprintf(stderr, "kelvaro-sim: cannot write the key list %s\n", options_.key_list_file.c_str());
  return written;
}

bool Simulator::open() {
  if (!options_.key_list_file.empty() && !write_key_list()) return false;
  if (!options_.eeprom_file.empty()) {
    std::ifstream in(options_.eeprom_file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kelvaro-sim: cannot read the EEPROM image %s\n", options_.eeprom_file.c_str());
      return false;
    }
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shorter images are padded with 0xFF to 64 KiB, and longer ones are cut there.
    image.resize(65536, 0xFF);
    eeprom_ = image;
  }
  if (!options_.state_file.empty()) {
    // The map starts with the current states and is read back after loading. A missing state file
    // is no error and leaves the start states.
    NamedStates states;
    states["dongle"] = dongle_->state;
    for (size_t i = 0; i < boards_.size(); ++i) states["board" + std::to_string(i + 1)] = boards_[i].state;
    std::string error;
    struct stat st {};
    if (stat(options_.state_file.c_str(), &st) == 0) {
      if (!load_states(options_.state_file, states, error)) {
        std::fprintf(stderr, "kelvaro-sim: %s\n", error.c_str());
        return false;
      }
      dongle_->state = states["dongle"];
      for (size_t i = 0; i < boards_.size(); ++i) boards_[i].state = states["board" + std::to_string(i + 1)];
      log_line("state read from " + options_.state_file);
    }
  }

  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    std::fprintf(stderr, "kelvaro-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return false;
  }
  pty_path_ = ptsname(master_);
  set_raw(master_);
  // Nonblocking, so read_pty and flush return at once instead of waiting on the other side.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Holding the slave open keeps the master readable while no program has the port open,
  // and lets the line start in raw mode.
  slave_ = ::open(pty_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave_ >= 0) set_raw(slave_);
  // setsid fails in a process that already leads a group. That case is accepted when the process
  // already leads its own session, and TIOCSCTTY then makes the slave its controlling terminal.
  if (options_.own_pty && (slave_ < 0 || (setsid() < 0 && getsid(0) != getpid()) || ioctl(slave_, TIOCSCTTY, 0) != 0)) {
    std::fprintf(stderr, "kelvaro-sim: cannot make the pty the controlling terminal: %s\n", std::strerror(errno));
    return false;
  }

  mkdir(options_.ports_dir.c_str(), 0755);
  link_path_ = options_.ports_dir + "/COM" + std::to_string(options_.com);
  // An existing link is removed first because symlink fails on an existing name. mkdir's failure
  // on an existing folder is ignored.
  unlink(link_path_.c_str());
  if (symlink(pty_path_.c_str(), link_path_.c_str()) != 0) {
    std::fprintf(stderr, "kelvaro-sim: cannot create the link %s: %s\n", link_path_.c_str(), std::strerror(errno));
    link_path_.clear();
    return false;
  }

  std::string error;
  if (!options_.stick_socket.empty()) {
    unix_listen_ = listen_on_unix_socket(options_.stick_socket, error);
    if (unix_listen_ < 0) {
      std::fprintf(stderr, "kelvaro-sim: cannot serve the stick on %s: %s\n", options_.stick_socket.c_str(), error.c_str());
      return false;
    }
  }
  if (options_.stick_tcp_port >= 0) {
    tcp_listen_ = listen_on_loopback_port(options_.stick_tcp_port, tcp_port_, error);
    if (tcp_listen_ < 0) {
      std::fprintf(stderr, "kelvaro-sim: cannot serve the stick on 127.0.0.1 port %d: %s\n", options_.stick_tcp_port,
                   error.c_str());
      return false;
    }
  }

  // The pipe must exist before the handlers are installed, since on_signal writes into it.
  if (pipe(signal_pipe) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // With SIGPIPE ignored, writing to a closed peer returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

std::string Simulator::ready_line() const {
  std::string line = "READY pty=" + pty_path_ + " link=" + link_path_ + " com=" + std::to_string(options_.com);
  if (unix_listen_ >= 0) line += " stick=" + options_.stick_socket;
  if (tcp_listen_ >= 0) line += " stick-tcp=127.0.0.1:" + std::to_string(tcp_port_);
  if (unix_listen_ >= 0 || tcp_listen_ >= 0) line += " serial=" + stick_->serial;
  return line;
}

void Simulator::send_pty(const Bytes& bytes, long long now, int delay_ms, const char* who) {
  if (master_ < 0) return;
  Bytes out = bytes;
  // Faults apply in order: drop, corruption, extra delay, then a stray byte in front. The stray
  // byte itself is therefore never corrupted.
  if (faults_.drop_frame()) {
    log_bytes("pty", false, out, std::string(who) + ", FAULT: frame dropped");
    return;
  }
  const unsigned corrupted = faults_.corrupt(out);
  delay_ms += faults_.extra_delay_ms();
  std::string note = who;
  if (corrupted) {
    note += ", FAULT: " + std::to_string(corrupted) + " byte(s) corrupted";
    // The 8-bit checksum misses about one changed frame in 256: say so, for the fault runs.
    if (is_one_valid_frame(out)) note += ", still a valid frame";
  }
  uint8_t noise = 0;
  if (faults_.stray_byte(noise)) {
    out.insert(out.begin(), noise);
    note += ", FAULT: stray byte before it";
  }
  // Every answer already waits 5 ms, so only larger delays are noted.
  if (delay_ms > 5) note += ", in " + std::to_string(delay_ms) + " ms";
  log_bytes("pty", false, out, note);
  pty_out_.add(out, now + delay_ms * 1000LL);
}

void Simulator::hang_up() {
  for (int* fd : {&master_, &slave_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  // With master_ at -1, send_pty, read_pty, the poll loop and the meter-poll timer leave the pty
  // alone. Queued output is thrown away.
  pty_out_.clear();
  if (!link_path_.empty()) unlink(link_path_.c_str());
  link_path_.clear();
  log_line("FAULT: hung up the pty (closed, link removed)");
}

void Simulator::read_pty(long long now) {
  uint8_t buffer[512];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return;
  pty_last_byte_us_ = now;
  pty_reader_.feed(buffer, static_cast<size_t>(n));
  // The counters are sampled first so that only this read's skips are logged.
  const unsigned noise = pty_reader_.noise, bad = pty_reader_.bad_checksums;
  Frame frame;
  while (master_ >= 0 && pty_reader_.next(frame)) handle_pty_frame(frame, now);
  if (pty_reader_.noise != noise) log_line("pty: " + std::to_string(pty_reader_.noise - noise) + " stray byte(s) skipped");
  if (pty_reader_.bad_checksums != bad) log_line("pty: long frame with a wrong checksum skipped");
}

void Simulator::handle_pty_frame(const Frame& frame, long long now) {
  log_frame("pty", true, frame);
  ++frames_received_;
  const FaultSettings& f = faults_.settings;
  // frames_received_ already counts this frame, so hangup_after 2 answers two frames and hangs up
  // on the third. A negative setting never triggers.
  if (f.hangup_after >= 0 && frames_received_ > f.hangup_after) {
    hang_up();
    return;
  }
  if (f.silent_after >= 0 && frames_received_ > f.silent_after) {
    log_line("FAULT: silent, frame not answered");
    return;
  }
  // While a meter poll waits, an acknowledgement or a long frame with C 0x08 is taken as the
  // answer to that poll and goes no further.
  if (meter_poll_.waiting() && (frame.kind == Frame::Ack || (frame.kind == Frame::Long && frame.c == 0x08))) {
    meter_poll_step(&frame, now);
    return;
  }
  const long long now_ms = now / 1000;
  const std::time_t seconds = static_cast<std::time_t>(now / 1000000);
  if (frame.kind == Frame::Ack) return;
  if (frame.a == 0xFB) {
    if (!sequence_answers(now_ms)) return;
    std::string log;
    std::vector<Bytes> answers = dongle_->handle(frame, false, now_ms, log);
    log_line("dongle: " + log);
    if (!sequence_after(log, now_ms)) return;
    for (const Bytes& a : answers) send_pty(a, now, 5 + request_wire_ms(frame), "dongle");
    return;
  }
  for (auto& m : meters_) {
    // A long CI 0x52 frame to 0xFD reaches every board, so each updates its selection. Any other
    // frame is handled by the first addressed board only.
    if (!m.addressed(frame.a) && !(frame.a == 0xFD && frame.kind == Frame::Long && frame.ci() == 0x52)) continue;
    std::string log;
    const Bytes answer = m.handle(frame, dongle_->key_for_board(m.address), seconds, log);
    char who[40];
    std::snprintf(who, sizeof who, "option board %u", m.address);
    if (!log.empty()) log_line(std::string(who) + ": " + log);
    if (!answer.empty()) send_pty(answer, now, 5 + request_wire_ms(frame), who);
    if (frame.ci() != 0x52) return;
  }
}

// The program writes a request to the pty at once; on a real line its last byte arrives
// this much later, so the answer waits for it.
int Simulator::request_wire_ms(const Frame& request) const {
  // At 2400 baud a 10-byte request gives 10 * 11 * 1000 / 2400 = 45 ms, rounded down.
  return options_.baud > 0 ? static_cast<int>(request.raw.size() * 11 * 1000 / options_.baud) : 0;
}

void Simulator::send_meter_poll(const Bytes& request, long long now) {
  send_pty(request, now, 20, "dongle polls the meter");
  poll_deadline_us_ = now + 2000000;  // the meter's answer must come within 2 s
}

void Simulator::meter_poll_step(const Frame* answer, long long now) {
  std::string verdict;
  // A null answer means the 2 s deadline passed. An empty next sends nothing.
  const Bytes next = meter_poll_.answer(answer, verdict);
  log_line(verdict);
  if (!next.empty()) send_meter_poll(next, now);
}

void Simulator::accept_client(int listener) {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // A client that has just closed may not have been noticed yet: take what it left first.
  while (client_ >= 0 && client_hung_up()) read_client(now_us());
  if (client_ >= 0) {
    log_line("stick: a second client was refused (the stick is already open)");
    close(fd);
    return;
  }
  client_ = fd;
  client_reader_.clear();
  client_out_.clear();
  const std::string greeting = std::string(kVirtualStickGreeting) + stick_->serial + "\n";
  // The greeting is due at time 0, so the next flush sends it.
  client_out_.add(Bytes(greeting.begin(), greeting.end()), 0);
  log_line("stick: client connected, serial " + stick_->serial);
}

bool Simulator::client_hung_up() const {
  pollfd p{client_, POLLIN | POLLRDHUP, 0};
  // A zero-timeout poll that reports only a hang-up or error already pending.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

void Simulator::close_client(const char* why) {
  log_line(std::string("stick: client ") + why);
  close(client_);
  client_ = -1;
  client_out_.clear();
}

void Simulator::send_client(const Bytes& bytes, long long due_us) {
  if (client_ < 0) return;
  log_bytes("stick", false, bytes, describe_bytes(bytes));
  client_out_.add(bytes, due_us);
}

void Simulator::read_client(long long now) {
  uint8_t buffer[512];
  const ssize_t n = recv(client_, buffer, sizeof buffer, 0);
  // recv returning 0 means the peer closed. Errors other than EAGAIN and EINTR also close the
  // client.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    close_client("disconnected");
    return;
  }
  if (n < 0) return;
  client_reader_.feed(buffer, static_cast<size_t>(n));
  Frame frame;
  while (client_reader_.next(frame)) {
    log_frame("stick", true, frame);
    std::string log;
    const bool was_logging = stick_->logging();
    std::vector<Transmission> out = stick_->handle(frame, now / 1000, log);
    log_line(log);
    // When this request turned logging on, the log timer starts one interval from now, and moving
    // meters are reported from this second on.
    if (!was_logging && stick_->logging()) {
      next_log_us_ = now + options_.log_interval_ms * 1000LL;
      logged_up_to_s_ = static_cast<std::time_t>(now / 1000000);
    }
    for (const Transmission& t : out) send_client(t.bytes, now + t.delay_ms * 1000LL);
  }
}

void Simulator::timers(long long now) {
  if (client_ >= 0 && stick_->logging() && !moving_.empty()) {
    const auto now_s = static_cast<std::time_t>(now / 1000000);
    // Each pass asks for the telegrams between the mark and now, then moves the mark, so each
    // stretch of time is delivered once.
    for (const MeterTelegram& t : moving_.sent_between(logged_up_to_s_, now_s)) {
      char line[64];
      std::snprintf(line, sizeof line, "stick: listening log, telegram of meter %08x, %d dBm",
                    static_cast<unsigned>(moving_.meters()[t.meter].meter.id), t.dbm);
      log_line(line);
      send_client(moving_.logged_frame(t), now);
    }
    logged_up_to_s_ = now_s;
  } else if (client_ >= 0 && stick_->logging() && now >= next_log_us_) {
    // Without moving meters, one telegram of the fixed neighbours goes out per log interval.
    next_log_us_ = now + options_.log_interval_ms * 1000LL;
    send_client(stick_->next_logged_telegram(heard_, static_cast<std::time_t>(now / 1000000)), now);
  }
  if (options_.poll_meter_seconds > 0 && master_ >= 0) {
    if (meter_poll_.waiting() && now >= poll_deadline_us_) {
      meter_poll_step(nullptr, now);
    } else if (!meter_poll_.waiting() && now >= next_poll_us_ && !pty_reader_.partial() && pty_out_.empty()) {
      // A new round starts only when no frame is half read and no output is queued, so a poll
      // never interleaves with another frame.
      next_poll_us_ = now + options_.poll_meter_seconds * 1000000LL;
      // Polls that nobody read would reach a program that opens the port later: drop them.
      if (meter_poll_.last_round_unanswered() && slave_ >= 0) tcflush(slave_, TCIFLUSH);
      send_meter_poll(meter_poll_.start(), now);
    }
  }
  // A frame that stops half-way is forgotten after a second of silence.
  if (pty_reader_.partial() && now - pty_last_byte_us_ > 1000000) {
    pty_reader_.clear();
    log_line("pty: incomplete frame dropped after 1 s of silence");
  }
}

void Simulator::save_if_changed() {
  bool changed = dongle_->changed;
  // The flags are cleared even without a state file, so a later save happens only after a new
  // change.
  for (const auto& b : boards_) changed = changed || b.changed;
  if (!changed) return;
  dongle_->changed = false;
  for (auto& b : boards_) b.changed = false;
  if (options_.state_file.empty()) return;
  NamedStates states;
  states["dongle"] = dongle_->state;
  for (size_t i = 0; i < boards_.size(); ++i) states["board" + std::to_string(i + 1)] = boards_[i].state;
  std::string error;
  if (!save_states(options_.state_file, states, error)) log_line("state NOT saved: " + error);
}

long long Simulator::next_wake_us(long long now) const {
  // The 200 ms cap also bounds how late the meter-poll and moving-meter timers are checked, since
  // they add no wake time here.
  long long wake = now + 200000;
  wake = std::min(wake, pty_out_.next_due_us());
  wake = std::min(wake, client_out_.next_due_us());
  if (client_ >= 0 && stick_->logging()) wake = std::min(wake, next_log_us_);
  return wake;
}

int Simulator::run() {
  next_poll_us_ = now_us() + options_.poll_meter_seconds * 1000000LL;
  for (;;) {
    long long now = now_us();
    // Room for the signal pipe, the pty, two listeners and the client. The index variables record
    // where each landed, since absent ones are left out.
    pollfd fds[5];
    int count = 0;
    fds[count++] = {signal_pipe[0], POLLIN, 0};
    const int pty_at = master_ >= 0 ? count : -1;
    if (master_ >= 0) fds[count++] = {master_, POLLIN, 0};
    const int listeners_at = count;
    for (int listener : {unix_listen_, tcp_listen_}) {
      if (listener >= 0) fds[count++] = {listener, POLLIN, 0};
    }
    const int listeners_end = count;
    const int client_at = client_ >= 0 ? count : -1;
    if (client_ >= 0) fds[count++] = {client_, POLLIN, 0};
    const long long wait_us = next_wake_us(now) - now;
    // Rounded up so poll does not return just short of the due time: 1500 µs to wait gives 2 ms.
    const int timeout = wait_us <= 0 ? 0 : static_cast<int>((wait_us + 999) / 1000);
    if (::poll(fds, static_cast<nfds_t>(count), timeout) < 0 && errno != EINTR) {
      log_line(std::string("poll failed: ") + std::strerror(errno));
      return 1;
    }
    // The signal is checked before any input is served, so a stop request ends the loop at once.
    if (fds[0].revents & POLLIN) {
      log_line("stopping on a signal");
      return 0;
    }
    now = now_us();
    if (pty_at >= 0 && (fds[pty_at].revents & POLLIN)) read_pty(now);
    for (int i = listeners_at; i < listeners_end; ++i) {
      if (fds[i].revents & POLLIN) accept_client(fds[i].fd);
    }
    // client_ is checked again because accept_client can have read and closed it.
    if (client_at >= 0 && client_ >= 0 && (fds[client_at].revents & (POLLIN | POLLHUP | POLLERR))) read_client(now);
    timers(now);
    // Time is read again so bytes that fell due during handling go out in this same turn.
    now = now_us();
    if (master_ >= 0 && !pty_out_.flush(master_, now)) log_line(std::string("pty write failed: ") + std::strerror(errno));
    if (client_ >= 0 && !client_out_.flush(client_, now)) close_client("could not be written to");
    save_if_changed();
  }
}

// The simulator's side of a dongle sequence: which dongle is on the wired bus.
bool Simulator::sequence_answers(long long now_ms) {
  int connected = 0;
  const std::string change = sequence_.advance(now_ms, &connected);
  if (!change.empty()) log_line(change);
  // A newly connected dongle of the sequence starts from the wired start state with its own
  // address.
  if (connected) dongle_->state = wired_start_state(DongleSequence::address_of(connected));
  if (sequence_.answers(now_ms)) return true;
  log_line("sequence: no dongle answers");
  return false;
}

bool Simulator::sequence_after(const std::string& dongle_log, long long now_ms) {
  // Only dongle logs that start with "set " count as writes. For those, sequence_.written decides
  // whether the dongle still answers.
  if (dongle_log.rfind("set ", 0) != 0 || sequence_.written(now_ms)) return true;
  log_line("sequence: the dongle went quiet while the write went in");
  return false;
}
