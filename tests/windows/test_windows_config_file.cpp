// Kelvaro.ini on Windows: its place, whole-file replacement with the bytes kept, the lock held
// across a read-modify-write, the size limit, and what stands in the file's place.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/config_edit.h"
#include "platform/config_file.h"
#include "platform/config_lock.h"
#include "config_folder_test.h"

using WindowsConfigFile = ConfigFolderTest;

TEST(WindowsSettings, TheFileLivesInTheCommonApplicationDataFolder) {
  ASSERT_EQ(_putenv_s("KELVARO_DATA_DIR", ""), 0);  // unset: the system's folder
  char common[MAX_PATH];
  // The expected path comes from the same folder query, with the product folders and the file name
  // appended.
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)));
  EXPECT_EQ(settings::config_file_path(), std::string(common) + "\\Pellorin\\Kelvaro\\Kelvaro.ini");
}

TEST_F(WindowsConfigFile, AWriteReplacesTheWholeFileAndKeepsEveryByte) {
  // The old content is longer than the new, so a write that only overwrote in place would leave
  // its tail behind.
  store("COM  3;\r\nold text that is longer than the new one\r\n");
  // The bytes hold a NUL and a byte that is not valid UTF-8, which a C-string or text-mode path
  // would lose or change.
  const std::string bytes("COM  5;\r\nuser\0with a NUL and \xff\r\n", 34);
  ASSERT_EQ(write_config_bytes(bytes), 1);
  EXPECT_EQ(stored(), bytes);
  const ConfigBytes read = read_config_bytes();
  ASSERT_EQ(read.status, ConfigBytes::Ok) << read.error;
  EXPECT_EQ(read.bytes, bytes);
  // Scans the folder for any name containing the write's temporary-file marker.
  for (const auto& entry : std::filesystem::directory_iterator(settings::config_dir()))
    EXPECT_EQ(entry.path().filename().string().find(".kelvaro-write."), std::string::npos)
        << "no temporary file is left: " << entry.path();
}

TEST_F(WindowsConfigFile, AMissingFileIsToldApartFromAnUnreadableOne) {
  ConfigBytes read = read_config_bytes();
  EXPECT_EQ(read.status, ConfigBytes::Missing);
  // rfind at position 0 matches only at the start, so the message must begin with the open failure
  // and the path, followed by the system's reason.
  EXPECT_EQ(read.error.rfind("Unable to open file\n" + settings::config_file_path() + ": ", 0), 0u) << read.error;

  // A folder at the file's path cannot be read as a file, so the status must be Unreadable rather
  // than Missing.
  std::filesystem::create_directory(settings::config_file_path());
  read = read_config_bytes();
  EXPECT_EQ(read.status, ConfigBytes::Unreadable);
}

TEST_F(WindowsConfigFile, AFileTooBigIsRefusedBeforeItIsRead) {
  // 2 << 20 bytes is 2 MiB, which the test expects to exceed the reader's limit.
  store(std::string(2 << 20, 'x'));
  const ConfigBytes read = read_config_bytes();
  EXPECT_EQ(read.status, ConfigBytes::TooBig);
  EXPECT_EQ(read.error.rfind("File too big\n", 0), 0u);
  char buffer[kConfigBufferSize];
  // The C-style reader returns 0 and puts the same message in the caller's buffer.
  EXPECT_EQ(rdCfgFile(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer).rfind("File too big\n", 0), 0u);
}

TEST_F(WindowsConfigFile, ALinkInPlaceOfTheFileIsNeverFollowed) {
  const std::string target = data_dir_ + "\\private.txt";
  std::ofstream(target) << "private";
  // Wine 8 answers CreateSymbolicLinkA with success and makes nothing.
  if (!CreateSymbolicLinkA(settings::config_file_path().c_str(), target.c_str(), 0) ||
      GetFileAttributesA(settings::config_file_path().c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "this system makes no symbolic links here (real Windows needs developer mode or the right)";
  // Both the read and the edit must refuse the link, and the target's first line shows that
  // nothing was written through it.
  const ConfigBytes read = read_config_bytes();
  EXPECT_EQ(read.status, ConfigBytes::Unreadable);
  EXPECT_NE(read.error.find("a link is in place of the file; remove it"), std::string::npos) << read.error;
  const ConfigEdit edit = edit_config_file([](std::string& bytes) {
    bytes = "COM  1;\n";
    return std::string();
  }, WhenConfigMissing::Create);
  EXPECT_FALSE(edit.written);
  std::ifstream kept(target);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "private");
}

TEST_F(WindowsConfigFile, TheLockKeepsASecondWriterOutUntilItIsGiven) {
  {
    const ConfigFileLock first;
    ASSERT_TRUE(first.held()) << first.error();
    // The second lock waits 100 ms and gives up, because the first is held until the end of this
    // scope.
    const ConfigFileLock second(std::chrono::milliseconds(100));
    EXPECT_FALSE(second.held());
    EXPECT_NE(second.error().find("is being changed by another Kelvaro"), std::string::npos) << second.error();
  }
  // The first lock was destroyed at the end of the scope, so a new lock now succeeds.
  const ConfigFileLock again(std::chrono::milliseconds(100));
  EXPECT_TRUE(again.held()) << again.error();
}

TEST_F(WindowsConfigFile, AnEditReadsChangesAndWritesUnderTheLock) {
  store("user line\r\n");
  const ConfigEdit edit = edit_config_file([](std::string& bytes) {
    cfg_put_com_item(bytes, "COM  7");
    return std::string();
  }, WhenConfigMissing::Refuse);
  EXPECT_TRUE(edit.written) << edit.message;
  EXPECT_EQ(stored(), "COM  7;\nuser line\r\n");
}
