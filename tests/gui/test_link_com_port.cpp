// The COM port list, Connect and Disconnect, remembering the port, and COMwrite, with
// pseudo-terminals standing in for the serial ports.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iomanip>
#include <sstream>

#include "hex_bytes.h"
#include "platform/com_names.h"
#include "platform/linux/uucp_lock.h"
#include "link_test_support.h"

namespace {

// Binary mode keeps CR LF line ends as written, which the configuration cases compare byte for
// byte.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A terminal program that uses the UUCP lock convention: a child process whose id is in
// the port's lock file, until it ends.
class LockingProgram {
 public:
  // If exec fails, the child ends at once with _exit(127) rather than running on as a second copy
  // of the test process. The lock holds the pid right-aligned in ten characters plus a line break,
  // the same 11-byte form the window is expected to write. The wait polls /proc for up to 200 × 10
  // ms: until exec completes, the child still carries the test binary's name, and the window would
  // report that name instead of "sleep".
  LockingProgram(const std::string& lock_dir, const std::string& device) {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    lock_ = lock_dir + "/" + uucp_lock_name(device);
    std::ofstream(lock_) << std::setw(10) << pid_ << "\n";
    for (int wait = 0; wait < 200 && comm() != "sleep"; ++wait) usleep(10000);  // until it runs as itself
  }
  // waitpid reaps the child so its pid no longer belongs to a live process; the stale-lock test
  // relies on this once its LockingProgram goes out of scope.
  ~LockingProgram() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    unlink(lock_.c_str());
  }
  pid_t pid() const { return pid_; }

 private:
  // Reads the first word of the process name; a process that has ended or cannot be read gives an
  // empty string.
  std::string comm() const {
    std::string name;
    std::ifstream("/proc/" + std::to_string(pid_) + "/comm") >> name;
    return name;
  }

  pid_t pid_;
  std::string lock_;
};

}  // namespace

class ComPortTest : public LinkTest {
 protected:
  std::string configPath() { return data_dir + "/Pellorin/Kelvaro/Kelvaro.ini"; }
  // List entries carry the device path and kind after the name, so each entry is reduced with
  // com_item_of_entry before it is compared. When several entries match, the last one stays
  // selected; when none match, the selection is unchanged.
  void selectItem(const std::string& item) {
    for (int i = 0; i < win().com_list->getNumItems(); ++i)
      if (com_item_of_entry(win().com_list->getItemText(i).text()) == item) win().com_list->setCurrentItem(i);
  }
};

// Names are "COM" plus the number right-aligned in three places, listed in numeric order. A port
// added after start-up appears only after Search COM, and the list shows as many rows as it has
// items.
TEST_F(ComPortTest, SearchListsThePortsThatOpen) {
  addPty(1);
  addPty(3);
  addPty(100);
  settleStartUp(win());
  EXPECT_EQ(comItems(), (std::vector<std::string>{"COM  1", "COM  3", "COM100"}));
  EXPECT_EQ(win().com_list->getNumVisible(), 3);
  EXPECT_EQ(win().com_list->getCurrentItem(), 0);

  addPty(12);
  command(Kelvaro::ID_COM_SEARCH);
  EXPECT_EQ(comItems(), (std::vector<std::string>{"COM  1", "COM  3", "COM 12", "COM100"}));
  EXPECT_EQ(win().com_list->getNumVisible(), 4);
}

// A remembered port that the search does not find is named in the communication line and the
// trace, not silently replaced by the first port.
TEST_F(ComPortTest, StartUpPreselectsThePortOfTheConfigurationFile) {
  // The remembered entry is taken only when its first line ends in ';', with LF or CR LF: "COM
  // 3\n" falls back to the first port with no note. A port the search cannot find also falls back
  // to the first port, but is reported.
  const struct {
    const char* config;  // null: no file
    const char* selected;
    const char* missing;  // the port said to be missing, or null
  } cases[] = {{"COM  3;\n", "COM  3", nullptr},        {"COM  3;\r\n", "COM  3", nullptr},
               {"COM100;\nUsers:\n", "COM100", nullptr}, {"COM 42;\n", "COM  1", "COM 42"},
               {"COM  3\n", "COM  1", nullptr},         {nullptr, "COM  1", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config ? c.config : "no file");
    // Each case starts without the previous case's file, and a fresh window is built after its
    // ports exist.
    std::remove(configPath().c_str());
    if (c.config) writeConfig(c.config);
    addPty(1);
    addPty(3);
    addPty(100);
    Kelvaro window(app());
    settleStartUp(window);
    EXPECT_EQ(com_item_of_entry(window.com_list->getItemText(window.com_list->getCurrentItem()).text()), c.selected);
    const std::string comm = window.comm_bar->getStatusLine()->getNormalText().text();
    const std::string trace = window.trace_text->getText().text();
    if (c.missing) {
      const std::string note = std::string("Remembered port ") + c.missing + " is missing.";
      EXPECT_EQ(comm, note + " See the trace.");
      EXPECT_NE(trace.find(note + " The COM search did not find it.\n"), std::string::npos) << trace;
      EXPECT_NE(trace.find("Connect then remembers that one in " + configPath() + ".\n"), std::string::npos) << trace;
    } else {
      EXPECT_EQ(comm, "Ready");
      EXPECT_EQ(trace.find("missing"), std::string::npos) << trace;
    }
    // Clearing the pseudo-terminals lets the next case add the same three ports again from
    // nothing.
    ptys.clear();
  }
}

