// The simulator's event loop: one thread, poll() over the pty, the stick socket and a
// signal pipe; devices answer with frames that the output queues send when they are due.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dongle.h"
#include "dongle_sequence.h"
#include "faults.h"
#include "frames.h"
#include "meter_poll.h"
#include "moving_meters.h"
#include "neighbours.h"
#include "option_board.h"
#include "options.h"
#include "output_queue.h"
#include "state_file.h"
#include "stick.h"

class Simulator {
 public:
  explicit Simulator(const SimOptions& options);
  ~Simulator();

  // Creates the pty, its link and the socket; false with a message on stderr when not.
  bool open();
  // The READY line's text.
  std::string ready_line() const;
  // Runs until SIGTERM or SIGINT; returns the exit code.
  int run();

 private:
  void read_pty(long long now_us);
  void handle_pty_frame(const Frame& frame, long long now_us);
  void send_pty(const Bytes& bytes, long long now_us, int delay_ms, const char* who);
  int request_wire_ms(const Frame& request) const;
  void hang_up();
  void send_meter_poll(const Bytes& request, long long now_us);
  void meter_poll_step(const Frame* answer, long long now_us);
  void accept_client(int listener);
  void read_client(long long now_us);
  bool client_hung_up() const;
  void close_client(const char* why);
  void send_client(const Bytes& bytes, long long due_us);
  void timers(long long now_us);
  bool write_key_list() const;
  void save_if_changed();
  long long next_wake_us(long long now_us) const;
  DongleState wired_start_state(uint32_t id) const;
  bool sequence_answers(long long now_ms);
  void sequence_after(const std::string& dongle_log, long long now_ms);

  SimOptions options_;
  Faults faults_;
  Bytes eeprom_;
  std::vector<OptionBoard> meters_;
  std::vector<HeardMeter> heard_;
  MovingMeters moving_{0, 1, 0};
  std::time_t logged_up_to_s_ = 0;  // the moving meters' telegrams up to here went to the log
  DongleWorld world_, radio_world_;
  std::unique_ptr<Dongle> dongle_;
  DongleSequence sequence_;
  std::vector<Dongle> boards_;
  std::unique_ptr<Stick> stick_;
  MeterPoll meter_poll_;

  int master_ = -1, slave_ = -1;
  std::string pty_path_, link_path_;
  FrameReader pty_reader_;
  OutputQueue pty_out_;
  long long pty_last_byte_us_ = 0;
  long frames_received_ = 0;

  int unix_listen_ = -1, tcp_listen_ = -1, client_ = -1;
  int tcp_port_ = 0;
  FrameReader client_reader_;
  OutputQueue client_out_;

  long long next_log_us_ = 0;
  long long next_poll_us_ = 0;
  long long poll_deadline_us_ = 0;
};
