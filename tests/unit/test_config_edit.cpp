// Changes of the configuration file under its lock: concurrent writers, bytes the reader
// cannot show, and results that would not read back.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings.h"
#include "config_folder_test.h"
#include "platform/config_edit.h"
#include "platform/config_file.h"
#include "platform/config_lock.h"
#include "codec/login_store.h"

namespace {

using ConfigEditTest = ConfigFolderTest;

ConfigEdit put_com_line(const char* item) {
  return edit_config_file([item](std::string& bytes) {
    cfg_put_com_item(bytes, item);
    return std::string();
  });
}

ConfigEdit append(const std::string& piece) {
  return edit_config_file([&piece](std::string& bytes) {
    bytes += piece;
    return std::string();
  });
}

// A record as Store Data writes it, its dongle data telling which write made it.
std::string record_of(const std::string& user, int version = 0) {
  char data[67];
  std::snprintf(data, sizeof data, "%066x", version);
  return build_record(user, std::string(32, 'a'), data, {});
}

// Store Data of one user: its old record, if any, replaced by the new one at the end.
ConfigEdit store_user(const std::string& user, int version) {
  return edit_config_file([&](std::string& text) {
    const std::size_t start = find_record(text, user);
    StoredRecord old;
    if (start != std::string::npos && read_record(text, start, user, old)) text.erase(old.start, old.end - old.start);
    text += record_of(user, version);
    return std::string();
  });
}

// Each child stores its own ten users a hundred times in turn, both starting together; at
// the end every user must hold the data of its last store.
TEST_F(ConfigEditTest, TwoProcessesStoringUsersAtTheSameMomentLoseNothing) {
  constexpr int kWrites = 100;
  constexpr int kUsers = 10;
  const auto user = [](int child, int n) { return std::string(1, static_cast<char>('a' + child)) + std::to_string(n); };
  store("COM  1;\nUsers:\n");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) != 1) _exit(2);
      int refused = 0;
      for (int i = 0; i < kWrites; ++i)
        if (!store_user(user(c, i % kUsers), i).written) ++refused;
      _exit(refused == 0 ? 0 : 1);
    }
  }
  close(start[0]);
  ASSERT_EQ(write(start[1], "gg", 2), 2);
  close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a store was refused";
  }

  const std::string text = stored();
  int lost = 0;
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < kUsers; ++n) {
      const std::string name = user(c, n);
      const std::size_t at = find_record(text, name);
      StoredRecord record;
      const bool latest = at != std::string::npos && read_record(text, at, name, record) &&
                          record_of(name, kWrites - kUsers + n) == text.substr(record.start, record.end - record.start);
      if (!latest) ++lost;
    }
  }
  std::printf("config lock: 2 processes x %d stores at once, %d of %d users lost their last store\n", kWrites, lost,
              2 * kUsers);
  EXPECT_EQ(lost, 0);
}