// The port given on the command line ("kelvaro --port") replaces the remembered one and stays
// selected once every port is listed.
TEST_F(ComPortTest, APortChosenAtStartUpStaysSelectedAfterTheSearch) {
  writeConfig("COM  1;\n");
  addPty(1);
  addPty(3);
  Kelvaro window(app());
  window.preselectComItem("COM  3");
  // Before the search has run, the list holds only the chosen port; after settling, the search
  // keeps that choice instead of going back to the remembered COM  1.
  EXPECT_EQ(window.com_list->getNumItems(), 1);
  settleStartUp(window);
  ASSERT_EQ(window.com_list->getNumItems(), 2);
  EXPECT_EQ(com_item_of_entry(window.com_list->getItemText(window.com_list->getCurrentItem()).text()), "COM  3");
}

TEST_F(ComPortTest, ConnectOpensTheSelectedPortAndDisconnectClosesIt) {
  PtyPair& com100 = addPty(100);
  addPty(1);
  command(Kelvaro::ID_COM_SEARCH);
  selectItem("COM100");
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(win().com_connected, 1);
  EXPECT_EQ(statusText(), "Connected to serial.");
  EXPECT_TRUE(messages.empty());
  // holds() is false when another opener cannot take the port, which is the case while the window
  // keeps it open; after Disconnect it can take it again.
  EXPECT_FALSE(PortHolder(com100.slavePath()).holds()) << "the port is ours while connected";

  command(Kelvaro::ID_DISCONNECT);
  EXPECT_EQ(win().com_connected, 0);
  EXPECT_EQ(win().com_handle, -1);
  EXPECT_EQ(statusText(), "Serial not connected.");
  EXPECT_EQ(commText(), "Ready");
  EXPECT_TRUE(PortHolder(com100.slavePath()).holds());

  // With no port open, Disconnect still resets the communication line to Ready, whatever text was
  // there before.
  win().comm_bar->getStatusLine()->setNormalText("  ...Done");
  command(Kelvaro::ID_DISCONNECT);
  EXPECT_EQ(commText(), "Ready") << "Disconnect without a port only says Ready";
  EXPECT_EQ(statusText(), "Serial not connected.");
}

