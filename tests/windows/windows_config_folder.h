// A fresh configuration folder for each test, named by KELVARO_DATA_DIR, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings.h"

// Gives each test its own configuration folder under the temp directory, named by process ID and
// test name, so runs and tests share no files.
class WindowsConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    data_dir_ = std::string(temp) + "kelvaro-config-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removes anything left from an earlier run with the same name.
    std::filesystem::remove_all(data_dir_);
    ASSERT_EQ(_putenv_s("KELVARO_DATA_DIR", data_dir_.c_str()), 0);
    // config_dir is read after KELVARO_DATA_DIR is set, so it points into the fresh folder.
    std::filesystem::create_directories(settings::config_dir());
  }
  void TearDown() override { std::filesystem::remove_all(data_dir_); }

  // Binary mode stores and reads back the bytes without line-end translation.
  void store(const std::string& content) { std::ofstream(settings::config_file_path(), std::ios::binary) << content; }
  std::string stored() {
    std::ifstream file(settings::config_file_path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  std::string data_dir_;
};
