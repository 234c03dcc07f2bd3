// Saving the trace as text: its time stamps and decoded lines as shown, keys masked outside
// service mode, and a clear message when the file cannot be written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <fstream>
#include <sstream>

#include <fxkeys.h>

#include "gui_harness.h"
#include "mbus/mbus_frame.h"
#include "codec/trace_mask.h"
#include "protocol_frames.h"
#include "update_test_support.h"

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

// What is not a regular file is refused by its name at once: a FIFO without a reader would
// freeze the window, a device or a folder is no place for a trace.
TEST_F(TraceSaveTest, AnythingButARegularFileIsRefusedByItsName) {
  window().writeToRS232IN("something\n");
  const std::string fifo = data_dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, data_dir, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    messages.clear();
    EXPECT_FALSE(window().saveTraceTo(path.c_str()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The trace was not saved: " + path +
                                    " is not a regular file (a folder, a pipe or a device).\nChoose a file name and "
                                    "save again.");
  }
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}

// A save that cannot be finished (here the file size limit stands in for a full disk) leaves
// no part of the trace behind and says why.
TEST_F(TraceSaveTest, AFailedSaveRemovesWhatItStartedAndSaysWhy) {
  for (int i = 0; i < 100; ++i) window().writeToRS232IN("a line of the trace that makes it longer than the limit\n");
  const std::string path = data_dir + "/trace.txt";
  std::ofstream(path) << "an older file";
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const sighandler_t old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved_it = window().saveTraceTo(path.c_str());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved_it);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the unfinished file is gone";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(path + ":\nFile too large.\nThe unfinished file was removed."), std::string::npos)
      << messages[0].text;
}

// A line that never falls silent must not grow the trace without end: it keeps its latest
// part, says how many lines went, and Save trace saves what it holds.
TEST_F(TraceSaveTest, TheTraceKeepsABoundedTailAndSaysWhatItDropped) {
  Kelvaro& w = window();
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "Rx: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 44 55 66 77\n";
  int lines = 0;
  for (int i = 0; i < 100; ++i, lines += 1000) w.writeToRS232IN(burst.c_str());
  w.writeToRS232IN("the latest entry\n");
  const std::string text = traceText();
  EXPECT_LE(text.size(), 4u << 20);
  EXPECT_GE(text.size(), 2u << 20) << "a good part stays";
  EXPECT_NE(text.find("the latest entry\n"), std::string::npos);
  const std::size_t first_line_end = text.find('\n');
  const std::string note = text.substr(0, first_line_end);
  EXPECT_NE(note.find(" older lines dropped: the trace keeps its latest 4 MB."), std::string::npos) << note;
  const int dropped = std::atoi(note.c_str() + note.find(":   ") + 4);
  const int kept = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
  EXPECT_EQ(dropped + kept, lines + 1) << "every line is either kept or counted";

  const std::string path = data_dir + "/trace.txt";
  ASSERT_TRUE(w.saveTraceTo(path.c_str()));
  const std::string file = saved(path);
  EXPECT_EQ(file.substr(file.find('\n') + 1), text) << "the saved trace is what the trace holds";

  command(Kelvaro::ID_TRACE_CLEAR);
  w.writeToRS232IN("after clearing\n");
  EXPECT_EQ(traceText().find("dropped"), std::string::npos);
}

// The dialog opens with the proposed name focused and selected: Enter saves at once, typing
// replaces the name.
TEST_F(TraceSaveTest, TheSaveDialogOpensOnTheFileName) {
  window();
  std::string focused_text;
  bool selected = false;
  ModalSteps steps(app());
  steps.at(100, [&] {
    FXWindow* focus = app()->getModalWindow();
    if (!focus) return;
    while (focus->getFocus()) focus = focus->getFocus();
    if (auto* field = dynamic_cast<FXTextField*>(focus)) {
      focused_text = field->getText().text();
      selected = field->isPosSelected(0) && field->isPosSelected(field->getText().length() - 1);
    }
    close_modal_dialog(app());
  });
  command(Kelvaro::ID_SAVE_TRACE);
  EXPECT_EQ(focused_text.rfind("kelvaro-trace-", 0), 0u) << focused_text;
  EXPECT_TRUE(selected);
}

TEST_F(TraceSaveTest, FileMenuAndTraceTabOfferIt) {
  EXPECT_NE(findByLabel("Save trace..."), nullptr);
  EXPECT_NE(findById(Kelvaro::ID_SAVE_TRACE), nullptr);
  FXHotKey ctrl_s = MKUINT(KEY_s, CONTROLMASK);
  EXPECT_TRUE(window().getAccelTable()->hasAccel(ctrl_s));
}

}  // namespace
