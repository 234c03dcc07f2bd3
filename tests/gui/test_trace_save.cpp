// Saving the trace as text: its time stamps and decoded lines as shown, keys masked outside
// service mode, and a clear message when the file cannot be written.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <fxkeys.h>

#include "gui_harness.h"
#include "mbus/mbus_frame.h"
#include "codec/trace_mask.h"
#include "protocol_frames.h"

namespace {

using namespace protocol_test;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

class TraceSaveTest : public GuiTest {
 protected:
  std::string saved(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // A dongle settings reply carrying the key in clear, received after Get Dongle Settings.
  void receiveSettingsWithKey() {
    window().awaitSettingsReply(AwaitedSettings::kDongle);
    receive_frame(dongle_reply(0x0A, hex("03 78 56 34 12 D2 2E 01 07 D2 2E 78 56 34 12 01 07") + hex(kKey)));
    uint16_t length = 0;
    const uint8_t* frame = MBUS_get_raw_frame(&length);
    window().writeMaskedDump(true, frame, length, reply_key_positions(frame, length));
    window().handleReceivedMBUSmessage();
  }
};

TEST_F(TraceSaveTest, SavedTraceHoldsTimeStampsAndDecodedLinesWithKeysMasked) {
  receiveSettingsWithKey();
  const std::string path = data_dir + "/trace.txt";
  ASSERT_TRUE(window().saveTraceTo(path.c_str()));
  const std::string text = saved(path);
  EXPECT_EQ(text.rfind("Kelvaro trace, saved ", 0), 0u);
  EXPECT_NE(text.find(":   Rx: 68 "), std::string::npos) << "each line keeps its time stamp";
  EXPECT_NE(text.find(":   Rx  dongle settings: 12345678 KVR v1 options 03\n"), std::string::npos) << text;
  EXPECT_NE(text.find("** ** **"), std::string::npos);
  EXPECT_EQ(text.find("00 11 22 33"), std::string::npos) << "the key stays masked";
  EXPECT_TRUE(messages.empty());
}

TEST_F(TraceSaveTest, ServiceModeSavesTheKeyAsShown) {
  writeConfig("@qzr_40293517;\n");
  receiveSettingsWithKey();
  const std::string path = data_dir + "/trace.txt";
  ASSERT_TRUE(window().saveTraceTo(path.c_str()));
  EXPECT_NE(saved(path).find("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"), std::string::npos);
}

// A trace of service mode holds keys in clear: whatever the umask, and also when it replaces
// a file that everybody could read, only its owner may read it.
TEST_F(TraceSaveTest, SavedTraceIsReadableByItsOwnerOnly) {
  writeConfig("@qzr_40293517;\n");
  receiveSettingsWithKey();
  const std::string path = data_dir + "/trace.txt";
  const mode_t old_umask = umask(0);
  for (const bool replaces_readable_file : {false, true}) {
    SCOPED_TRACE(replaces_readable_file ? "replacing a 0644 file" : "new file");
    std::remove(path.c_str());
    if (replaces_readable_file) {
      std::ofstream(path) << "old";
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    ASSERT_TRUE(window().saveTraceTo(path.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(saved(path).find("00 11 22 33 44 55"), std::string::npos);
  }
  umask(old_umask);
}

TEST_F(TraceSaveTest, AFileThatCannotBeWrittenIsNamedWithItsCause) {
  window().writeToRS232IN("something\n");
  const std::string path = data_dir + "/no-such-folder/trace.txt";
  EXPECT_FALSE(window().saveTraceTo(path.c_str()));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(path + ":\nNo such file or directory."), std::string::npos) << messages[0].text;
}

TEST_F(TraceSaveTest, FileMenuAndTraceTabOfferIt) {
  EXPECT_NE(findByLabel("Save trace..."), nullptr);
  EXPECT_NE(findById(Kelvaro::ID_SAVE_TRACE), nullptr);
  FXHotKey ctrl_s = MKUINT(KEY_s, CONTROLMASK);
  EXPECT_TRUE(window().getAccelTable()->hasAccel(ctrl_s));
}

}  // namespace