// A writer that finds the lock taken waits a bounded time, then says so and writes nothing.
TEST_F(ConfigEditTest, LockHeldByAnotherWriterRefusesAfterTheWait) {
  store("COM  1;\n");
  { const ConfigFileLock made; }
  const int other = open(config_lock_path().c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  bool changed = false;
  const ConfigEdit edit = edit_config_file([&changed](std::string&) {
    changed = true;
    return std::string();
  });
  close(other);
  EXPECT_FALSE(edit.written);
  EXPECT_FALSE(changed);
  EXPECT_NE(edit.message.find("being changed by another Kelvaro"), std::string::npos) << edit.message;
  EXPECT_NE(edit.message.find(config_lock_path()), std::string::npos) << edit.message;
  EXPECT_EQ(stored(), "COM  1;\n");
  EXPECT_TRUE(put_com_line("COM  2").written) << "taken again once released";

  struct stat st {};
  ASSERT_EQ(stat(config_lock_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// Bytes the reader cannot show (a NUL byte, carriage returns, a line over 255 characters)
// are kept as stored by every writer.
TEST_F(ConfigEditTest, WritersKeepTheBytesTheReaderCannotShow) {
  const std::string record = record_of("eve");
  const struct {
    const char* what;
    std::string before;
  } cases[] = {
      {"NUL byte", std::string("COM  7;\n\0\nUsers:\n", 16) + record_of("bob")},
      {"CR only", "COM  7;\rUsers:\r0143bob;\r"},
      {"long line", "COM  7;\n" + std::string(300, 'x') + "\nUsers:\n" + record_of("bob")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store(c.before);
    ASSERT_TRUE(put_com_line("COM 12").written);
    const std::string after_connect = stored();
    EXPECT_EQ(after_connect.substr(0, 8), "COM 12;\n");
    const std::string kept = c.before[7] == '\n' ? c.before.substr(8) : c.before;
    EXPECT_EQ(after_connect.substr(8), kept);
    ASSERT_TRUE(append(record).written);
    EXPECT_EQ(stored(), after_connect + record);
  }
}

// A result the reader would refuse is never written: the file keeps its old text.
TEST_F(ConfigEditTest, ResultThatWouldNotReadBackIsRefused) {
  const struct {
    std::size_t length;  // of a file without a COM line, lines of 100 characters
    bool written;
  } cases[] = {{8183, false}, {8182, true}};
  for (const auto& c : cases) {
    std::string text;
    while (text.size() + 100 <= c.length) text += std::string(99, '#') + "\n";
    text += std::string(c.length - text.size(), '#');
    ASSERT_EQ(text.size(), c.length);
    store(text);
    const ConfigEdit edit = put_com_line("COM  7");  // 8 more characters
    EXPECT_EQ(edit.written, c.written) << c.length;
    if (c.written) {
      EXPECT_EQ(stored(), "COM  7;\n" + text);
      char buffer[kConfigBufferSize];
      EXPECT_EQ(rdCfgFile(buffer, sizeof buffer), 1);
    } else {
      EXPECT_NE(edit.message.find("would grow beyond 8190 characters"), std::string::npos) << edit.message;
      EXPECT_EQ(stored(), text);
    }
  }
}

TEST_F(ConfigEditTest, MissingFileIsCreatedOnlyWhenAsked) {
  const std::string path = settings::config_file_path();
  const std::string missing = "File error\nError msg:Unable to open file\n" + path + ": No such file or directory\n";
  ConfigEdit edit = append("COM  1;\n");
  EXPECT_FALSE(edit.written);
  EXPECT_EQ(edit.message, missing + "Nothing was changed.");
  EXPECT_FALSE(std::filesystem::exists(path));

  edit = edit_config_file(
      [](std::string& bytes) {
        cfg_put_com_item(bytes, "COM  1");
        return std::string();
      },
      WhenConfigMissing::Create);
  EXPECT_TRUE(edit.written);
  EXPECT_EQ(edit.message, missing + "Created " + path + ".");
  EXPECT_EQ(stored(), "COM  1;\n");
}

// A link planted in place of the file or of its lock is refused by name and never followed:
// what it points to (here a private key) is neither read, copied into the file, changed, nor
// made when it does not exist.
TEST_F(ConfigEditTest, ALinkInPlaceOfTheFileOrItsLockIsRefusedAndNeverFollowed) {
  const std::string file = settings::config_file_path();
  const std::string lock = config_lock_path();
  const std::string secret = data_dir_ + "/id_private";
  const std::string nowhere = data_dir_ + "/nowhere";
  const struct {
    std::string link;
    std::string target;
  } cases[] = {{file, secret}, {file, nowhere}, {lock, secret}, {lock, nowhere}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.target);
    std::filesystem::remove(file);
    std::filesystem::remove(lock);
    std::ofstream(secret) << "PRIVATE KEY\n";
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0);
    const std::string refusal = c.link + ": a symbolic link is in place of the file; remove it";

    const ConfigEdit edit = edit_config_file(
        [](std::string& bytes) {
          cfg_put_com_item(bytes, "COM  1");
          return std::string();
        },
        WhenConfigMissing::Create);
    EXPECT_FALSE(edit.written);
    EXPECT_NE(edit.message.find(refusal), std::string::npos) << edit.message;
    EXPECT_NE(edit.message.find("Nothing was changed."), std::string::npos) << edit.message;
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    std::ifstream kept(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "PRIVATE KEY\n");
    EXPECT_EQ(std::filesystem::status(secret).permissions(), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write);
    if (c.link == file) {
      char buffer[kConfigBufferSize];
      EXPECT_EQ(rdCfgFile(buffer, sizeof buffer), 0);
      EXPECT_EQ(std::string(buffer), "Unable to open file\n" + refusal + "\n");
    }
  }
}

TEST_F(ConfigEditTest, RefusedChangeWritesNothing) {
  store("COM  1;\nUsers:\n");
  const ConfigEdit edit = edit_config_file([](std::string& bytes) {
    bytes += "half a change";
    return std::string("Wrong password");
  });
  EXPECT_FALSE(edit.written);
  EXPECT_EQ(edit.message, "Wrong password");
  EXPECT_EQ(stored(), "COM  1;\nUsers:\n");
}

}  // namespace
