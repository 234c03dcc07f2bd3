// Figures of the window in process, each printed beside its floor (bench/run runs these).
// Benchmarks only: nothing here fails on a figure.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gui_harness.h"
#include "mbus/mbus_frame.h"
#include "pty_pair.h"
#include "x_click.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

double cpu_seconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The dongle's settings reply (plain): long header of the dongle, then the 33-byte record.
std::vector<uint8_t> dongle_settings_reply() {
  std::vector<uint8_t> data = {0x72, 0x78, 0x56, 0x34, 0x12, 0xD2, 0x2E, 0x01, 0x0E, 0x10, 0x00, 0x00, 0x00, 0x0F, 0x0A,
                               0x03};
  for (int i = 0; i < 8; ++i) data.push_back(0xFF);
  for (uint8_t b : {0x78, 0x56, 0x34, 0x12, 0xD2, 0x2E, 0x01, 0x0E}) data.push_back(b);
  for (int i = 0; i < 16; ++i) data.push_back(static_cast<uint8_t>(i));
  MBUS_create_long_frame(0xFB, 0x08, data.data(), static_cast<uint8_t>(data.size()));
  uint16_t length = 0;
  const uint8_t* frame = MBUS_get_raw_frame(&length);
  std::vector<uint8_t> bytes(frame, frame + length);
  MBUS_reset_parser();
  return bytes;
}

class Bench : public GuiTest {
 protected:
  // The window connected to a pty that the bench plays the dongle on.
  void connectToPty(PtyPair& pty) {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.linkAs(ports_dir, 5));
    writeConfig("COM  5;\n");
    command(Kelvaro::ID_COM_SEARCH);
    command(Kelvaro::ID_CONNECT);
    ASSERT_EQ(window().com_connected, 1) << traceText();
  }

  // One turn of the event loop without sleeping longer than 0.2 ms.
  void spin() {
    app()->runWhileEvents();
    app()->runOneEvent(false);
    usleep(200);
  }
};

TEST_F(Bench, ReplyLatency) {
  PtyPair pty;
  connectToPty(pty);
  const std::vector<uint8_t> reply = dongle_settings_reply();
  std::mt19937 random(1);
  std::uniform_int_distribution<int> gap_ms(0, 99);  // the previous reply was seen at a tick
  std::vector<double> latencies;
  for (int i = 0; i < 200; ++i) {
    command(Kelvaro::ID_DONGLE_GET);  // empties the tab and awaits the reply
    pty.drain(0);
    const auto until = Clock::now() + std::chrono::milliseconds(gap_ms(random));
    while (Clock::now() < until) spin();  // a random phase against the 100 ms tick
    const auto written = Clock::now();
    pty.send(reply);
    while (window().dongle_tab.id_field->getText().empty() && ms_since(written) < 2000) spin();
    latencies.push_back(ms_since(written));
  }
  std::printf("reply latency over 200 replies: median %.1f ms, p99 %.1f ms | floor: 0 ms, a pty takes no line "
              "time (a 100 ms receive poll alone would give a median 50.0 ms, p99 99.0 ms)\n",
              percentile(latencies, 0.5), percentile(latencies, 0.99));
}

TEST_F(Bench, IdleWithPortOpen) {
  PtyPair pty;
  connectToPty(pty);
  const double cpu_start = cpu_seconds();
  const auto start = Clock::now();
  while (ms_since(start) < 30000) app()->runOneEvent(true);  // sleeps until the next event
  const double cpu = cpu_seconds() - cpu_start;
  const double wall = ms_since(start) / 1000.0;
  std::printf("idle 30 s with a port open: CPU %.3f s = %.3f %% of one core | goal: under 0.5 %%\n", cpu,
              100.0 * cpu / wall);
}

// A line that sends junk without end: random bytes, or 0xE5 after 0xE5, paced at 2400 baud
// (one byte every 4.6 ms, as a UART hands them over). The program's thread must stay nearly
// idle and a click on a page tab must be answered at once.
class NoisyLineBench : public Bench {
 protected:
  struct Figures {
    double cpu_percent;
    double click_median_ms;
    double click_worst_ms;
    int trace_lines;
  };

