// Store Data, Login and Remove on the configuration file, through the window.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fxkeys.h>

#include "app/outcome_line.h"
#include "gui_harness.h"

namespace {

// The login-store key, exported by SetUp for every test. WithoutLoginKeyAllCommandsRefuse removes
// it to show that all three commands refuse.
const char kLoginKey[] = "000102030405060708090a0b0c0d0e0f";
// Used as the dongle key and as each meter's IEK. StoreAndLoginRoundTrip checks that it never
// appears in the stored record and that it comes back after Login.
const char kDongleKey[] = "00112233445566778899AABBCCDDEEFF";
// The default file: a COM line plus a second line, which start's comment ties to service mode. The
// "Users: NOT found" message shows that second line masked with asterisks.
const char kServiceConfig[] = "COM  3;\n@qzr_40293517;\n";

class LoginStoreGui : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Set after the base SetUp and removed before the base TearDown, so the variable never carries
    // over into another test.
    setenv("KELVARO_LOGINKEY", kLoginKey, 1);
  }
  void TearDown() override {
    unsetenv("KELVARO_LOGINKEY");
    GuiTest::TearDown();
  }

  // Service mode, so that keys read back are shown in the clear.
  Kelvaro& start(const std::string& config = kServiceConfig) {
    // The file is written before the window is fetched. Every test that needs a file passes
    // through here.
    writeConfig(config);
    return window();
  }

  // Fills the dongle tab with a complete set. Tests vary only the ID number, to tell two stored
  // versions apart after Login. Options "07" is what
  // ProfileWithoutKeyIsNamedAndEncryptedCommandsRefuse treats as encryption on.
  void fillDongle(const std::string& id_no = "12345678") {
    DongleTab& tab = window().dongle_tab;
    tab.manufacturer_field->setText("0x2ed2:KLV");
    tab.id_field->setText(id_no.c_str());
    tab.version_field->setText("01");
    tab.media_field->setText("0x0e:Bus / System component");
    tab.options_field->setText("07");
    tab.key_field->setText(kDongleKey);
  }

  // Fills one meter tab, leaving its KEY field empty. An 8-digit ID number makes the meter
  // complete enough to be stored; the 7-digit case in StoreAndLoginRoundTrip is left out.
  void fillMeter(int slot, const std::string& id_no) {
    MeterTab& tab = window().meter_tabs[slot];
    tab.manufacturer_field->setText("0x2324:HYD");
    tab.id_field->setText(id_no.c_str());
    tab.version_field->setText("01");
    tab.media_field->setText("0x07:Water");
    tab.options_field->setText("49");
    tab.install_state_field->setText("255");
    tab.address_field->setText("3");
    tab.t1_field->setText("900");
    tab.t2_field->setText("4");
    tab.iek_field->setText(kDongleKey);
    tab.key_field->setText("");
  }

  // Empties the dongle tab's six fields and five fields of each meter tab. The IDs, versions and
  // other emptied fields seen after Login therefore come from the file; the meter IEK and KEY
  // fields keep their text.
  void clearTabs() {
    DongleTab& dongle = window().dongle_tab;
    for (FXTextField* f : {dongle.manufacturer_field, dongle.id_field, dongle.version_field, dongle.media_field,
                           dongle.options_field, dongle.key_field})
      f->setText("");
    for (MeterTab& m : window().meter_tabs)
      for (FXTextField* f : {m.manufacturer_field, m.id_field, m.version_field, m.media_field, m.t1_field})
        f->setText("");
  }

  // Fills both fields without pressing anything; store, login and remove then send the matching
  // command.
  void as(const std::string& user, const std::string& password) {
    window().user_name_field->setText(user.c_str());
    window().password_field->setText(password.c_str());
  }
  void store(const std::string& user, const std::string& password) {
    as(user, password);
    command(Kelvaro::ID_NEW_DATA_LOGIN);
  }
  void login(const std::string& user, const std::string& password) {
    as(user, password);
    command(Kelvaro::ID_SEL_LOGIN);
  }
  void remove(const std::string& user, const std::string& password) {
    as(user, password);
    command(Kelvaro::ID_REMOVE_LOGIN);
  }

  // Read in binary so NUL bytes and carriage returns come back as stored. A file that cannot be
  // opened gives an empty string.
  std::string config() {
    std::ifstream in(data_dir + "/Pellorin/Kelvaro/Kelvaro.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Returns an empty string when no dialog was shown, so a comparison with an expected text fails
  // visibly.
  std::string lastMessage() { return messages.empty() ? std::string() : messages.back().text; }
  std::string field(FXTextField* f) { return f->getText().text(); }
  std::string commText() { return window().comm_bar->getStatusLine()->getNormalText().text(); }
  // The stored record of `user` (from its length digits to its final line feed).
  std::string recordOf(const std::string& user) {
    const std::string text = config();
    // A match counts only when the character five places before it is a line feed. That puts the
    // name right after a line feed and four length digits, so "ob" never matches inside "bob;".
    for (std::size_t at = text.find(user + ";"); at != std::string::npos; at = text.find(user + ";", at + 1)) {
      if (at >= 5 && text[at - 5] == '\n') {
        // The four digits are hex and count the whole record from its first digit. For example,
        // "0143" gives 323 characters, the size of bob's record in StoreAndLoginRoundTrip.
        const std::size_t length = std::stoul(text.substr(at - 4, 4), nullptr, 16);
        return text.substr(at - 4, length);
      }
    }
    // No record under that name gives an empty string, which the tests use to check a removal.
    return {};
  }
};

TEST_F(LoginStoreGui, StoreAndLoginRoundTrip) {
  start();
  fillDongle();
  fillMeter(0, "87654321");
  fillMeter(1, "7654321");  // 7 digits: not complete, not stored
  store("bob", "secret");
  EXPECT_TRUE(messages.empty()) << lastMessage();
  EXPECT_NE(traceText().find("New username"), std::string::npos);
  const std::string text = config();
  // The first store adds a blank line and "Users:" after the 23 characters already there, 31 in
  // all.
  ASSERT_EQ(text.substr(0, 31), "COM  3;\n@qzr_40293517;\n\nUsers:\n");
  const std::string record = recordOf("bob");
  EXPECT_EQ(record.size(), 108u + 215u);  // one meter line
  // The file is the header plus this single record, so nothing else was written.
  EXPECT_EQ(text.size(), 31 + record.size());
  EXPECT_EQ(record.find(kDongleKey), std::string::npos);  // keys are stored encrypted

  clearTabs();
  login("bob", "secret12");  // the first six characters decide
  EXPECT_TRUE(messages.empty()) << lastMessage();
  EXPECT_EQ(window().outcome_line->outcome(), "Logged in as bob: profile loaded");
  // A successful Login empties the Password field.
  EXPECT_EQ(field(window().password_field), "");
  EXPECT_EQ(field(window().dongle_tab.id_field), "12345678");
  // Only the code part of the manufacturer is compared.
  EXPECT_EQ(field(window().dongle_tab.manufacturer_field).substr(0, 7), "0x2ed2:");
  EXPECT_EQ(field(window().dongle_tab.options_field), "07");
  EXPECT_EQ(field(window().dongle_tab.key_field), kDongleKey);
  EXPECT_EQ(field(window().meter_tabs[0].id_field), "87654321");
  EXPECT_EQ(field(window().meter_tabs[0].t1_field), "900");
  EXPECT_EQ(field(window().meter_tabs[0].iek_field), kDongleKey);
  EXPECT_EQ(field(window().meter_tabs[1].id_field), "");  // left out, so not filled
}

// The message texts are compared exactly. The case order shows the order of the checks: a missing
// dongle is reported first, then a ';' in the name before the password length. An empty name gives
// the same text as a short password.
TEST_F(LoginStoreGui, StoreRefusalsLeaveTheFileAlone) {
  start();
  const struct {
    const char* user;
    const char* password;
    bool dongle_filled;
    const char* message;
  } cases[] = {
      {"bob", "secret", false, "Dongle Man.Id, Id no, Ver and Media must be keyed in!\n"},
      {"bo;b", "secret", true, "Chararter ; is illigal in User Name!"},
      {"bob", "abc", true, "Key in Username and Password\nPassword must be exactly 6 char long."},
      {"", "secret", true, "Key in Username and Password\nPassword must be exactly 6 char long."},
      {"", "", true, "Key in Username and Password\nPassword must be exactly 6 char long."},
  };
  for (const auto& c : cases) {
    messages.clear();
    clearTabs();
    if (c.dongle_filled) fillDongle();
    store(c.user, c.password);
    EXPECT_EQ(lastMessage(), c.message) << c.user << "/" << c.password;
    // After each refusal the file is still exactly the default.
    EXPECT_EQ(config(), kServiceConfig);
  }
  messages.clear();
  fillDongle();
  store(std::string(152, 'u'), "secret");  // the record's first line would pass 255 characters
  // Only the words "too long" are required in the message.
  EXPECT_NE(lastMessage().find("too long"), std::string::npos) << lastMessage();
  EXPECT_EQ(config(), kServiceConfig);
}

// A store that cannot be written (here the file size limit strikes, as a full disk would)
// is reported and claims nothing; the file keeps what it held.
TEST_F(LoginStoreGui, AStoreThatCannotBeWrittenIsReported) {
  start();
  fillDongle();
  // The file size limit is lowered to 16 bytes, below the 23 the file already holds, so the
  // store's write fails with EFBIG ("File too large"). The hard limit is kept so that the old
  // limit can be put back.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit tiny{16, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &tiny);  // SIGXFSZ left as the program has it
  store("bob", "secret");
  // Restored right after the store, so config() and everything after it run without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(lastMessage(), "File error\nThe configuration file " + data_dir +
                               "/Pellorin/Kelvaro/Kelvaro.ini could not be written: File too large\nNothing was changed.");
  // No "New username" trace: the failed store claims nothing.
  EXPECT_EQ(traceText().find("New username"), std::string::npos);
  EXPECT_EQ(config(), kServiceConfig);
}

