/*
 * Holds the configuration store to the exact bytes of its four files: what a load takes from them,
 * what a save writes, and what trimming changes. The builder functions make one image per file,
 * WriteAll puts them into a temporary working directory, and the tests compare loaded fields or
 * saved bytes with those images. The store is given no directory, so loads and saves act on the
 * working directory of the moment. Loads that may stop the program go through GuardedLoad, and
 * what they reported is then looked up in the test transcript, which all tests share and SetUp
 * clears.
 */
#include "config/config_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fatal/fatal_report.h"
#include "platform/exit_path.h"
#include "platform/screen/presentation.h"
#include "support/machine.h"
#include "support/record_bytes.h"
#include "support/work_dir.h"

namespace {

// Files are built here from the record tables with literal offsets, so that
// a wrong offset in the store cannot hide behind a shared constant.
std::string SettingsFile() {
  // The whole record is 366 bytes. A text is a length byte followed by room for its full capacity,
  // so BbsCall with capacity 6 takes bytes 16 to 22 and HRoute starts at 23. Bytes not set below
  // stay zero.
  std::string b(366, '\0');
  PutWord(b, 0, 100);      // OrigNode
  PutWord(b, 2, 280);      // OrigNet
  PutWord(b, 4, 2);        // OrigZone
  PutWord(b, 6, 5);        // OrigPoint
  PutWord(b, 8, 1);        // DestNode
  PutWord(b, 10, 281);     // DestNet
  PutWord(b, 12, 3);       // DestZone
  // The largest 16-bit value: read as a signed number it would come out as -1.
  PutWord(b, 14, 0xFFFF);  // DestPoint
  PutText(b, 16, "PI8ABC");
  PutText(b, 23, "PI8ABC.#ZH.NLD.EU");
  PutText(b, 44, "Hilversum");
  PutText(b, 70, "C:\\FD\\IN");
  PutText(b, 121, "C:\\FD\\OUT");
  PutText(b, 172, "C:\\FBB\\MAIL");
  // Fills the capacity of 50 exactly: length byte and text take bytes 223 to 273, right up to
  // Origin at 274.
  PutText(b, 223, std::string(50, 'E'));
  PutText(b, 274, "Gateway Hilversum");
  PutText(b, 341, "3");
  // The gateway addresses are stored as zone, net, node, point, unlike the two addresses at the
  // start of the record, which have the node first and the zone third.
  PutWord(b, 343, 2);    // ElcomGate zone
  PutWord(b, 345, 512);  // net
  PutWord(b, 347, 10);   // node
  PutWord(b, 349, 4);    // point
  PutWord(b, 351, 1);    // ReservedGate zone
  PutWord(b, 353, 2);
  PutWord(b, 355, 3);
  // Two different bytes, so that a swapped byte order would show.
  PutWord(b, 357, 0x1234);
  PutText(b, 359, "FIDO");
  return b;
}

// Fifty records of 123 bytes make 6150. Only the first and the last are filled: the first with
// ordinary values, the last, at 49 * 123 = 6027, with name, phone number and address at full
// capacity, so that a wrong record size or a text cut too early shows.
std::string UsersFile() {
  std::string b(6150, '\0');
  const std::size_t r1 = 0, r50 = 49 * 123;
  PutText(b, r1 + 0, "PA3XYZ");
  PutText(b, r1 + 13, "Jan de Vries");
  PutText(b, r1 + 54, "PI8ABC");
  PutText(b, r1 + 67, "1");
  PutText(b, r1 + 69, "0351234567");
  PutText(b, r1 + 82, "Dorpsstraat 1");
  PutText(b, r50 + 0, "ON4AAA");
  PutText(b, r50 + 13, std::string(40, 'n'));
  PutText(b, r50 + 54, "ON0BBS");
  PutText(b, r50 + 67, "0");
  PutText(b, r50 + 69, "123456789012");
  PutText(b, r50 + 82, std::string(40, 'a'));
  return b;
}

// Fifty records of 21 bytes, each one text of at most 20 characters; the last record is filled to
// the end of the file.
std::string FtoPFile() {
  std::string b(1050, '\0');
  PutText(b, 0, "R34.PACKET");
  PutText(b, 49 * 21, std::string(20, 'T'));
  return b;
}

// Fifty records of 121 bytes: a name of 13 bytes and two word lists of 54 each, length bytes
// included. The last record fills both lists with different letters, so that a mix-up or an
// overlap shows.
std::string PtoFFile() {
  std::string b(6050, '\0');
  PutText(b, 0, "NETMAIL");
  PutText(b, 13, "FIDO");
  PutText(b, 67, "+");
  PutText(b, 49 * 121, "PR_PRIVATE");
  PutText(b, 49 * 121 + 13, std::string(53, 'w'));
  PutText(b, 49 * 121 + 67, std::string(53, 'v'));
  return b;
}

// Gives each test a working directory of its own and a configuration that starts out empty.
class ConfigStoreTest : public ::testing::Test {
 protected:
  // The transcript outlives a single test; without clearing it, a test that expects silence would
  // see the lines of an earlier one.
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    ClearTestTranscript();
  }