  Figures run(bool random_bytes, double seconds) {
    PtyPair pty;
    connectToPty(pty);
    window().onCmdrs232INClear(nullptr, 0, nullptr);
    std::atomic<bool> stop{false};
    std::thread line([&] {
      std::mt19937 random(7);
      uint8_t byte = 0xE5;
      while (!stop) {
        if (random_bytes) byte = static_cast<uint8_t>(random());
        pty.send({byte});
        std::this_thread::sleep_for(std::chrono::microseconds(4583));
      }
    });
    FXTabBook* book = window().tab_book;
    std::vector<double> clicks;
    const double cpu_start = cpu_seconds(RUSAGE_THREAD);
    const auto start = Clock::now();
    auto next_click = start + std::chrono::milliseconds(500);
    while (ms_since(start) < seconds * 1000) {
      app()->runOneEvent(true);
      if (Clock::now() < next_click) continue;
      // A click on the tab that is not shown, sent through the X server like the user's.
      const int wanted = book->getCurrent() == 0 ? 1 : 0;
      FXWindow* tab = book->childAtIndex(2 * wanted);
      const auto clicked = Clock::now();
      send_click(app()->getDisplay(), tab->id());
      // A click not answered within 30 s, or past the run's end, counts as what it waited.
      while (book->getCurrent() != wanted && ms_since(clicked) < 30000 && ms_since(start) < seconds * 1000 + 30000)
        app()->runOneEvent(true);
      clicks.push_back(ms_since(clicked));
      next_click = Clock::now() + std::chrono::milliseconds(500);
    }
    const double cpu = cpu_seconds(RUSAGE_THREAD) - cpu_start;
    const double wall = ms_since(start) / 1000.0;
    stop = true;
    line.join();
    command(Kelvaro::ID_DISCONNECT);
    const std::string trace = window().trace_text->getText().text();
    return {100.0 * cpu / wall, percentile(clicks, 0.5), percentile(clicks, 1.0),
            static_cast<int>(std::count(trace.begin(), trace.end(), '\n'))};
  }

  void print(const char* what, const Figures& f, double seconds) {
    std::printf("noisy line, %s for %.0f s: CPU %.1f %% of one core, click on a tab answered in median %.1f ms, "
                "worst %.1f ms, %d trace lines | goal: under 5 %% at 2400 baud, clicks within 100 ms\n",
                what, seconds, f.cpu_percent, f.click_median_ms, f.click_worst_ms, f.trace_lines);
  }
};

TEST_F(NoisyLineBench, JunkAt2400Baud) {
  print("random bytes at 2400 baud", run(true, 20), 20);
}

TEST_F(NoisyLineBench, EndlessAcknowledgementsAt2400Baud) {
  print("0xE5 without end at 2400 baud", run(false, 20), 20);
}

TEST_F(Bench, ComSearch) {
  window();
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    command(Kelvaro::ID_COM_SEARCH);
    times.push_back(ms_since(start));
  }
  std::printf("COM search over 100 names, no ports: median %.2f ms, worst %.2f ms of 20 | goal: under 50 ms\n",
              percentile(times, 0.5), percentile(times, 1.0));
}

// Last: the long text it leaves would weigh on the figures after it.
TEST_F(Bench, TraceConsole) {
  Kelvaro& w = window();
  std::string line = "Rx: ";
  for (int i = 0; i < 32; ++i) line += "A5 ";
  line += "\n";
  const long rss_before = peak_rss_kb();
  // The run stops after about 90 s: the figures then cover the whole batches written so far.
  constexpr int kLines = 200000, kBatch = 10000, kRowsPerBurst = 8;
  constexpr double kBudgetMs = 90000;
  std::vector<double> batch_ms;
  double slowest_entry_ms = 0;  // the entries that drop the oldest part of a full trace
  const auto run_start = Clock::now();
  int written = 0;
  bool out_of_time = false;
  while (written < kLines && !out_of_time) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch && !out_of_time; ++i) {
      const auto entry_start = Clock::now();
      w.writeToRS232IN(line.c_str());
      slowest_entry_ms = std::max(slowest_entry_ms, ms_since(entry_start));
      // The program writes a frame's dump (at most 9 rows) from one handler and then returns
      // to the event loop. Bursts of a thousand rows without a turn of the loop would leave
      // the X events of every row's re-layout queued in Xlib, which then holds far more
      // memory than the text.
      if (i % kRowsPerBurst == kRowsPerBurst - 1) {
        app()->runWhileEvents();
        out_of_time = ms_since(run_start) > kBudgetMs;
      }
    }
    if (out_of_time) break;
    batch_ms.push_back(ms_since(start));
    written += kBatch;
    std::fprintf(stderr, "trace console: %d lines, last 10000 in %.0f ms, peak RSS grew %.1f MB for %.1f MB of text\n",
                 written, batch_ms.back(), (peak_rss_kb() - rss_before) / 1024.0, w.trace_text->getLength() / 1048576.0);
  }
  if (batch_ms.empty()) {
    std::printf("trace console: not even 10000 dump lines within 90 s\n");
    return;
  }
  const double text_mb = w.trace_text->getLength() / 1048576.0;
  const double growth_mb = (peak_rss_kb() - rss_before) / 1024.0;
  std::printf("trace console, %d of 200000 dump lines%s: first 10000 %.0f ms, last 10000 %.0f ms | goal: last within "
              "1.2x of first | ratio %.2f\n",
              written, written < kLines ? " (stopped after 90 s)" : "", batch_ms.front(), batch_ms.back(),
              batch_ms.back() / batch_ms.front());
  std::printf("trace console memory: peak grew %.1f MB for %.1f MB of text | floor: the text itself | ratio %.2f\n",
              growth_mb, text_mb, growth_mb / text_mb);
  std::printf("trace console bounded: holds %.1f MB after %.1f MB written, slowest entry %.1f ms | goal: under the "
              "100 ms a poll tick lasts\n",
              text_mb, written * line.size() / 1048576.0, slowest_entry_ms);
}

}  // namespace