TEST_F(ComPortTest, ConnectErrorsNameTheCauseAndLeaveThePortClosed) {
  // `message` with %s for the device behind COM5.
  const struct {
    const char* what;
    const char* message;
  } cases[] = {
      {"unplugged", "Serial Error\nCOM port COM  5 (%s) is gone: the adapter was unplugged.\n"
                    "Plug it in again and press \"Search COM\"."},
      {"held", "Serial Error\nCOM port COM  5 (%s) is in use by another program.\nClose it there and press Connect again."},
      {"lock file", "Serial Error\nCOM port COM  5 (%s) is in use by sleep (process %d).\n"
                    "Close it there and press Connect again."},
      {"not a terminal", "Serial Error\nError getting serial parameters."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    PtyPair& port = addPty(5);
    command(Kelvaro::ID_COM_SEARCH);
    ASSERT_EQ(comItems(), std::vector<std::string>{"COM  5"});
    std::unique_ptr<PortHolder> other_program;
    std::unique_ptr<LockingProgram> terminal_program;
    std::string device = port.slavePath();
    // The window finds COM  5 through this link in ports_dir, so pointing the link elsewhere
    // changes what Connect opens while the list entry stays the same.
    const std::string link = ports_dir + "/COM5";
    if (std::string(c.what) == "unplugged") {
      device = "/dev/kelvaro-unplugged";
      unlink(link.c_str());
      ASSERT_EQ(symlink(device.c_str(), link.c_str()), 0);
    } else if (std::string(c.what) == "held") {
      other_program = std::make_unique<PortHolder>(port.slavePath());
      ASSERT_TRUE(other_program->holds());
    } else if (std::string(c.what) == "lock file") {
      terminal_program = std::make_unique<LockingProgram>(data_dir, port.slavePath());
    } else {
      unlink(link.c_str());
      // /dev/null opens, but it is not a terminal, so reading its serial parameters fails after
      // the open.
      ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    }
    command(Kelvaro::ID_CONNECT);
    ASSERT_EQ(messages.size(), 1u);
    // For the formats without %d the extra argument is ignored; only the lock-file case names the
    // holder's pid.
    const int holder = terminal_program ? terminal_program->pid() : 0;
    EXPECT_EQ(messages[0].text, FXStringFormat(c.message, device.c_str(), holder).text());
    EXPECT_EQ(messages[0].title, app_title);
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_EQ(win().com_connected, 0);
    EXPECT_EQ(win().com_handle, -1);
    EXPECT_EQ(statusText(), "Serial not connected.");
    EXPECT_EQ(commText(), "Ready") << "the window's remembered COM  1 is missing: Connect ends that note";
    // The choice is written before the port is opened, so a failed open still replaces the
    // remembered port.
    EXPECT_EQ(read_file(configPath()), "COM  5;\n") << "remembered although it did not open";
  }
}

TEST_F(ComPortTest, TheLockFileIsOursWhileConnectedAndAStaleOneIsTakenOver) {
  PtyPair& port = addPty(5);
  const std::string lock = data_dir + "/" + uucp_lock_name(port.slavePath());
  pid_t dead = 0;
  {
    LockingProgram gone(data_dir, port.slavePath());
    dead = gone.pid();
  }
  std::ofstream(lock) << std::setw(10) << dead << "\n";  // left behind by a program that died
  command(Kelvaro::ID_COM_SEARCH);
  command(Kelvaro::ID_CONNECT);
  // A lock whose pid is dead does not count as in use: Connect succeeds and rewrites the file with
  // the window's own pid.
  ASSERT_EQ(win().com_connected, 1) << (messages.empty() ? "" : messages[0].text);
  EXPECT_EQ(std::stoi(read_file(lock)), getpid());
  EXPECT_EQ(read_file(lock).size(), 11u) << "ten characters and a line break";
  command(Kelvaro::ID_DISCONNECT);
  EXPECT_NE(access(lock.c_str(), F_OK), 0) << "removed on close";
}

TEST_F(ComPortTest, SearchShowsWhatEachPortIsAndListsBusyPortsAsBusy) {
  PtyPair& free_port = addPty(3);
  PtyPair& locked_port = addPty(4);
  PtyPair& held_port = addPty(5);
  LockingProgram terminal_program(data_dir, locked_port.slavePath());
  PortHolder other_program(held_port.slavePath());
  command(Kelvaro::ID_COM_SEARCH);
  std::vector<std::string> entries;
  for (int i = 0; i < win().com_list->getNumItems(); ++i) entries.push_back(win().com_list->getItemText(i).text());
  // Each entry is the name, the device path and the kind, separated by two spaces. A lock file and
  // another program's open both add "  [in use]"; a busy port is still listed.
  EXPECT_EQ(entries, (std::vector<std::string>{"COM  3  " + free_port.slavePath() + "  pseudo-terminal",
                                               "COM  4  " + locked_port.slavePath() + "  pseudo-terminal  [in use]",
                                               "COM  5  " + held_port.slavePath() + "  pseudo-terminal  [in use]"}));
}

TEST_F(ComPortTest, ConnectRemembersThePortInTheConfigurationFile) {
  // The 9000-character content passes the 8190 limit. too_big outlives the cases array, so its
  // c_str() pointer stays valid while the cases are read.
  const std::string too_big(9000, 'x');
  const std::string path = configPath();
  const struct {
    const char* what;
    const char* before;  // null: no file
    std::string message;  // empty: none
    std::string after;
  } cases[] = {
      {"existing", "COM  1;\n@qzr_40293517;\nUsers:\n", "", "COM 12;\n@qzr_40293517;\nUsers:\n"},
      {"lines ended by CR LF", "COM  1;\r\n@qzr_40293517;\r\n", "", "COM 12;\r\n@qzr_40293517;\r\n"},
      {"missing", nullptr,
       "File error\nError msg:Unable to open file\n" + path + ": No such file or directory\nCreated " + path + ".",
       "COM 12;\n"},
      {"too big", too_big.c_str(),
       "File error\nError msg:File too big\n" + path + ": more than 8190 characters\nNothing was changed.", too_big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    std::remove(configPath().c_str());
    if (c.before) writeConfig(c.before);
    addPty(12);
    command(Kelvaro::ID_COM_SEARCH);
    command(Kelvaro::ID_CONNECT);
    EXPECT_EQ(win().com_connected, 1) << "the port opens all the same";
    if (!c.message.empty()) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, c.message);
    } else {
      EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(read_file(configPath()), c.after);
  }
}

TEST_F(ComPortTest, ConnectWithAnEmptyListSaysSoAndDoesNothingElse) {
  std::remove(configPath().c_str());
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("No COM port found"), std::string::npos) << messages[0].text;
  EXPECT_EQ(win().com_connected, 0);
  // With no port listed, Connect neither opens anything nor creates the configuration file.
  EXPECT_FALSE(std::ifstream(configPath()).good()) << "nothing remembered";
}