  // The names are in capitals. A save keeps the spelling of a file it finds and uses small letters
  // for one it creates, which is why the tests below read both spellings.
  void WriteAll() {
    dir_.WriteFile("GATE_BBS.CFG", SettingsFile());
    dir_.WriteFile("GATE_USR.CFG", UsersFile());
    dir_.WriteFile("GATE_ARP.CFG", FtoPFile());
    dir_.WriteFile("GATE_ARF.CFG", PtoFFile());
  }

  // Loads through the exit path with the report installed, as the program
  // does; returns the exit code that the path leaves.
  int GuardedLoad() {
    // When the load stops inside the guard, the assignment is never reached and config_ keeps what
    // it held.
    return RunGuarded([this] {
      InstallFatalErrorReport();
      config_ = LoadConfiguration(config_);
    });
  }

  // Compares whole lines, so the leading blank of a message such as " Error: Disk Read Error"
  // counts.
  bool TranscriptHas(std::string_view line) const {
    const auto& lines = TestTranscript();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ScopedWorkDir dir_;
  Configuration config_;
};

// The tables count from 1: Users[1] is the record at offset 0 and Users[50] the one at 6027.
TEST_F(ConfigStoreTest, LoadsEveryFieldFromItsOffset) {
  WriteAll();
  config_ = LoadConfiguration(config_);

  EXPECT_EQ(config_.Settings.OrigZone, 2);
  EXPECT_EQ(config_.Settings.OrigNet, 280);
  EXPECT_EQ(config_.Settings.OrigNode, 100);
  EXPECT_EQ(config_.Settings.OrigPoint, 5);
  EXPECT_EQ(config_.Settings.DestZone, 3);
  EXPECT_EQ(config_.Settings.DestNet, 281);
  EXPECT_EQ(config_.Settings.DestNode, 1);
  EXPECT_EQ(config_.Settings.DestPoint, 0xFFFF);
  EXPECT_EQ(config_.Settings.BbsCall, "PI8ABC");
  EXPECT_EQ(config_.Settings.HRoute, "PI8ABC.#ZH.NLD.EU");
  EXPECT_EQ(config_.Settings.BbsLocation, "Hilversum");
  EXPECT_EQ(config_.Settings.PktGetDir, "C:\\FD\\IN");
  EXPECT_EQ(config_.Settings.PktPutDir, "C:\\FD\\OUT");
  EXPECT_EQ(config_.Settings.MailInDir, "C:\\FBB\\MAIL");
  EXPECT_EQ(config_.Settings.ExportDir, std::string(50, 'E'));
  EXPECT_EQ(config_.Settings.Origin, "Gateway Hilversum");
  EXPECT_EQ(config_.Settings.UucpGateMode, "3");
  EXPECT_EQ(config_.Settings.ElcomGate.zone, 2);
  EXPECT_EQ(config_.Settings.ElcomGate.net, 512);
  EXPECT_EQ(config_.Settings.ElcomGate.node, 10);
  EXPECT_EQ(config_.Settings.ElcomGate.point, 4);
  EXPECT_EQ(config_.Settings.ReservedGate.zone, 1);
  EXPECT_EQ(config_.Settings.ReservedGate.net, 2);
  EXPECT_EQ(config_.Settings.ReservedGate.node, 3);
  EXPECT_EQ(config_.Settings.ReservedGate.point, 0x1234);
  EXPECT_EQ(config_.Settings.FidoMailTo, "FIDO");

  EXPECT_EQ(config_.Users[1].UserCall, "PA3XYZ");
  EXPECT_EQ(config_.Users[1].UserRealname, "Jan de Vries");
  EXPECT_EQ(config_.Users[1].HomeBBS, "PI8ABC");
  EXPECT_EQ(config_.Users[1].PersonalMail, "1");
  EXPECT_EQ(config_.Users[1].PhoneNumber, "0351234567");
  EXPECT_EQ(config_.Users[1].Address, "Dorpsstraat 1");
  // A record between the filled ones must stay empty; a wrong step from record to record could
  // bring text in here.
  EXPECT_EQ(config_.Users[2].UserCall, "");
  EXPECT_EQ(config_.Users[50].UserCall, "ON4AAA");
  EXPECT_EQ(config_.Users[50].UserRealname, std::string(40, 'n'));
  EXPECT_EQ(config_.Users[50].PersonalMail, "0");
  EXPECT_EQ(config_.Users[50].PhoneNumber, "123456789012");
  EXPECT_EQ(config_.Users[50].Address, std::string(40, 'a'));

  EXPECT_EQ(config_.FtoPAreas[1].EchoTag, "R34.PACKET");
  EXPECT_EQ(config_.FtoPAreas[50].EchoTag, std::string(20, 'T'));
  EXPECT_EQ(config_.PtoFAreas[1].AreaName, "NETMAIL");
  EXPECT_EQ(config_.PtoFAreas[1].ToWords, "FIDO");
  EXPECT_EQ(config_.PtoFAreas[1].AtWords, "+");
  EXPECT_EQ(config_.PtoFAreas[50].AreaName, "PR_PRIVATE");
  EXPECT_EQ(config_.PtoFAreas[50].ToWords, std::string(53, 'w'));
  EXPECT_EQ(config_.PtoFAreas[50].AtWords, std::string(53, 'v'));
  // Loading complete files reports nothing.
  EXPECT_TRUE(TestTranscript().empty());
}

TEST_F(ConfigStoreTest, SavesWriteTheLoadedFilesBackByteForByte) {
  WriteAll();
  config_ = LoadConfiguration(config_);
  // Made only after the load, since it becomes the working directory: made earlier, the load would
  // find no files. The saves then start from an empty directory and cannot pass by leaving the
  // originals untouched.
  ScopedWorkDir other;
  SaveMainSettings(config_);
  SaveUsers(config_);
  SaveAreaLists(config_);
  EXPECT_EQ(other.ReadFile("gate_bbs.cfg"), SettingsFile());
  EXPECT_EQ(other.ReadFile("gate_usr.cfg"), UsersFile());
  EXPECT_EQ(other.ReadFile("gate_arp.cfg"), FtoPFile());
  EXPECT_EQ(other.ReadFile("gate_arf.cfg"), PtoFFile());
}

TEST_F(ConfigStoreTest, SavesOfAnEmptyConfigurationAreFullSizeAndZero) {
  SaveMainSettings(config_);
  SaveUsers(config_);
  SaveAreaLists(config_);
  struct Case {
    const char* name;
    std::size_t size;
  };
  // An empty text is a zero length byte with zero padding, and all fifty records are written
  // whether used or not.
  for (const Case c : {Case{"gate_bbs.cfg", 366}, Case{"gate_usr.cfg", 6150},
                       Case{"gate_arp.cfg", 1050}, Case{"gate_arf.cfg", 6050}}) {
    EXPECT_EQ(dir_.ReadFile(c.name), std::string(c.size, '\0')) << c.name;
  }
}

TEST_F(ConfigStoreTest, SaveReplacesAnExistingFileUnderItsSpelling) {
  // Longer than the 6150 bytes of a users file, so that a save that merely overwrote the start
  // would leave a tail of 850 bytes.
  dir_.WriteFile("Gate_Usr.Cfg", std::string(7000, 'x'));
  config_.Users[3].UserCall = "PA0ABC";
  SaveUsers(config_);
  EXPECT_FALSE(dir_.Exists("gate_usr.cfg"));
  const std::string saved = dir_.ReadFile("Gate_Usr.Cfg");
  ASSERT_EQ(saved.size(), 6150u);
  // Users[3] starts at 2 * 123 = 246. Its call field is 13 bytes: the length 6, six characters and
  // six zeros. The explicit 13 keeps the string from ending at the first zero.
  EXPECT_EQ(saved.substr(2 * 123, 13), std::string("\x06PA0ABC\0\0\0\0\0\0", 13));
}

// A sysop who keeps the configuration elsewhere and links it in keeps the link.
TEST_F(ConfigStoreTest, ConfigurationFilesThatAreLinksStayLinks) {
  WriteAll();
  std::filesystem::create_directory(dir_.path() / "etc");
  for (const char* name : {"GATE_BBS.CFG", "GATE_USR.CFG", "GATE_ARP.CFG", "GATE_ARF.CFG"}) {
    std::filesystem::rename(dir_.path() / name, dir_.path() / "etc" / name);
    // A relative target is resolved from the directory of the link, so it leads to the file just
    // moved into etc.
    std::filesystem::create_symlink(std::filesystem::path("etc") / name, dir_.path() / name);
  }
  config_ = LoadConfiguration(config_);
  // One changed field, to prove that the save really reached the file behind the link.
  config_.Users[3].UserCall = "PA0ABC";
  SaveMainSettings(config_);
  SaveUsers(config_);
  SaveAreaLists(config_);
  for (const char* name : {"GATE_BBS.CFG", "GATE_USR.CFG", "GATE_ARP.CFG", "GATE_ARF.CFG"}) {
    // A save that renamed its new file over the link would leave a plain file here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / name)) << name;
  }
  EXPECT_EQ(dir_.ReadFile("etc/GATE_BBS.CFG"), SettingsFile());
  EXPECT_EQ(dir_.ReadFile("etc/GATE_USR.CFG").substr(2 * 123, 13),
            std::string("\x06PA0ABC\0\0\0\0\0\0", 13));
  EXPECT_EQ(dir_.ReadFile("etc/GATE_ARF.CFG"), PtoFFile());
}

TEST_F(ConfigStoreTest, StoredLengthsAreHeldToCapacityAndJunkAfterATextIsDropped) {
  std::string settings = SettingsFile();
  // A length byte of 200 is read as 6, the capacity; otherwise the text would run on into HRoute
  // and the fields after it.
  settings[16] = static_cast<char>(200);                                 // BbsCall, capacity 6
  settings[341] = static_cast<char>(2);                                  // UucpGateMode, capacity 1
  // Fills bytes 54 to 69, from the end of the nine characters of "Hilversum" to the end of the
  // field.
  std::fill(settings.begin() + 44 + 1 + 9, settings.begin() + 70, '#');  // after BbsLocation
  dir_.WriteFile("GATE_BBS.CFG", settings);
  config_ = LoadConfiguration(config_);
  EXPECT_EQ(config_.Settings.BbsCall, "PI8ABC");
  EXPECT_EQ(config_.Settings.UucpGateMode, "3");
  EXPECT_EQ(config_.Settings.BbsLocation, "Hilversum");
  EXPECT_EQ(config_.Settings.PktGetDir, "C:\\FD\\IN");

  // Saving writes the corrected form: the lengths held to capacity, and zeros where the junk
  // stood.
  SaveMainSettings(config_);
  const std::string saved = dir_.ReadFile("GATE_BBS.CFG");
  EXPECT_EQ(saved[16], 6);
  EXPECT_EQ(saved[341], 1);
  EXPECT_EQ(saved.substr(44, 26), std::string("\x09Hilversum") + std::string(16, '\0'));
}

TEST_F(ConfigStoreTest, ATextBeyondItsCapacityIsSavedCut) {
  config_.Settings.BbsCall = "PI8ABCDEF";
  config_.Users[1].PersonalMail = "10";
  SaveMainSettings(config_);
  SaveUsers(config_);
  // Eight bytes from 16 are the whole field and the first byte of HRoute, which must still be
  // zero: the three characters too many are dropped and do not spill over.
  EXPECT_EQ(dir_.ReadFile("gate_bbs.cfg").substr(16, 8), std::string("\x06PI8ABC\x00", 8));
  // The literal is split because a hex escape takes in every hex digit that follows: written
  // together, the length byte and the "1" would become one character. The last of the three bytes
  // is the length of the empty phone number.
  EXPECT_EQ(dir_.ReadFile("gate_usr.cfg").substr(67, 3), std::string("\x01"
                                                                     "1\x00",
                                                                     3));
}

// The files are taken one by one: the area list that is present gets loaded, while the tables of
// the other three keep what the program held.
TEST_F(ConfigStoreTest, MissingFilesAreSkippedInSilenceAndKeepTheTables) {
  config_.Settings.Origin = "unsaved edit";
  config_.Users[7].UserCall = "PE1XYZ";
  config_.FtoPAreas[2].EchoTag = "AREA";
  dir_.WriteFile("GATE_ARF.CFG", PtoFFile());
  // A write-protected file counts as missing, as it cannot be opened for
  // reading and writing.
  dir_.WriteFile("GATE_BBS.CFG", SettingsFile());
  std::filesystem::permissions(
      dir_.path() / "GATE_BBS.CFG",
      std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(GuardedLoad(), 0);
  EXPECT_EQ(config_.Settings.Origin, "unsaved edit");
  EXPECT_EQ(config_.Users[7].UserCall, "PE1XYZ");
  EXPECT_EQ(config_.FtoPAreas[2].EchoTag, "AREA");
  EXPECT_EQ(config_.PtoFAreas[1].AreaName, "NETMAIL");
  // The exit code is 0 after a fatal error as well, so it is the empty transcript that shows that
  // nothing was reported.
  EXPECT_TRUE(TestTranscript().empty());
}

// The opposite of a missing file: where the file is there, its content wins over the edit, also
// for a field that was emptied.
TEST_F(ConfigStoreTest, ALoadReplacesUnsavedEdits) {
  WriteAll();
  config_ = LoadConfiguration(config_);
  config_.Settings.Origin = "unsaved edit";
  config_.Users[1].UserCall = "";
  config_ = LoadConfiguration(config_);
  EXPECT_EQ(config_.Settings.Origin, "Gateway Hilversum");
  EXPECT_EQ(config_.Users[1].UserCall, "PA3XYZ");
}

TEST_F(ConfigStoreTest, OnlyTheFirstFiftyRecordsOfALongerFileCount) {
  std::string users = UsersFile();
  std::string extra(123, '\0');
  PutText(extra, 0, "EXTRA");
  // 51 records, 6273 bytes. The load is content with the first fifty, and the save after it writes
  // just those, so the extra record is gone from the file.
  dir_.WriteFile("GATE_USR.CFG", users + extra);
  EXPECT_EQ(GuardedLoad(), 0);
  EXPECT_EQ(config_.Users[50].UserCall, "ON4AAA");
  SaveUsers(config_);
  EXPECT_EQ(dir_.ReadFile("GATE_USR.CFG"), users);
}

TEST_F(ConfigStoreTest, AShortFileStopsThroughTheReportWithDiskReadError) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  // One byte short of the full size, less than one record, and nothing at all: an empty file
  // counts as short, not as missing.
  for (const Case c : {Case{"GATE_BBS.CFG", 365}, Case{"GATE_USR.CFG", 100},
                       Case{"GATE_ARP.CFG", 1049}, Case{"GATE_ARF.CFG", 0}}) {
    // A fresh directory for each case holds only the short file; the other three are missing,
    // which a load accepts, so the error can only come from this one.
    ScopedWorkDir dir;
    // Otherwise the report of the case before would satisfy the expectations of this one.
    ClearTestTranscript();
    dir.WriteFile(c.name, std::string(c.size, '\0'));
    EXPECT_EQ(GuardedLoad(), 0) << c.name;
    EXPECT_TRUE(TranscriptHas("OOPS! Tarnbridge has detected an fatal error.")) << c.name;
    const auto& lines = TestTranscript();
    // Only the start of the line is compared, as the address after the "$" is not fixed.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Runtime Error 100 occured at $");
    })) << c.name;
    EXPECT_TRUE(TranscriptHas(" Error: Disk Read Error")) << c.name;
  }
}

