// A fixture with a configuration folder of its own: a fresh data folder for each test,
// named by KELVARO_DATA_DIR, removed afterwards. Shared by the Linux and the Windows tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/settings.h"

class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kelvaro-config-") + std::to_string(process_id()) + "-" + test->name();
    for (char& c : name)
      if (c == '/') c = '-';  // the instance of a parameterized test
    data_dir_ = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(data_dir_);
    ASSERT_TRUE(set_data_dir(data_dir_));
    std::filesystem::create_directories(settings::config_dir());
  }
  void TearDown() override { std::filesystem::remove_all(data_dir_); }

  void store(const std::string& content) {
    std::ofstream(settings::config_file_path(), std::ios::binary) << content;
  }
  std::string stored() {
    std::ifstream file(settings::config_file_path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  std::string data_dir_;

 private:
#ifdef _WIN32
  // Through the C runtime, whose copy of the environment is the one getenv reads.
  static bool set_data_dir(const std::string& dir) { return _putenv_s("KELVARO_DATA_DIR", dir.c_str()) == 0; }
  static int process_id() { return _getpid(); }
#else
  static bool set_data_dir(const std::string& dir) { return setenv("KELVARO_DATA_DIR", dir.c_str(), 1) == 0; }
  static int process_id() { return getpid(); }
#endif
};