TEST_F(LoginStoreGui, SameUserTwiceKeepsOneNewerRecordAtTheEnd) {
  start();
  fillDongle("11111111");
  store("bob", "secret");
  store("eve", "secret");
  fillDongle("22222222");
  // A second store for bob with the right password. It reports the found name and leaves a single
  // bob record, now after eve's.
  store("bob", "secret");
  EXPECT_EQ(lastMessage(), "USERNAME FOUND ; -OK");
  const std::string text = config();
  EXPECT_EQ(text.find("bob;"), text.rfind("bob;"));  // one record
  EXPECT_LT(text.find("eve;"), text.find("bob;"));  // the newer one at the end
  clearTabs();
  login("bob", "secret");
  // Login loads the ID number from the second store.
  EXPECT_EQ(field(window().dongle_tab.id_field), "22222222");
}

TEST_F(LoginStoreGui, OtherPasswordStoresNothing) {
  start();
  fillDongle("11111111");
  store("bob", "secret");
  const std::string before = config();
  fillDongle("22222222");
  // Same name with another six-character password: refused, and the file stays byte for byte as
  // before.
  store("bob", "other1");
  EXPECT_EQ(lastMessage(), "Wrong password");
  EXPECT_EQ(config(), before);

  login("bob", "other1");
  // A wrong Login password gets a different message from a wrong Store password, and it also
  // empties the Password field.
  EXPECT_EQ(lastMessage(), "Password error.");
  EXPECT_EQ(field(window().password_field), "");
  messages.clear();
  login("bob", "secret");
  EXPECT_TRUE(messages.empty()) << lastMessage();
  EXPECT_EQ(field(window().dongle_tab.id_field), "11111111");
}