// The child can write no more than 1000 bytes to any file: the save fails
// with a write error, and the file it was to replace must stay as it was.
TEST_F(ConfigStoreTest, AFailedSaveLeavesThePreviousFileWhole) {
  WriteAll();
  // The size limit holds for the whole process, so it is set in a child and the tests after this
  // one can still write.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal would kill the child at the limit. Ignored, it lets the write return
    // an error, which the store has to handle.
    signal(SIGXFSZ, SIG_IGN);
    // Well below the 6150 bytes of the users file, so the save cannot complete. Reading is not
    // limited, and the load that follows works.
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    config_ = LoadConfiguration(config_);
    config_.Users[1].UserCall = "CHANGED";
    const int code = RunGuarded([this] {
      InstallFatalErrorReport();
      SaveUsers(config_);
    });
    // The child has its own copy of the test's state, so a failed expectation there would not
    // reach the parent; the exit status carries the result. _exit keeps the child from returning
    // into the test runner and going on with the tests.
    _exit(code == 0 && TranscriptHas(" Error: Disk Write Error") ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not stop with a write error";
  EXPECT_EQ(dir_.ReadFile("GATE_USR.CFG"), UsersFile());
  // Nothing half-written may stay behind under another name.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("GATE_"))
        << "left behind: " << entry.path();
  }
}

