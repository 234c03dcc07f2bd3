// A fixture with a configuration folder of its own: a fresh data folder for each test,
// named by KELVARO_DATA_DIR, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings.h"

class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvaro-config-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    data_dir_ = pattern;
    setenv("KELVARO_DATA_DIR", data_dir_.c_str(), 1);
    ASSERT_EQ(mkdir((data_dir_ + "/Pellorin").c_str(), 0775), 0);
    ASSERT_EQ(mkdir(settings::config_dir().c_str(), 0775), 0);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + data_dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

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
};