TEST_F(LoginStoreGui, NameEndingAnotherNameFindsOnlyItsOwnRecord) {
  start();
  fillDongle("11111111");
  store("bob", "secret");
  // "ob" is the tail of "bob", yet Login finds no record for it.
  login("ob", "secret");
  EXPECT_EQ(lastMessage(), "User not found.");
  EXPECT_EQ(field(window().password_field), "");
  fillDongle("22222222");
  // "ob" then gets a record of its own under another password, and each name loads its own ID
  // number.
  store("ob", "passwd");
  clearTabs();
  login("ob", "passwd");
  EXPECT_EQ(field(window().dongle_tab.id_field), "22222222");
  login("bob", "secret");
  EXPECT_EQ(field(window().dongle_tab.id_field), "11111111");
}

TEST_F(LoginStoreGui, RemovingMiddleAndLastRecords) {
  start();
  fillDongle();
  // Meter 2 is filled so that each record carries a meter line.
  fillMeter(2, "33333333");
  for (const char* user : {"ann", "ben", "cat"}) store(user, "secret");
  // The records of ann and cat are taken before any removal, to show that the others are kept byte
  // for byte.
  const std::string ann = recordOf("ann"), cat = recordOf("cat");
  // How the file starts once the first store has added the Users: line.
  const std::string head = std::string(kServiceConfig) + "\nUsers:\n";

  remove("ben", "secret1");  // the first six characters decide here too
  EXPECT_NE(traceText().find("User removed"), std::string::npos);
  // ben's record is gone, and ann's and cat's follow each other unchanged.
  EXPECT_EQ(config(), head + ann + cat);

  // Six characters, but the wrong ones: refused.
  remove("cat", "wrong!");
  EXPECT_EQ(lastMessage(), "Wrong password");
  remove("cat", "secret");
  EXPECT_EQ(config(), head + ann);  // ends with ann's final line feed

  // A further removal of cat finds no record.
  remove("cat", "secret");
  EXPECT_EQ(lastMessage(), "User name not found");
}