TEST_F(ConfigStoreTest, TrimConfigurationTrimsEveryTextButTheGateMode) {
  // Blanks, a tab, the byte 0x81 and two printable characters, "}" and "~": all of them have to go
  // from the end of a text. The blank inside "S x" and "T y" has to stay.
  const std::string junk = "  \x81}~\t";
  for (std::string* field :
       {&config_.Settings.BbsCall, &config_.Settings.HRoute, &config_.Settings.BbsLocation,
        &config_.Settings.PktGetDir, &config_.Settings.PktPutDir, &config_.Settings.MailInDir,
        &config_.Settings.ExportDir, &config_.Settings.Origin, &config_.Settings.FidoMailTo}) {
    *field = "S x" + junk;
  }
  config_.Settings.UucpGateMode = " ";
  // The first and the last entry of each table, so that a trimming loop that starts or ends one
  // off is noticed.
  for (int k : {1, 50}) {
    for (std::string* field :
         {&config_.Users[k].UserCall, &config_.Users[k].UserRealname, &config_.Users[k].HomeBBS,
          &config_.Users[k].PersonalMail, &config_.Users[k].PhoneNumber, &config_.Users[k].Address,
          &config_.FtoPAreas[k].EchoTag, &config_.PtoFAreas[k].AreaName,
          &config_.PtoFAreas[k].ToWords, &config_.PtoFAreas[k].AtWords}) {
      *field = "T y" + junk;
    }
  }
  // Nothing but blanks must become the empty text, which is what the tests for an unset field look
  // for.
  config_.Users[2].UserCall = "      ";

  config_ = TrimConfiguration(config_);

  for (const std::string* field :
       {&config_.Settings.BbsCall, &config_.Settings.HRoute, &config_.Settings.BbsLocation,
        &config_.Settings.PktGetDir, &config_.Settings.PktPutDir, &config_.Settings.MailInDir,
        &config_.Settings.ExportDir, &config_.Settings.Origin, &config_.Settings.FidoMailTo}) {
    EXPECT_EQ(*field, "S x");
  }
  // The gate mode is left as it is, blank included.
  EXPECT_EQ(config_.Settings.UucpGateMode, " ");
  for (int k : {1, 50}) {
    for (const std::string* field :
         {&config_.Users[k].UserCall, &config_.Users[k].UserRealname, &config_.Users[k].HomeBBS,
          &config_.Users[k].PersonalMail, &config_.Users[k].PhoneNumber, &config_.Users[k].Address,
          &config_.FtoPAreas[k].EchoTag, &config_.PtoFAreas[k].AreaName,
          &config_.PtoFAreas[k].ToWords, &config_.PtoFAreas[k].AtWords}) {
      EXPECT_EQ(*field, "T y") << "entry " << k;
    }
  }
  EXPECT_EQ(config_.Users[2].UserCall, "");
}

}  // namespace
