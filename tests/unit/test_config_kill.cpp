// The configuration file while a process that rewrites it is killed (SIGKILL) at random
// moments, 200 times: it must always read back as one whole text, the old or the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/settings.h"
#include "platform/config_file.h"

namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A text of the size the login store gives a file with several users.
std::string store_text(char fill, size_t records) {
  std::string text = "COM  3;\nUsers:\n";
  for (size_t i = 0; i < records; ++i) text += std::string(250, fill) + "\n";
  return text;
}

TEST(ConfigFileKilled, ReadsBackWholeOldOrWholeNewTextEveryTime) {
  char folder[] = "/tmp/kelvaro-kill-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("KELVARO_DATA_DIR", folder, 1);
  std::filesystem::create_directories(settings::config_dir());
  const std::string old_text = store_text('o', 20);
  const std::string new_text = store_text('n', 28);
  wrCfgFile(old_text.c_str());

  // Kills spread over two cycles of the child's writes, however long a write takes here (a
  // flush to a busy disk can take tens of milliseconds).
  const auto cycle_start = std::chrono::steady_clock::now();
  wrCfgFile(new_text.c_str());
  wrCfgFile(old_text.c_str());
  const auto cycle_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - cycle_start).count();
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay_us(0, std::max<long>(20000, 2 * cycle_us));
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 200; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // stores the two texts in turn until killed
      for (;;) {
        wrCfgFile(new_text.c_str());
        wrCfgFile(old_text.c_str());
      }
    }
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string text = file_text(settings::config_file_path());
    ASSERT_TRUE(text == old_text || text == new_text) << "round " << round << ": " << text.size() << " bytes";
    (text == old_text ? old_seen : new_seen)++;
    char buffer[8192];
    ASSERT_EQ(rdCfgFile(buffer, sizeof buffer), 1) << buffer;
  }
  // Both texts were met: the kills did land in the middle of the rewriting.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
  int temporary_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(settings::config_dir()))
    if (entry.path().filename() != "Kelvaro.ini") ++temporary_files;
  std::printf("config kill: 200 kills, old text %d times, new text %d times, %d temporary files left\n", old_seen,
              new_seen, temporary_files);
  std::filesystem::remove_all(folder);
}

}  // namespace