// Remove asks before it deletes a profile; Store Data and Remove show what they did on screen.
TEST_F(LoginStoreGui, RemoveAsksFirstAndBothShowTheirOutcome) {
  start();
  fillDongle();
  store("ann", "secret");
  EXPECT_EQ(window().outcome_line->outcome(), "User ann: new profile stored");
  store("ann", "secret");
  EXPECT_EQ(window().outcome_line->outcome(), "User ann: profile stored, replacing the earlier one");
  const std::string stored = config();

  messages.clear();
  // With answer_ok false the harness answers Cancel to the removal question. The removals earlier
  // in the file went through, so there the question was answered with OK.
  answer_ok = false;
  remove("ann", "secret");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::OkCancel);
  EXPECT_EQ(messages[0].text, "Remove the stored profile of user \"ann\" from this computer?\nPress OK to remove it.");
  EXPECT_EQ(config(), stored);
  EXPECT_NE(traceText().find("Remove user canceled\n"), std::string::npos);
  // Cancelling also empties the outcome line, which until then held the replacement notice.
  EXPECT_EQ(window().outcome_line->outcome(), "");

  answer_ok = true;
  remove("ann", "secret");
  // After OK, the record is gone and both the outcome line and the trace name the removal.
  EXPECT_EQ(recordOf("ann"), "");
  EXPECT_EQ(window().outcome_line->outcome(), "Removed the stored profile of user ann");
  EXPECT_NE(traceText().find("Removed the stored profile of user ann\n"), std::string::npos);
}

TEST_F(LoginStoreGui, WithoutUsersLineTheFileIsShownWithoutTheAccessCode) {
  start();
  login("bob", "secret");
  // Without a Users: line, Login shows the file with its second line replaced by 14 asterisks, one
  // per character before its line feed.
  EXPECT_EQ(lastMessage(), "Users: NOT found\nFile:\nCOM  3;\n**************\n");
  messages.clear();
  remove("bob", "secret");
  // Remove reports the same missing line.
  EXPECT_EQ(lastMessage().substr(0, 16), "Users: NOT found");
}

TEST_F(LoginStoreGui, DamagedLengthDigitsRefuseRemoveAndStore) {
  start();
  fillDongle();
  store("ann", "secret");
  store("bob", "secret");
  std::string text = config();
  // The four characters before "ann;" are ann's length digits.
  const std::size_t ann = text.find("ann;") - 4;
  text.replace(ann, 4, "0010");  // would cut 16 characters of ann's record
  // Written back directly, without going through the window.
  writeConfig(text);

  // Each of the three commands on ann refuses with a damage message and writes nothing.
  for (int id : {Kelvaro::ID_REMOVE_LOGIN, Kelvaro::ID_NEW_DATA_LOGIN, Kelvaro::ID_SEL_LOGIN}) {
    messages.clear();
    as("ann", "secret");
    command(id);
    EXPECT_NE(lastMessage().find("damaged"), std::string::npos) << id << ": " << lastMessage();
    EXPECT_EQ(config(), text) << id;
  }
  messages.clear();
  remove("bob", "secret");  // the other records stay usable: only the question before removing
  ASSERT_EQ(messages.size(), 1u) << lastMessage();
  EXPECT_EQ(messages[0].kind, MessageKind::OkCancel);
  // bob's record is removed even though ann's digits are damaged.
  EXPECT_EQ(recordOf("bob"), "");
}