TEST_F(ComPortTest, ConnectAgainSwitchesToTheNowSelectedPort) {
  PtyPair& first = addPty(1);
  PtyPair& second = addPty(2);
  command(Kelvaro::ID_COM_SEARCH);
  command(Kelvaro::ID_CONNECT);
  selectItem("COM  2");
  command(Kelvaro::ID_CONNECT);
  ASSERT_EQ(win().com_connected, 1);
  // A second Connect releases the port it held before opening the newly selected one.
  EXPECT_TRUE(PortHolder(first.slavePath()).holds()) << "the first port was released";
  EXPECT_FALSE(PortHolder(second.slavePath()).holds());
}

TEST_F(ComPortTest, SearchClosesAnOpenPort) {
  PtyPair& port = connectedPty(4);
  command(Kelvaro::ID_COM_SEARCH);
  EXPECT_EQ(win().com_connected, 0);
  EXPECT_TRUE(PortHolder(port.slavePath()).holds());
}

TEST_F(ComPortTest, ClosingTheWindowReleasesThePort) {
  PtyPair& port = addPty(3);
  auto* window = new Kelvaro(app());
  // The window is built here instead of taken from the fixture, so that deleting it runs its
  // destructor inside the test. Every question is answered yes without a modal loop.
  window->message_boxes.answer = [](MessageKind, const FXString&, const FXString&) { return true; };
  window->create();
  settleStartUp(*window);
  window->onCmdConnect(nullptr, 0, nullptr);
  ASSERT_EQ(window->com_connected, 1);
  EXPECT_FALSE(PortHolder(port.slavePath()).holds());
  delete window;
  EXPECT_TRUE(PortHolder(port.slavePath()).holds()) << "another program can open it at once";
}

TEST_F(ComPortTest, COMwriteEchoesInRowsOf32AndSendsOnce) {
  PtyPair& dongle = connectedPty();
  // The bytes run from 0xA0 to 0xCC. The echo's first row holds 32 of them, a0 to bf, and its
  // second the remaining 13, c0 to cc (0xA0 + 44 = 0xCC). The dongle still receives all 45 bytes
  // in one frame.
  std::vector<uint8_t> frame(45);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(0xA0 + i);
  win().COMwrite(reinterpret_cast<const char*>(frame.data()), 45);
  EXPECT_EQ(dongle.receive(45), frame);
  EXPECT_EQ(countInTrace("Tx: "), 2);
  EXPECT_EQ(countInTrace("Tx: a0 a1 "), 1);
  EXPECT_EQ(countInTrace("Tx: c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb cc \n"), 1);
  EXPECT_EQ(commText(), "Waiting.");
}

TEST_F(ComPortTest, COMwriteMasksKeyBytesInTheEchoOnly) {
  PtyPair& dongle = connectedPty();
  const auto frame = bytes_from_hex("68 05 05 68 53 FB 11 22 33 02 16");
  // The positions are zero-based: 6, 7 and 8 are the bytes 11 22 33. They show as ** in the trace,
  // while the port gets them unchanged.
  win().COMwrite(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()), {6, 7, 8});
  EXPECT_EQ(dongle.receive(frame.size()), frame);
  EXPECT_EQ(countInTrace("Tx: 68 05 05 68 53 fb ** ** ** 02 16 \n"), 1);
}

TEST_F(ComPortTest, COMwriteWithoutALinkEchoesAndSendsNothing) {
  // With no port open, the echo and the "Waiting." line still appear, but nothing is written to
  // any port.
  win().COMwrite("\x10\x40\xfe\x3e\x16", 5);
  EXPECT_EQ(commText(), "Waiting.");
  EXPECT_EQ(countInTrace("Tx: 10 40 fe 3e 16 \n"), 1);
}
