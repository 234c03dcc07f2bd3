// The configuration file: whole-file reading and writing, limits, and atomic replacement.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/settings.h"
#include "config_folder_test.h"
#include "platform/config_file.h"

namespace {

class ConfigFileTest : public ConfigFolderTest {
 protected:
  std::vector<std::string> folderEntries() {
    std::vector<std::string> names;
    DIR* dir = opendir(settings::config_dir().c_str());
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    return names;
  }

  char buffer_[8192];
};

TEST_F(ConfigFileTest, WrittenTextReadsBackUnchanged) {
  const std::string texts[] = {
      "COM  3;\n",
      "COM  3;",
      "COM  3;\n@qzr_40293517;\nUsers:\n002ajohn;0123456789abcdef\n",
      "COM  3;\n\n\nlast line without line feed",
      "",
      "\n",
  };
  for (const std::string& text : texts) {
    wrCfgFile(text.c_str());
    EXPECT_EQ(stored(), text);
    ASSERT_EQ(rdCfgFile(buffer_, sizeof buffer_), 1) << text;
    EXPECT_EQ(std::string(buffer_), text);
  }
}

TEST_F(ConfigFileTest, LongLinesAreCutTo255Characters) {
  const std::string long_line(300, 'x');
  store("COM  1;\n" + long_line + "\nend\n");
  ASSERT_EQ(rdCfgFile(buffer_, sizeof buffer_), 1);
  EXPECT_EQ(std::string(buffer_), "COM  1;\n" + std::string(255, 'x') + "\nend\n");
}

TEST_F(ConfigFileTest, SizeLimit) {
  struct Case {
    std::string content;
    bool fits;
  };
  const std::string line(99, 'a');  // 100 characters with its line feed
  std::string lines_8100;
  for (int i = 0; i < 81; ++i) lines_8100 += line + "\n";
  const Case cases[] = {
      {std::string(8190, 'a'), true},                     // one line; it comes back cut to 255
      {std::string(8191, 'a'), false},                    // one line without line feed
      {std::string(8190, 'a') + "\n", true},              // counted as kept: 255 characters
      {lines_8100 + std::string(89, 'b') + "\n", true},   // 8190 characters
      {lines_8100 + std::string(90, 'b') + "\n", false},  // 8191 characters
      {lines_8100 + std::string(91, 'b'), false},         // 8191 characters, no final line feed
      {lines_8100 + lines_8100, false},
  };
  for (const Case& c : cases) {
    store(c.content);
    EXPECT_EQ(rdCfgFile(buffer_, sizeof buffer_), c.fits ? 1 : 0) << c.content.size();
    if (!c.fits) {
      EXPECT_EQ(std::string(buffer_), "File too big\n" + settings::config_file_path() + ": more than 8190 characters\n");
    }
  }
  store(lines_8100 + std::string(89, 'b') + "\n");
  ASSERT_EQ(rdCfgFile(buffer_, sizeof buffer_), 1);
  EXPECT_EQ(std::string(buffer_), stored());
}

TEST_F(ConfigFileTest, MissingFileIsReportedInTheBufferWithItsPath) {
  std::strcpy(buffer_, "old content");
  EXPECT_EQ(rdCfgFile(buffer_, sizeof buffer_), 0);
  EXPECT_EQ(std::string(buffer_), "Unable to open file\n" + settings::config_file_path() + ": No such file or directory\n");
}

// What is not a regular file in place of Kelvaro.ini is refused at once, without waiting
// for a writer (a FIFO) or reading a device; the reader runs in a child that an alarm ends
// if the open blocks.
TEST_F(ConfigFileTest, NonRegularFileIsRefusedWithoutBlocking) {
  const std::string path = settings::config_file_path();
  const struct {
    const char* what;
    std::function<int()> make;
    const char* kind;
  } cases[] = {
      {"fifo", [&] { return mkfifo(path.c_str(), 0660); }, "a FIFO"},
      {"folder", [&] { return mkdir(path.c_str(), 0770); }, "a folder"},
      {"link to a device", [&] { return symlink("/dev/zero", path.c_str()); }, "a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.make(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(5);
      char buffer[8192];
      const int result = rdCfgFile(buffer, sizeof buffer);
      const std::string expected = "Unable to open file\n" + path + ": " + c.kind + " is in place of the file; remove it\n";
      _exit(result == 0 && expected == buffer ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the reader blocked or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with the kind named";
    ASSERT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
  }
}

// NUL bytes, carriage returns and over-long lines are given to writers exactly as stored.
TEST_F(ConfigFileTest, BytesAreReadAsStored) {
  const std::string contents[] = {
      std::string("COM  7;\n\0\nUsers:\n0143bob;", 25),
      "COM  7;\rUsers:\r0143bob;",
      "COM  7;\n" + std::string(300, 'x') + "\nUsers:\n",
  };
  for (const std::string& content : contents) {
    store(content);
    const ConfigBytes file = read_config_bytes();
    EXPECT_EQ(file.status, ConfigBytes::Ok);
    EXPECT_EQ(file.bytes, content);
  }
}

TEST_F(ConfigFileTest, WriteWithoutFolderChangesNothing) {
  setenv("KELVARO_DATA_DIR", (data_dir_ + "/missing").c_str(), 1);
  EXPECT_EQ(wrCfgFile("COM  1;\n"), 0);
  EXPECT_EQ(rdCfgFile(buffer_, sizeof buffer_), 0);
}

// The file is shared by the folder's group and hidden from everybody else, whatever mode
// it had and whatever the writer's umask.
TEST_F(ConfigFileTest, WrittenFileIsGroupWritableAndNotWorldReadable) {
  struct stat folder {};
  ASSERT_EQ(stat(settings::config_dir().c_str(), &folder), 0);
  const mode_t old_umask = umask(077);
  wrCfgFile("COM  1;\n");
  ASSERT_EQ(chmod(settings::config_file_path().c_str(), 0644), 0);
  wrCfgFile("COM  2;\n");
  umask(old_umask);
  struct stat st {};
  ASSERT_EQ(stat(settings::config_file_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, folder.st_gid);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"Kelvaro.ini"});
}

// A write that cannot finish (here: the file size limit strikes half way, as a full disk
// would) leaves the old file whole and no temporary file behind.
TEST_F(ConfigFileTest, InterruptedWriteLeavesTheOldFileWhole) {
  const std::string old_text = "COM  4;\n@qzr_40293517;\nUsers:\n";
  store(old_text);
  const std::string new_text = "COM  9;\n" + std::string(4000, 'u') + "\n";

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // SIGXFSZ as the program has it: its default ends the process
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(wrCfgFile(new_text.c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported";

  EXPECT_EQ(stored(), old_text);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"Kelvaro.ini"});
  wrCfgFile(new_text.c_str());
  EXPECT_EQ(stored(), new_text);
}

// A write killed between creating its temporary file and renaming it leaves the temporary
// file behind; the next write removes it once it is old enough not to be another
// Kelvaro's write under way. Files that only look alike belong to somebody else and stay.
TEST_F(ConfigFileTest, OnlyStaleTemporaryFilesOfOurOwnAreRemoved) {
  store("COM  1;\n");
  const std::string folder = settings::config_dir();
  const struct {
    const char* name;
    int age_seconds;
    bool kept;
  } cases[] = {
      {"Kelvaro.ini.kelvaro-write.a1B2c3", 3600, false},
      {"Kelvaro.ini.kelvaro-write.d4E5f6", 5, true},  // maybe another write under way
      {"Kelvaro.ini.kelvaro-write.a1B2c", 3600, true},
      {"Kelvaro.ini.kelvaro-write.a1B2c3.keep", 3600, true},
      {"Kelvaro.ini.backup", 3600, true},
      {"Kelvaro.ini.orig01", 3600, true},
      {"Kelvaro.ini.old123", 3600, true},
      {"Kelvaro.ini.2024-1", 3600, true},
      {"Kelvaro.ini.a1B2c3", 3600, true},
      {"Kelvaro.ini.bak", 3600, true},
      {"Other.ini.kelvaro-write.g7H8i9", 3600, true},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.name;
    std::ofstream(path) << "half";
    const timespec times[2] = {{time(nullptr) - c.age_seconds, 0}, {time(nullptr) - c.age_seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  EXPECT_EQ(wrCfgFile("COM  2;\n"), 1);
  for (const auto& c : cases)
    EXPECT_EQ(access((folder + "/" + c.name).c_str(), F_OK) == 0, c.kept) << c.name;
  EXPECT_EQ(stored(), "COM  2;\n");
}

// A file whose lines a Windows editor ended in CR LF reads as the same lines ended in LF (a
// CR that ends no line, and one on the last line without a line feed, stay).
TEST(ConfigTextView, LinesEndedInCarriageReturnLineFeedReadAsLines) {
  const struct {
    std::string stored, read;
  } cases[] = {
      {"COM  3;\r\n@qzr_40293517;\r\nUsers:\r\n", "COM  3;\n@qzr_40293517;\nUsers:\n"},
      {"COM  3;\r\n\r\nend\r", "COM  3;\n\nend\r"},
      {"a\rb\n", "a\rb\n"},
      {"\r\n", "\n"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    ASSERT_EQ(config_text_view(c.stored, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), c.read);
    EXPECT_EQ(cfg_com_item(buffer), c.read.rfind("COM", 0) == 0 ? "COM  3" : "");
  }
}

TEST(ConfigComLine, RememberedItem) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM  3;\n", "COM  3"}, {"COM 12;", "COM 12"},   {"COM100;\nUsers:\n", "COM100"},
      {"COM  3\n", ""},        {"com  3;\n", ""},       {"\nCOM  3;\n", ""},
      {"COM;", "COM;"},        {"COM  3\nUsers:;", "COM  3"},
  };
  for (const auto& [text, item] : cases) EXPECT_EQ(cfg_com_item(text), item) << text;
}

TEST(ConfigComLine, PutReplacesTheComLineAndKeepsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"COM  3;\n@qzr_40293517;\n", "COM 12;\n@qzr_40293517;\n"},
      {"COM  3;", "COM 12;\n"},
      {"", "COM 12;\n"},
      {"Users:\n0010", "COM 12;\nUsers:\n0010"},  // a hand-made file loses nothing
      {"COM", "COM 12;\nCOM"},
      {"COM  3;\r\n", "COM 12;\r\n"},
      {"COM  3;\r\n@qzr_40293517;\r\n", "COM 12;\r\n@qzr_40293517;\r\n"},
      {"COM  3;\rUsers:\r0143bob;", "COM 12;\nCOM  3;\rUsers:\r0143bob;"},
      {std::string("COM  7;\n\0\nUsers:\n", 16), std::string("COM 12;\n\0\nUsers:\n", 16)},
  };
  for (const auto& [before, after] : cases) {
    std::string text = before;
    cfg_put_com_item(text, "COM 12");
    EXPECT_EQ(text, after) << before;
  }
}

}  // namespace