TEST_F(LoginStoreGui, FileAtTheSizeLimit) {
  const std::string user = "bob";
  // With "bob" this is 108 characters, the same count StoreAndLoginRoundTrip gets without its
  // meter line.
  const std::size_t record = 105 + user.size();  // no meter lines
  // Builds a file of exactly length characters: the COM line, then '#' lines of at most 200
  // characters each with their line feed, then "Users:". Each filler line is cut to what is left,
  // so the total lands exactly on length.
  auto config_of_length = [](std::size_t length) {
    std::string text = "COM  3;\n";
    const std::string tail = "Users:\n";
    while (text.size() + tail.size() < length) {
      const std::size_t line = std::min<std::size_t>(length - text.size() - tail.size(), 200);
      text += std::string(line - 1, '#') + "\n";
    }
    return text + tail;
  };

  // 8190 - 108 + 1 = 8083 characters plus a 108-character record would make 8191, one past the
  // limit. The store is refused with a message naming 8190, and the file keeps its size.
  start(config_of_length(8190 - record + 1));
  fillDongle();
  store(user, "secret");
  EXPECT_NE(lastMessage().find("8190"), std::string::npos) << lastMessage();
  EXPECT_EQ(config().size(), 8190 - record + 1);

  // One character shorter, the same record brings the file to exactly 8190 and is stored.
  writeConfig(config_of_length(8190 - record));
  messages.clear();
  store(user, "secret");
  EXPECT_TRUE(messages.empty()) << lastMessage();
  EXPECT_EQ(config().size(), 8190u);
  clearTabs();
  login(user, "secret");  // the file still reads back
  EXPECT_EQ(window().outcome_line->outcome(), "Logged in as bob: profile loaded");
}

TEST_F(LoginStoreGui, WithoutLoginKeyAllCommandsRefuse) {
  // Removed after SetUp set it, so the window runs without the login-store key.
  unsetenv("KELVARO_LOGINKEY");
  start();
  fillDongle();
  for (int id : {Kelvaro::ID_NEW_DATA_LOGIN, Kelvaro::ID_SEL_LOGIN, Kelvaro::ID_REMOVE_LOGIN}) {
    messages.clear();
    as("bob", "secret");
    command(id);
    EXPECT_NE(lastMessage().find("login-store key"), std::string::npos) << id;
  }
  // None of the three refusals touched the file.
  EXPECT_EQ(config(), kServiceConfig);
}

TEST_F(LoginStoreGui, MissingFileIsReported) {
  // window() without start writes no file, so Login cannot open it. The message carries the path
  // and the system's error text.
  window();
  login("bob", "secret");
  EXPECT_EQ(lastMessage(), "File error\nError msg:Unable to open file\n" + data_dir +
                               "/Pellorin/Kelvaro/Kelvaro.ini: No such file or directory\n");
}

// A NUL byte or a carriage-return line in the file hides no record and is kept by a store.
TEST_F(LoginStoreGui, OddBytesInTheFileHideNoRecordAndAreKept) {
  // The NUL line is built with an explicit length of 2, since a C string would stop at the NUL.
  const std::string odd_lines[] = {std::string("\0\n", 2), "a\rb\r\n"};
  for (const std::string& odd : odd_lines) {
    // Each round starts again from the default file.
    start();
    fillDongle();
    store("bob", "secret");
    // The odd line goes in after the first line's 8 characters, ahead of everything the store
    // wrote.
    const std::string with_odd = "COM  3;\n" + odd + config().substr(8);
    writeConfig(with_odd);
    clearTabs();
    messages.clear();
    login("bob", "secret");
    EXPECT_TRUE(messages.empty()) << lastMessage();
    EXPECT_EQ(field(window().dongle_tab.id_field), "12345678");
    fillDongle();
    store("eve", "secret");
    // eve's record is appended after the file exactly as it was, odd bytes included.
    EXPECT_EQ(config(), with_odd + recordOf("eve"));
  }
}

// Login clears the Password field; Store Data for the same user then needs no password,
// and another user still does.
TEST_F(LoginStoreGui, StoreDataRightAfterLoginUsesThatLogin) {
  start();
  fillDongle("11111111");
  store("bob", "secret");
  login("bob", "secret");
  ASSERT_EQ(field(window().password_field), "");
  window().dongle_tab.id_field->setText("22222222");
  messages.clear();
  // With the Password field empty, Store Data for the logged-in user still succeeds and replaces
  // bob's record.
  command(Kelvaro::ID_NEW_DATA_LOGIN);
  EXPECT_EQ(lastMessage(), "USERNAME FOUND ; -OK");
  clearTabs();
  login("bob", "secret");
  EXPECT_EQ(field(window().dongle_tab.id_field), "22222222");

  // Another user name needs a password again.
  window().user_name_field->setText("eve");
  messages.clear();
  command(Kelvaro::ID_NEW_DATA_LOGIN);
  EXPECT_EQ(lastMessage(), "Key in Username and Password\nPassword must be exactly 6 char long.");
  // This Login fails, which also empties the Password field.
  login("bob", "wrong!");
  command(Kelvaro::ID_NEW_DATA_LOGIN);  // a failed Login forgets the last one
  EXPECT_EQ(lastMessage(), "Key in Username and Password\nPassword must be exactly 6 char long.");
}

