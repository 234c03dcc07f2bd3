// Settings of the installation: environment overrides and the login key's sources.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/settings.h"
#include "build_settings.h"

namespace {

// With the variables unset, both values fall back to the build defaults. Set, the code is returned
// as given and the data folder replaces the root of the configuration path. Both are unset at the
// end so later tests see defaults.
TEST(Settings, EnvironmentOverridesTheBuildDefaults) {
  unsetenv("KELVARO_SERVICE_CODE");
  unsetenv("KELVARO_DATA_DIR");
  EXPECT_EQ(settings::service_access_code(), KELVARO_DEFAULT_SERVICE_CODE);
  EXPECT_EQ(settings::config_file_path(), std::string(KELVARO_DEFAULT_DATA_DIR) + "/Pellorin/Kelvaro/Kelvaro.ini");

  setenv("KELVARO_SERVICE_CODE", "@abc_12345678;", 1);
  setenv("KELVARO_DATA_DIR", "/srv/site", 1);
  EXPECT_EQ(settings::service_access_code(), "@abc_12345678;");
  EXPECT_EQ(settings::config_file_path(), "/srv/site/Pellorin/Kelvaro/Kelvaro.ini");
  unsetenv("KELVARO_SERVICE_CODE");
  unsetenv("KELVARO_DATA_DIR");
}

// In a fresh temporary data folder there is no key until the loginkey file exists. Its trailing
// space and line ending are trimmed, the environment variable wins over the file, and the folder
// is removed at the end.
TEST(Settings, LoginKeyComesFromTheEnvironmentOrTheConfigurationFolder) {
  char pattern[] = "/tmp/kelvaro-settings-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string data_dir = pattern;
  setenv("KELVARO_DATA_DIR", data_dir.c_str(), 1);
  unsetenv("KELVARO_LOGINKEY");
  ASSERT_EQ(mkdir((data_dir + "/Pellorin").c_str(), 0775), 0);
  ASSERT_EQ(mkdir((data_dir + "/Pellorin/Kelvaro").c_str(), 0775), 0);

  EXPECT_EQ(settings::login_key(), "") << "no key without the installation's";

  std::ofstream(data_dir + "/Pellorin/Kelvaro/loginkey") << "00112233445566778899aabbccddeeff \r\n";
  EXPECT_EQ(settings::login_key(), "00112233445566778899aabbccddeeff");

  setenv("KELVARO_LOGINKEY", "ffeeddccbbaa99887766554433221100", 1);
  EXPECT_EQ(settings::login_key(), "ffeeddccbbaa99887766554433221100");

  unsetenv("KELVARO_LOGINKEY");
  unsetenv("KELVARO_DATA_DIR");
  EXPECT_EQ(std::system(("rm -rf '" + data_dir + "'").c_str()), 0);
}

}  // namespace