// Remove right after Login uses the password of that Login, as Store Data does.
TEST_F(LoginStoreGui, RemoveRightAfterLoginUsesThatLogin) {
  start();
  fillDongle();
  store("bob", "secret");
  login("bob", "secret");
  ASSERT_EQ(field(window().password_field), "");
  messages.clear();
  // Remove for the logged-in user with an empty Password field asks its question and then removes
  // the record.
  command(Kelvaro::ID_REMOVE_LOGIN);
  EXPECT_EQ(lastMessage(), "Remove the stored profile of user \"bob\" from this computer?\nPress OK to remove it.");
  EXPECT_EQ(recordOf("bob"), "");
  EXPECT_EQ(window().outcome_line->outcome(), "Removed the stored profile of user bob");
}

// Enter in the Password field logs in, as the Login button does.
TEST_F(LoginStoreGui, EnterInThePasswordFieldLogsIn) {
  start();
  fillDongle();
  store("bob", "secret");
  clearTabs();
  as("bob", "secret");
  // A key-press event for Return, sent straight to the Password field's handler.
  FXEvent enter{};
  enter.type = SEL_KEYPRESS;
  enter.code = KEY_Return;
  window().password_field->handle(nullptr, FXSEL(SEL_KEYPRESS, 0), &enter);
  EXPECT_EQ(window().outcome_line->outcome(), "Logged in as bob: profile loaded");
  EXPECT_EQ(field(window().dongle_tab.id_field), "12345678");
  EXPECT_EQ(field(window().password_field), "");
}

// A profile stored outside service mode holds no keys. After Login the key fields say so,
// and an encrypted command refuses instead of going out under a key made of the filler.
TEST_F(LoginStoreGui, ProfileWithoutKeyIsNamedAndEncryptedCommandsRefuse) {
  // Without the second line, the window is not in service mode.
  start("COM  3;\n");
  fillDongle();
  window().dongle_tab.key_field->setText(std::string(32, '*').c_str());  // a key read in masked
  fillMeter(0, "87654321");
  store("bob", "secret");
  const std::string record = recordOf("bob");
  EXPECT_NE(record.find(std::string(32, 'F')), std::string::npos) << "the meter KEY filler, upper-case";
  EXPECT_EQ(record.find("ffffffffffffffff"), std::string::npos) << record;

  clearTabs();
  login("bob", "secret");
  // After Login, both key fields say the key is absent from the profile instead of showing a
  // value.
  EXPECT_EQ(field(window().dongle_tab.key_field), "Crc16 for AES: no key in this profile");
  EXPECT_EQ(field(window().meter_tabs[0].key_field), "Crc16 for key: no key in this profile");
  EXPECT_EQ(field(window().meter_tabs[0].iek_field), std::string(32, '*')) << "a stored IEK is only masked";

  ASSERT_EQ(field(window().dongle_tab.options_field), "07");  // encryption on
  // A line is opened so that the refusal comes from the absent key, not from a closed line.
  openLine(window());
  messages.clear();
  const std::string trace_before = traceText();
  // The dongle, meter 1 and EEPROM reads each refuse with the same message.
  for (int id : {Kelvaro::ID_DONGLE_GET, Kelvaro::ID_METER1_GET, Kelvaro::ID_EEPROM_GET}) {
    command(id);
    EXPECT_EQ(lastMessage(), "This profile holds no key: type the key or read it in service mode") << id;
  }
  EXPECT_EQ(traceText(), trace_before) << "nothing sent";
  EXPECT_EQ(field(window().dongle_tab.id_field), "12345678") << "the loaded profile stays";
  EXPECT_EQ(field(window().meter_tabs[0].id_field), "87654321");
  // No reply wait was started.
  EXPECT_EQ(window().pending_reply, 0);
}

}  // namespace
