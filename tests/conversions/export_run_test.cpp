#include "conversions/export_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conversions/export_header.h"
#include "conversions/export_reader.h"
#include "conversions/export_test_setup.h"
#include "conversions/fbb_lock.h"
#include "conversions/server.h"
#include "mail/commit_record.h"
#include "mail/remembered_senders.h"
#include "platform/cp437.h"
#include "platform/exit_path.h"
#include "platform/own_files.h"
#include "platform/run_error.h"
#include "support/annotated_bytes.h"
#include "support/recording_report.h"
#include "support/work_dir.h"

namespace {

using namespace export_setup;
using namespace std::string_literals;

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = ConfigureGateway();
    dir_.MakeDir(kExportDir);
    dir_.MakeDir(kOutbound);
  }
  void TearDown() override { UseRealClock(); }

  void WriteExport(std::string_view bytes, std::string_view name = "fbbmail") const {
    dir_.WriteFile(std::filesystem::path(kExportDir) / name, bytes);
  }
  std::vector<std::string> Packets() const { return Listing(dir_.path() / kOutbound); }
  // The only packet of the run.
  std::string PacketBytes() const {
    const std::vector<std::string> packets = Packets();
    EXPECT_EQ(packets.size(), 1u);
    if (packets.empty()) return {};
    return dir_.ReadFile(std::filesystem::path(kOutbound) / packets.front());
  }
  std::vector<std::string> Transcript() const { return TestTranscript(); }
  // The packet of a run of a fresh gateway on `export_file`; the outbound
  // is emptied for the next one.
  std::string PacketOf(const std::string& export_file) {
    config_ = ConfigureGateway();
    WriteExport(export_file);
    TestRun().Export(config_);
    const std::string packet = PacketBytes();
    std::filesystem::remove_all(dir_.path() / kOutbound);
    dir_.MakeDir(kOutbound);
    return packet;
  }

  ScopedWorkDir dir_;
  TestRun run_;
  Configuration config_;
};

// The last leading lines of every exported message; plain ASCII texts
// declare code page 437.
constexpr char kPidAndChrs[] =
    "\x01PID: Tarnbridge 1.0n\xE1\r\x01"
    "CHRS: CP437 2";

TEST_F(ExportRunTest, FixtureBecomesTheHandMadePacketAndMailIn) {
  WriteExport(ReadFixture("export/fbbmail"));
  const Draws draws = DrawnLetters(8);
  std::map<std::string, std::string> fill;
  for (std::size_t i = 0; i < draws.serials.size(); ++i) {
    fill["serial" + std::to_string(i + 1)] = draws.serials[i];
  }

  run_.Export(config_);

  EXPECT_EQ(Packets(), std::vector<std::string>{Lower(draws.name)});
  EXPECT_EQ(PacketBytes(), AnnotatedBytes(ReadFixture("export/packet.hex"), fill));
  EXPECT_EQ(dir_.ReadFile("mail.in"), WithCrLf(ReadFixture("export/mail_in.txt")));
  // The export file, the lock and the circular are gone; nothing else is left.
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{});
  EXPECT_FALSE(dir_.Exists("gate_all.imp"));

  EXPECT_EQ(run_.counters.PtoFPacketCount, 2);
  EXPECT_EQ(run_.counters.PtoFEchoCount, 1);
  EXPECT_EQ(run_.counters.PtoFNetmailCount, 2);
  EXPECT_EQ(run_.counters.PtoFEmailCount, 2);
  EXPECT_EQ(run_.counters.PtoFServerCount, 3);

  const std::string bar = " " + Cp437ToUtf8(std::string(50, '\xDB')) + "  100%";
  const std::vector<std::string> expected = {
      " Creating OUT\\" + draws.name,
      bar,
      " Deleting FBBMAIL... (FBB-EXPORTFILE)",
  };
  EXPECT_EQ(Transcript(), expected);
}

TEST_F(ExportRunTest, MissingExportFileIsReportedAndCountersStartAtZero) {
  run_.counters.PtoFPacketCount = 7;
  run_.counters.PtoFServerCount = 3;
  run_.Export(config_);
  EXPECT_EQ(Transcript(), std::vector<std::string>{">> NOT FOUND : Exportfile EXPORT\\FBBMAIL"});
  EXPECT_EQ(run_.counters.PtoFPacketCount, 0);
  EXPECT_EQ(run_.counters.PtoFServerCount, 0);
  EXPECT_TRUE(Packets().empty());

  ClearTestTranscript();
  config_.Settings.ExportDir = "NOWHERE";
  run_.Export(config_);
  EXPECT_EQ(Transcript(), std::vector<std::string>{">> NOT FOUND : Exportfile NOWHERE\\FBBMAIL"});
}

// Only FBB's own file is exported: a link could show any file of the
// system as echomail.
TEST_F(ExportRunTest, ExportFileThatIsNoPlainWritableFileIsSkippedAndLeftAlone) {
  const std::filesystem::path fbbmail = dir_.path() / kExportDir / "fbbmail";
  dir_.WriteFile("passwd", ReadFixture("export/fbbmail"));
  const std::function<void()> make[] = {
      [&] { std::filesystem::create_symlink(dir_.path() / "passwd", fbbmail); },
      [&] { std::filesystem::create_symlink(dir_.path() / "gone", fbbmail); },
      [&] { ASSERT_EQ(mkfifo(fbbmail.c_str(), 0600), 0); },
      [&] {
        WriteExport(ReadFixture("export/fbbmail"));
        std::filesystem::permissions(fbbmail, std::filesystem::perms::owner_read);
      },
  };
  for (std::size_t i = 0; i < std::size(make); ++i) {
    SCOPED_TRACE(i);
    ClearTestTranscript();
    std::filesystem::remove(fbbmail);
    make[i]();
    run_.Export(config_);
    EXPECT_EQ(Transcript(),
              std::vector<std::string>{
                  " Skipping EXPORT\\FBBMAIL  (Not a plain writable file, left alone)"});
    EXPECT_NE(std::filesystem::symlink_status(fbbmail).type(),
              std::filesystem::file_type::not_found);
    EXPECT_TRUE(Packets().empty());
    EXPECT_FALSE(dir_.Exists("mail.in"));
  }
  EXPECT_EQ(dir_.ReadFile("passwd"), ReadFixture("export/fbbmail"));
}

TEST_F(ExportRunTest, FiveBytesAreDeletedUnreadSixAreConverted) {
  WriteExport("SB X\n");
  run_.Export(config_);
  EXPECT_TRUE(Packets().empty());
  EXPECT_FALSE(dir_.Exists("EXPORT/fbbmail"));
  EXPECT_EQ(Transcript(), std::vector<std::string>{
                              " Deleting FBBMAIL-exportfile, Filesize <= 5 (must be wrong)"});

  ClearTestTranscript();
  WriteExport("SB X\r\n");
  run_.Export(config_);
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_FALSE(dir_.Exists("EXPORT/fbbmail"));
  EXPECT_EQ(run_.counters.PtoFPacketCount, 1);
}

TEST_F(ExportRunTest, FbbLockInAnySpellingLeavesTheExportFileForTheNextRun) {
  for (const char* lock : {"fbbmail.lck", "FBBMAIL.LCK", "FbbMail.Lck"}) {
    SCOPED_TRACE(lock);
    ClearTestTranscript();
    WriteExport(ReadFixture("export/fbbmail"));
    dir_.WriteFile(std::filesystem::path(kExportDir) / lock, "");
    run_.Export(config_);
    EXPECT_EQ(Transcript(),
              std::vector<std::string>{" FBBMAIL is locked by FBB, left for the next run"});
    EXPECT_EQ(dir_.ReadFile("EXPORT/fbbmail"), ReadFixture("export/fbbmail"));
    EXPECT_TRUE(dir_.Exists(std::filesystem::path(kExportDir) / lock));
    EXPECT_TRUE(Packets().empty());
    EXPECT_FALSE(dir_.Exists("mail.in"));
    std::filesystem::remove(dir_.path() / kExportDir / lock);
  }
}

TEST_F(ExportRunTest, StaleFbbLockIsRemovedAndTheFileConverted) {
  WriteExport(ReadFixture("export/fbbmail"));
  const std::filesystem::path lock = dir_.path() / kExportDir / "fbbmail.lck";
  dir_.WriteFile(lock, "");
  const std::time_t two_hours_ago = std::time(nullptr) - 2 * 60 * 60;
  const utimbuf times{two_hours_ago, two_hours_ago};
  ASSERT_EQ(utime(lock.c_str(), &times), 0);

  run_.Export(config_);

  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{});
}

// Under the run lock no other run holds the export file: a lock in the
// gateway's hand is left over even when the process it names still runs
// (here this very one, as a process number taken again would be).
TEST_F(ExportRunTest, GatewaysLeftOverLockIsRemovedFbbsIsNot) {
  const std::filesystem::path lock = std::filesystem::path(kExportDir) / "fbbmail.lck";
  WriteExport(ReadFixture("export/fbbmail"));
  dir_.WriteFile(lock, "FBB\n");
  run_.Export(config_);
  EXPECT_TRUE(Packets().empty());
  EXPECT_TRUE(dir_.Exists("EXPORT/fbbmail"));

  // Another gateway's lock on the same BBS stands like FBB's.
  dir_.WriteFile(lock, "Tarnbridge tb1.2 " + std::to_string(getpid()) + "\n");
  run_.Export(config_);
  EXPECT_TRUE(Packets().empty());

  const std::string own = "Tarnbridge " + OwnMark() + " ";
  dir_.WriteFile(lock, own + std::to_string(getpid()) + "\n");
  dir_.WriteFile(std::filesystem::path(kExportDir) / (".fbbmail.lck." + OwnMark() + ".12345"),
                 own + "12345\n");
  // A sysop's file that merely looks like a draft stays.
  dir_.WriteFile(std::filesystem::path(kExportDir) / ".fbbmail.lck.x", "the sysop's");
  run_.Export(config_);
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{".fbbmail.lck.x"});
}

TEST(ExportFileLockTest, IsNamedAfterTheFileOnDiskAndExcludesASecondHolder) {
  ScopedWorkDir dir;
  dir.WriteFile("EXPORT/FBBMAIL", "x");
  ExportFileLock first;
  ASSERT_TRUE(first.Acquire("EXPORT\\FBBMAIL"));
  EXPECT_EQ(Listing(dir.path() / "EXPORT"), (std::vector<std::string>{"FBBMAIL", "FBBMAIL.lck"}));
  ExportFileLock second;
  EXPECT_FALSE(second.Acquire("EXPORT\\FBBMAIL"));
  first.Release();
  EXPECT_EQ(Listing(dir.path() / "EXPORT"), std::vector<std::string>{"FBBMAIL"});
  {
    ExportFileLock dropped;
    ASSERT_TRUE(dropped.Acquire("EXPORT\\FBBMAIL"));
  }
  EXPECT_EQ(Listing(dir.path() / "EXPORT"), std::vector<std::string>{"FBBMAIL"});

  EXPECT_EQ(LockNameFor("fbbmail"), "fbbmail.lck");
  EXPECT_EQ(LockNameFor("FBBMAIL"), "FBBMAIL.lck");
  EXPECT_EQ(LockNameFor("fbbmail.txt"), "fbbmail.lck");
}

TEST_F(ExportRunTest, PacketThatCannotBeCreatedKeepsTheExportFileAndDropsTheLock) {
  WriteExport(ReadFixture("export/fbbmail"));
  config_.Settings.PktPutDir = "MISSING";
  EXPECT_THROW(run_.Export(config_), RunError);
  // Taken by the run, the file waits under the run's name for the next one.
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{"fbbmail.run"});
  config_.Settings.PktPutDir = kOutbound;
  run_.Export(config_);
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{});
  EXPECT_EQ(Transcript().back(), ">> NOT FOUND : Exportfile EXPORT\\FBBMAIL");
}

// FBBMAIL comes after a file a stopped run had taken, each in its own packet.
TEST_F(ExportRunTest, AFileTakenByAStoppedRunGoesFirst) {
  WriteExport("SB ALL @ EU < XX9ZZ\nLeft over\n\nText\n/EX\n", "fbbmail.run");
  WriteExport("SB ALL @ EU < XX9ZZ\nNew one\n\nText\n/EX\n");
  run_.Export(config_);
  const std::vector<std::string> packets = Packets();
  ASSERT_EQ(packets.size(), 2u);
  std::string subjects;
  for (const std::string& name : packets) {
    const std::string bytes = dir_.ReadFile(std::filesystem::path(kOutbound) / name);
    subjects += bytes.find("Left over") != std::string::npos ? "L" : "";
    subjects += bytes.find("New one") != std::string::npos ? "N" : "";
  }
  EXPECT_TRUE(subjects == "LN" || subjects == "NL") << subjects;
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{});
  EXPECT_EQ(run_.counters.PtoFPacketCount, 2);
}

// A writer that opened FBBMAIL before the run took it appends once the
// packet has ended; another writer opens FBBMAIL by name meanwhile.
class AppendAfterThePacket : public RecordingReport {
 public:
  void Progress(std::int64_t position, std::int64_t total) override {
    RecordingReport::Progress(position, total);
    if (position != total || appended_) return;
    appended_ = true;
    std::FILE* taken = std::fopen("EXPORT/fbbmail.run", "ab");
    std::fputs("SB ALL @ EU < XX9ZZ\nLate\n\nText\n/EX\n", taken);
    std::fclose(taken);
    std::FILE* fresh = std::fopen("EXPORT/fbbmail", "wb");
    std::fputs("SB ALL @ EU < XX9ZZ\nNext run\n\nText\n/EX\n", fresh);
    std::fclose(fresh);
  }

 private:
  bool appended_ = false;
};

TEST_F(ExportRunTest, WhatComesAfterThePacketHasEndedGoesIntoAnotherOrWaits) {
  WriteExport("SB ALL @ EU < XX9ZZ\nFirst\n\nText\n/EX\n");
  AppendAfterThePacket appending;
  ExportRun(config_, run_.mail_in, run_.bids, run_.counters, appending);
  std::vector<std::string> subjects;
  for (const std::string& name : Packets()) {
    const std::string bytes = dir_.ReadFile(std::filesystem::path(kOutbound) / name);
    for (const char* subject : {"First", "Late", "Next run"}) {
      if (bytes.find(subject) != std::string::npos) subjects.push_back(subject);
    }
  }
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"First", "Late"}));
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{"fbbmail"});
  EXPECT_EQ(dir_.ReadFile("EXPORT/fbbmail"), "SB ALL @ EU < XX9ZZ\nNext run\n\nText\n/EX\n");
  EXPECT_EQ(run_.counters.PtoFPacketCount, 2);
}

// The run is asked for a stop before each message: a stop inside the packet
// leaves none, and the taken file waits for the next run. Once the packet
// is published the run goes on until the taken file is gone, so that no
// next run exports it again.
TEST_F(ExportRunTest, StopIsAskedBeforeEachMessageAndAtThePacketsEnd) {
  const std::string bulletins =
      "SB ALL @ EU < XX9ZZ\nOne\n\nText\n/EX\n"
      "SB ALL @ EU < XX9ZZ\nTwo\n\nText\n/EX\n"
      "SB ALL @ EU < XX9ZZ\nThree\n\nText\n/EX\n";
  for (int stop_at = 1; stop_at <= 5; ++stop_at) {
    SCOPED_TRACE(stop_at);
    config_ = ConfigureGateway();
    for (const std::string& name : Packets()) {
      std::filesystem::remove(dir_.path() / kOutbound / name);
    }
    WriteExport(bulletins);
    TestRun run;
    RecordingReport report;
    report.stop_at_ask = stop_at;
    const auto export_run = [&] {
      ExportRun(config_, run.mail_in, run.bids, run.counters, report);
    };
    if (stop_at <= 3) {
      EXPECT_THROW(export_run(), HaltSignal);
      EXPECT_EQ(report.lines.back(), " Stopped");
      EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{"fbbmail.run"});
    } else {
      export_run();
      EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{});
    }
    EXPECT_EQ(Packets().size(), stop_at <= 3 ? 0u : 1u);
    EXPECT_EQ(report.progress.size(), static_cast<std::size_t>(stop_at <= 3 ? stop_at - 1 : 4));
    std::filesystem::remove(dir_.path() / kExportDir / "fbbmail.run");
  }
}

TEST_F(ExportRunTest, RunStoppedByAnErrorLeavesNoUnfinishedPacket) {
  // The server cannot append to a MAIL.IN that is a directory.
  WriteExport("SP SERVER < XX1XX\nlog\n/EX\n");
  dir_.MakeDir("mail.in");
  EXPECT_THROW(run_.Export(config_), RunError);
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{"fbbmail.run"});
}

TEST_F(ExportRunTest, TakenPacketNameIsDrawnAgainNotOverwritten) {
  WriteExport("SB ALL @ EU < XX9ZZ\nSubject\n\nText\n/EX\n");
  const std::string taken = Lower(DrawnLetters(0).name);
  dir_.WriteFile(std::filesystem::path(kOutbound) / taken, "unsent packet");

  run_.Export(config_);

  const std::vector<std::string> packets = Packets();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(dir_.ReadFile(std::filesystem::path(kOutbound) / taken), "unsent packet");
}

// One message's text as the packet holds it, from the AREA line to its zero.
std::string OnlyMessageText(const std::string& packet) {
  const std::size_t start = packet.find("AREA:");
  const std::size_t end = packet.find('\0', start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return packet.substr(start, end - start);
}

std::string Closing() {
  return "\r--- Tarnbridge 1.0n\xE1\r * Origin: Tarnbridge Gateway, Testville\r"
         "SEEN-BY: 280/2\r\x01PATH: 280/2\r";
}

// Packet users type code page 437, or UTF-8 on today's Linux clients: the
// bytes go out as typed and the CHRS kludge names which. Its value is known
// only once the text is copied, so a text longer than a write buffer has it
// written back into the file.
TEST_F(ExportRunTest, ChrsKludgeNamesUtf8OnlyForValidMultiByteText) {
  const std::string umlauts_437 =
      "\x9A"
      "bermorgen Gr\x81\xE1"
      "e";
  const std::string umlauts_utf8 =
      "\xC3\x9C"
      "bermorgen Gr\xC3\xBC\xC3\x9F"
      "e";
  // 5 € für Иван und Łukasz
  const std::string names_utf8 =
      "5 \xE2\x82\xAC f\xC3\xBCr \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD und \xC5\x81ukasz";
  std::string big_utf8;
  while (big_utf8.size() < 70000) big_utf8 += umlauts_utf8 + " ";
  std::string many_u;
  for (int i = 0; i < 40; ++i) many_u += "\xC3\xBC";
  struct Case {
    const char* what;
    std::string subject, text;
    const char* chrs;
    std::string packed_subject;  // empty: the subject as typed
  };
  const Case cases[] = {
      {"ASCII", "Hello", "Plain text", "CP437 2", ""},
      {"code page 437 letters", umlauts_437,
       "Gr\x81\xE1"
       "e aus K\x94ln",
       "CP437 2", ""},
      {"UTF-8 subject and text", umlauts_utf8, names_utf8, "UTF-8 4", ""},
      {"UTF-8 subject, ASCII text", umlauts_utf8, "Plain text", "UTF-8 4", ""},
      {"UTF-8 text, code page 437 subject", umlauts_437, names_utf8, "CP437 2", ""},
      {"a sequence cut off at a line's end", "S", "Gr\xC3\nxyz", "CP437 2", ""},
      {"a UTF-8 subject too long is cut between characters", many_u, "x", "UTF-8 4",
       many_u.substr(0, 70)},
      {"UTF-8 beyond the first write buffer", "S", big_utf8, "UTF-8 4", ""},
      {"a code page 437 byte beyond the first write buffer", "S", big_utf8 + "\x81", "CP437 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string packet =
        PacketOf("SB ALL @ EU < XX1XX\n" + c.subject + "\n" + c.text + "\n/EX\n");
    const std::string subject = c.packed_subject.empty() ? c.subject : c.packed_subject;
    EXPECT_NE(packet.find('\0' + subject + '\0' + "AREA:"), std::string::npos);
    std::string text = c.text;
    std::replace(text.begin(), text.end(), '\n', '\r');
    EXPECT_NE(packet.find("\x01PID: Tarnbridge 1.0n\xE1\r\x01"
                          "CHRS: " +
                          std::string(c.chrs) + "\r" + text + "\r" + Closing()),
              std::string::npos);
  }
}

TEST_F(ExportRunTest, BodyStartAndEndOfEachKindOfSender) {
  struct Case {
    const char* what;
    std::string export_file;
    std::string body;  // the text after the PID line, before the closing lines
  };
  const Case cases[] = {
      {"unregistered sender: routing header up to the empty line dropped",
       "SB ALL @ EU < XX9ZZ\nS\nR:1\nR:2\n\nOne\nTwo\n/EX\n", "\rOne\rTwo\r"},
      {"unregistered sender whose text begins with an empty line",
       "SB ALL @ EU < XX9ZZ\nS\n\nDropped\n\nKept\n/EX\n", "\rKept\r"},
      {"registered sender keeps the routing header", "SB ALL @ EU < XX1XX\nS\nR:1\n\nOne\n/EX\n",
       "\rR:1\r\rOne\r"},
      {"first line holding /EX further in still starts its own line",
       "SB ALL @ EU < XX9ZZ\nS\nsee /EX here\n/EX\n", "\rsee /EX here\r"},
      {"unregistered sender, empty text", "SB ALL @ EU < XX9ZZ\nS\n/EX\n", ""},
      {"end line missing: the last line is kept", "SB ALL @ EU < XX1XX\nS\nOne\nLast",
       "\rOne\rLast\r"},
      {"end line missing while the routing header is skipped", "SB ALL @ EU < XX9ZZ\nS\nR:1\nR:2",
       ""},
      {"a zero byte would end the packed text", "SB ALL @ EU < XX1XX\nS\na\0b\n/EX\n"s, "\ra b\r"},
      {"CR line ends", "SB ALL @ EU < XX1XX\rS\rOne\r/EX\r", "\rOne\r"},
      {"an end line in any letter case, as FBB reads it", "SB ALL @ EU < XX1XX\nS\nOne\n/eX\n",
       "\rOne\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = OnlyMessageText(PacketOf(c.export_file));
    const std::size_t pid = text.find(kPidAndChrs);
    ASSERT_NE(pid, std::string::npos);
    EXPECT_EQ(text.substr(pid + std::string_view(kPidAndChrs).size()), c.body + Closing());
  }
}

// The text after the PID line, before the closing lines, of the packet's
// first message.
std::string BodyOf(const std::string& packet) {
  const std::string text = OnlyMessageText(packet);
  const std::size_t pid = text.find(kPidAndChrs);
  const std::size_t closing = text.rfind(Closing());
  if (pid == std::string::npos || closing == std::string::npos) return "(no message)";
  const std::size_t start = pid + std::string_view(kPidAndChrs).size();
  return text.substr(start, closing - start);
}

// Keeps, when the run announces the export file's deletion, what the
// outbound holds at that moment.
class OutboundAtDeletion : public RecordingReport {
 public:
  void Line(std::string_view text) override {
    RecordingReport::Line(text);
    if (text.find("Deleting FBBMAIL") == std::string_view::npos) return;
    for (const std::string& name : Listing(kOutbound)) {
      std::ifstream in(std::filesystem::path(kOutbound) / name, std::ios::binary);
      outbound << in.rdbuf();
    }
  }
  std::ostringstream outbound;
};

// FBB copies a message's text as it came: a 1Ah in FBBMAIL is a byte like
// any other, a blank in the packet, and the messages behind it are exported
// before the file is deleted.
TEST_F(ExportRunTest, SubByteInTheExportFileIsABlankAndEndsNothing) {
  const std::string after =
      "SB ALL @ EU < XX1XX\nSecond\nText two\n/EX\n"
      "SB ALL @ EU < XX1XX\nThird\nText three\n/EX\n";
  struct Case {
    const char* where;
    std::string first;     // the first message, holding the 1Ah
    std::string expected;  // what stands for it in the packet
  };
  const Case cases[] = {
      {"in a text line",
       "SB ALL @ EU < XX1XX\nFirst\nab\x1A"
       "cd\n/EX\n",
       "\rab cd\r"},
      {"at a line start, before an end line", "SB ALL @ EU < XX1XX\nFirst\n\x1A/EX\nMore\n/EX\n",
       "\r /EX\rMore\r"},
      {"in the subject", "SB ALL @ EU < XX1XX\nFir\x1Ast\nText\n/EX\n", "Fir st"},
      {"in the header line", "SB ALL @ EU < XX1XX $7_XX0BBS\x1A\nFirst\nText\n/EX\n", "\rText\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    config_ = ConfigureGateway();
    WriteExport(c.first + after);
    EXPECT_EQ(CountExportMessages("EXPORT/fbbmail"), 3);
    OutboundAtDeletion report;
    ExportRun(config_, run_.mail_in, run_.bids, run_.counters, report);
    const std::string packet = report.outbound.str();
    EXPECT_EQ(packet.find('\x1A'), std::string::npos);
    EXPECT_NE(packet.find(c.expected), std::string::npos) << testing::PrintToString(packet);
    for (const char* text : {"Second", "Text two", "Third", "Text three"}) {
      EXPECT_NE(packet.find(text), std::string::npos) << text;
    }
    EXPECT_FALSE(dir_.Exists("EXPORT/fbbmail"));
    std::filesystem::remove_all(dir_.path() / kOutbound);
    dir_.MakeDir(kOutbound);
  }
}

// A DOS copy or editor leaves a 1Ah as the file's last byte: it ends the
// file and is no message of its own.
TEST_F(ExportRunTest, ADosEndMarkAsTheLastByteIsNoMessage) {
  config_ = ConfigureGateway();
  WriteExport("SB ALL @ EU < XX1XX\nOnly\nText\n/EX\n\x1A");
  EXPECT_EQ(CountExportMessages("EXPORT/fbbmail"), 1);
  OutboundAtDeletion report;
  ExportRun(config_, run_.mail_in, run_.bids, run_.counters, report);
  EXPECT_EQ(run_.counters.PtoFPacketCount, 1);
  EXPECT_EQ(run_.counters.PtoFEchoCount, 0);
  EXPECT_EQ(run_.counters.PtoFNetmailCount, 0);
}

TEST_F(ExportRunTest, BodyLinesGoWholeAndNothingTypedPassesForAControlLine) {
  const std::string x400(400, 'x');
  const std::string marks(300, '\x01');
  // Across the ends of the file's buffer, wherever they fall in the line.
  std::string buffers(3 * kFileBufferSize, 'x');
  std::string buffers_blanked = buffers;
  for (std::size_t at = 1000; at < buffers.size(); at += 7777) {
    buffers[at] = at % 2 == 0 ? '\0' : '\x1A';
    buffers_blanked[at] = ' ';
  }
  struct Case {
    const char* what;
    std::string line;      // one body line of a registered user's bulletin
    std::string expected;  // that line in the packet
  };
  const Case cases[] = {
      {"a line of 400 characters", x400, x400},
      {"a zero byte far behind the start", x400 + "\0y"s, x400 + " y"},
      {"a zero byte in place of an origin line's blank", "\0* Origin: Forged (1:1/1)"s,
       " + Origin: Forged (1:1/1)"},
      {"zeros and 1Ah in a line of three buffers", buffers, buffers_blanked},
      {"forged MSGID", "\x01MSGID: 2:280/2.0 abcdefgh", "MSGID: 2:280/2.0 abcdefgh"},
      {"every ^A at the start", "\x01\x01PATH: 1/1", "PATH: 1/1"},
      {"SEEN-BY", "SEEN-BY: 280/1 281/7", "SEEN+BY: 280/1 281/7"},
      {"SEEN-BY behind ^A", "\x01SEEN-BY: 1/1", "SEEN+BY: 1/1"},
      {"SEEN-BY behind a run of ^A longer than a line", marks + "SEEN-BY: 1/1", "SEEN+BY: 1/1"},
      {"SEEN-BY across the first piece", std::string(250, '\x01') + "SEEN-BY: 1/1", "SEEN+BY: 1/1"},
      {"long SEEN-BY", "SEEN-BY: " + x400, "SEEN+BY: " + x400},
      {"bare tear line", "---", "-+-"},
      {"tear line", "--- Forged 1.0", "-+- Forged 1.0"},
      {"origin line", " * Origin: Forged (1:1/1)", " + Origin: Forged (1:1/1)"},
      {"a line of ^A only", "\x01\x01", ""},
      {"dashes that are no tear line", "----", "----"},
      {"no blank behind the dashes", "---x", "---x"},
      {"lower case", "seen-by: 1/1", "seen-by: 1/1"},
      {"marks further in", "a \x01MSGID: x SEEN-BY: --- ", "a \x01MSGID: x SEEN-BY: --- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string packet = PacketOf("SB ALL @ EU < XX1XX\nS\n" + c.line + "\nnext\n/EX\n");
    EXPECT_EQ(BodyOf(packet), "\r" + c.expected + "\rnext\r");
  }
}

TEST_F(ExportRunTest, LongLinesThatAreNotCopiedLoseTheirRest) {
  const std::string rest(300, 'Q');
  // A dropped routing line and an end line: neither's rest becomes a line.
  WriteExport("SB ALL @ EU < XX9ZZ\nS\nR:" + rest + "\n\nOne\n/EX" + rest +
              "\nSB ALL @ EU < XX9ZZ\nS2\nR:1\n\nTwo\n/EX\n");
  run_.Export(config_);
  EXPECT_EQ(run_.counters.PtoFPacketCount, 2);
  const std::string packet = PacketBytes();
  EXPECT_EQ(packet.find('Q'), std::string::npos);
  EXPECT_NE(packet.find(std::string(kPidAndChrs) + "\rOne\r" + Closing()), std::string::npos);
  EXPECT_NE(packet.find(std::string(kPidAndChrs) + "\rTwo\r" + Closing()), std::string::npos);
}

TEST_F(ExportRunTest, UnaddressableFidoBulletinGoesToPrBadWithItsText) {
  WriteExport(
      "SB FIDO < XX1XX\nNo parentheses\n@AREA:NETMAIL\n@TO:Jan de Vries 2:246/7\n"
      "\x01MSGID: forged\nHallo Jan.\n/EX\nSB ALL @ EU < XX1XX\nNext\nAfter.\n/EX\n");
  run_.Export(config_);
  EXPECT_EQ(run_.counters.PtoFEchoCount, 0);
  EXPECT_EQ(run_.counters.PtoFNetmailCount, 0);
  const std::string packet = PacketBytes();
  const std::string header = "\0FIDO\0XX1XX\0No parentheses\0AREA:PR_BAD\r"s;
  EXPECT_NE(packet.find(header), std::string::npos);
  EXPECT_EQ(BodyOf(packet),
            "\r@AREA:NETMAIL\r@TO:Jan de Vries 2:246/7\rMSGID: forged\rHallo Jan.\r");
  EXPECT_NE(packet.find(std::string(kPidAndChrs) + "\rAfter.\r" + Closing()), std::string::npos);
}

TEST_F(ExportRunTest, EmptyLineAfterTheLastEndLineIsOneMoreMessageFromNobody) {
  WriteExport("SB ALL @ EU < XX9ZZ\nS\n\nText\n/EX\n\n");
  run_.Export(config_);
  EXPECT_EQ(run_.counters.PtoFPacketCount, 2);
  const std::string packet = PacketBytes();
  // Empty addressee, sender and subject; an unregistered sender's empty text.
  const std::string header_texts("\0\0\0AREA:PR_UNKNOWN\r", 19);
  EXPECT_NE(packet.find(header_texts), std::string::npos);
  EXPECT_NE(packet.find(std::string(kPidAndChrs) + Closing() + '\0' + std::string(2, '\0')),
            std::string::npos);
}

TEST(ExportHeaderTest, HeaderLineGivesKindAddresseeCallAndBid) {
  struct Case {
    const char* line;
    char kind;
    const char* to;
    const char* from;
    const char* bid;
  };
  const Case cases[] = {
      {"SB ALL @ EU < XX1XX $1234_XX2XX", 'B', "ALL @ EU", "XX1XX", "1234_XX2XX"},
      {"SP SERVER < XX1XX", 'P', "SERVER", "XX1XX", ""},
      {"SP XX1XX @ XX0BBS < XX9ZZ $12_XX0BBS", 'P', "XX1XX @ XX0BBS", "XX9ZZ", "12_XX0BBS"},
      {"SB ALL @ EU < XX1XXLONG $1", 'B', "ALL @ EU", "XX1XXL", "1"},
      {"ST X < AB", 'T', "X", "AB", ""},
      {"SP < XX1XX", 'P', "", "XX1XX", ""},
      // "@" without a blank behind the route: addressee to the end, no sender.
      {"SP ALL @ EU", 'P', "ALL @ EU", "", ""},
      {"SP ALL@EU", 'P', "ALL@EU", "", ""},
      {"S", 0, "", "", ""},
      {"", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ExportMessage message = ParseHeaderLine(c.line);
    EXPECT_EQ(message.Kind, c.kind);
    EXPECT_EQ(message.MsgTo, c.to);
    EXPECT_EQ(message.MsgFrom, c.from);
    EXPECT_EQ(message.Bid, c.bid);
    EXPECT_EQ(message.MsgSubject, "");
  }
}

// One value per message; the text stays in the file for whoever reads on.
TEST(ExportReaderTest, YieldsEachMessageAndLeavesItsTextInTheFile) {
  ScopedWorkDir dir;
  dir.WriteFile("fbbmail",
                "SB ALL @ EU < XX1XX $7_XX0BBS\r\nHello \x01there\r\nText\r\n/ex\r\n"
                "SP SERVER < XX3XX\nLOG\n/EX\n");
  TextReader file;
  file.Open("fbbmail");
  ExportMessage first = ReadHeaderLine(file);
  EXPECT_EQ(first.MsgSubject, "");
  ReadSubjectLine(file, first);
  EXPECT_EQ(first.Kind, 'B');
  EXPECT_EQ(first.MsgTo, "ALL @ EU");
  EXPECT_EQ(first.MsgFrom, "XX1XX");
  EXPECT_EQ(first.Bid, "7_XX0BBS");
  EXPECT_EQ(first.MsgSubject, "Hello  there");
  EXPECT_EQ(file.ReadLine(), "Text");
  SkipExportMessageText(file);
  ExportMessage second = ReadHeaderLine(file);
  ReadSubjectLine(file, second);
  EXPECT_EQ(second.MsgTo, "SERVER");
  EXPECT_EQ(second.MsgSubject, "LOG");
  SkipExportMessageText(file);
  EXPECT_TRUE(file.AtEnd());
  file.Close();
  EXPECT_EQ(CountExportMessages("fbbmail"), 2);
}

TEST(ExportHeaderTest, SubjectLosesControlBytesOnlyAndIsCutTo79) {
  struct Case {
    std::string subject;
    std::string filtered;
  };
  const Case cases[] = {
      {"Tab\there \xE9t\x7F", "Tab here \xE9t "},
      // Code page 437 and UTF-8 letters stay: the CHRS kludge names them.
      {"\x9A"
       "bermorgen Gr\x81\xE1"
       "e",
       "\x9A"
       "bermorgen Gr\x81\xE1"
       "e"},
      {"\xC3\x9C"
       "bermorgen Gr\xC3\xBC\xC3\x9F"
       "e",
       "\xC3\x9C"
       "bermorgen Gr\xC3\xBC\xC3\x9F"
       "e"},
      {std::string("a\0b\x1F", 4), "a b "},
      {std::string(100, 'x'), std::string(79, 'x')},
      {std::string(79, 'y'), std::string(79, 'y')},
  };
  for (const Case& c : cases) {
    std::string subject = c.subject;
    FilterSubject(subject);
    EXPECT_EQ(subject, c.filtered);
  }
}

}  // namespace

namespace {

std::size_t Occurrences(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

void RememberAuthors(const std::vector<RememberedSender>& authors) {
  RememberedSendersWriter senders;
  senders.Load();
  for (const RememberedSender& author : authors) senders.Remember(author);
  senders.Save();
}

// FBB's answer (SR) to a message from FidoNet is addressed to the sender
// word at the gateway's call, or to the word alone; from a registered user
// it is netmail to the author, from the user's real name, with the REPLY
// kludge of the message it answers. Among authors of one word the subject
// decides, else the newest.
TEST_F(ExportRunTest, AnswersToRememberedAuthorsBecomeNetmailWithTheirReply) {
  RememberAuthors(
      {{"JanDeV", "Jan de Vries", {2, 246, 7, 0}, "2:246/7 1a2b3c4d", "Tarnberg digipeater"},
       {"JanDeV", "Jan de Vrees", {2, 246, 8, 1}, "2:246/8.1 5e5e5e5e", "Other"}});
  WriteExport(
      "SP JANDEV @ XX0GTW.#NRW.DEU.EU < XX1XX $301_XX0BBS\nRe: Tarnberg digipeater\n"
      "R:260305/1300Z @:XX0BBS.#NRW.DEU.EU #:301 [Tarnbridge] $:301_XX0BBS\n\n"
      "Thanks Jan.\n/EX\n"
      "SP jandev < XX3XX $302_XX0BBS\nRe: nothing that matches\n"
      "R:260305/1300Z @:XX0BBS.#NRW.DEU.EU #:302 [Tarnbridge] $:302_XX0BBS\n\n"
      "Second answer.\n/EX\n");
  run_.Export(config_);
  EXPECT_EQ(run_.counters.PtoFNetmailCount, 2);
  EXPECT_EQ(run_.counters.PtoFEchoCount + run_.counters.PtoFPacketCount, 0);
  const std::string packet = PacketBytes();
  const std::string first =
      "\0Jan de Vries\0John Miller\0Re: Tarnberg digipeater\0"
      "\x01INTL 2:246/7 2:280/2\r\x01"
      "FMPT 0\r\x01MSGID: 2:280/2.0 "s;
  const std::size_t at = packet.find(first);
  ASSERT_NE(at, std::string::npos);
  const std::string_view reply = "\r\x01REPLY: 2:246/7 1a2b3c4d\r\x01PID:";
  EXPECT_EQ(std::string_view(packet).substr(at + first.size() + 8, reply.size()), reply);
  const std::string second =
      "\0Jan de Vrees\0Anna Berg\0Re: nothing that matches\0"
      "\x01INTL 2:246/8 2:280/2\r\x01TOPT 1\r\x01"
      "FMPT 0\r\x01MSGID: 2:280/2.0 "s;
  EXPECT_NE(packet.find(second), std::string::npos);
  EXPECT_NE(packet.find("\r\x01REPLY: 2:246/8.1 5e5e5e5e\r"), std::string::npos);
  EXPECT_NE(packet.find("Thanks Jan.\r"), std::string::npos);
  EXPECT_NE(packet.find("Second answer.\r"), std::string::npos);
  // FBB's routing header stays off the author's screen.
  EXPECT_EQ(packet.find("R:260305"), std::string::npos);
  EXPECT_FALSE(dir_.Exists("mail.in"));
}

// A private message goes into no packet unless a rule delivers it: it goes
// back to its sender from SERVER, saying why and how FidoNet mail is
// addressed, with its text, and the sysop gets the same. A bulletin nobody
// takes still goes to PR_UNKNOWN.
TEST_F(ExportRunTest, PrivateMailNoRuleDeliversGoesBackToItsSenderAndTheSysop) {
  struct Case {
    const char* name;
    std::string message;  // header and subject line
    std::string sender;   // the returned copy's addressee
    std::string reason;   // a line of the reason
  };
  const Case cases[] = {
      {"an answer from an unregistered sender", "SP JANDEV @ XX0GTW < XX9ZZ\nRe: Antenna\n",
       "XX9ZZ", " for FidoNet mail (SP SYSOP)."},
      {"FidoNet mail from an unregistered sender", "SP FIDO < XX9ZZ\nRe: Antenna\n", "XX9ZZ",
       " for FidoNet mail (SP SYSOP)."},
      {"an answer to nobody remembered", "SP NOBODY @ XX0GTW.#NRW.DEU.EU < XX1XX\nRe: Antenna\n",
       "XX1XX @ XX0BBS", " authors of messages it brought in."},
      {"private mail no area takes", "SP XX2XX @ XX5BBS < XX1XX\nRe: Antenna\n", "XX1XX @ XX0BBS",
       " published in an echo area."},
      {"traffic without control lines (PR_BAD)", "ST FIDO < XX3XX\nRe: Antenna\n", "XX3XX @ XX9BBS",
       " published in an echo area."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_ = ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    RememberAuthors({{"JanDeV", "Jan de Vries", {2, 246, 7, 0}, "2:246/7 1", "Antenna"}});
    WriteExport(c.message +
                "@AREA:ECHO1\nPrivate text\n/EX\nSB XX2XX @ XX5BBS < XX1XX\nOpen\n"
                "Public text\n/EX\n");
    TestRun run;
    run.Export(config_);
    EXPECT_EQ(run.counters.PtoFPacketCount, 1);
    const std::string packet = PacketBytes();
    EXPECT_EQ(packet.find("Private text"), std::string::npos);
    EXPECT_NE(packet.find("AREA:PR_UNKNOWN\r"), std::string::npos);
    EXPECT_NE(packet.find("Public text"), std::string::npos);
    std::filesystem::remove_all(dir_.path() / kOutbound);
    dir_.MakeDir(kOutbound);

    const std::string mail_in = dir_.ReadFile("mail.in");
    const std::string to_sender =
        "SP " + c.sender + " < SERVER $101_XX0GTW\r\nUndelivered: Re: Antenna\r\n";
    const std::string to_sysop = "SP SYSOP < SERVER $102_XX0GTW\r\nUndelivered: Re: Antenna\r\n";
    const std::size_t sender_at = mail_in.find(to_sender);
    const std::size_t sysop_at = mail_in.find(to_sysop);
    ASSERT_EQ(sender_at, 0u) << mail_in;
    ASSERT_NE(sysop_at, std::string::npos) << mail_in;
    for (const std::string_view copy : {std::string_view(mail_in).substr(0, sysop_at),
                                        std::string_view(mail_in).substr(sysop_at)}) {
      EXPECT_NE(copy.find(c.reason + "\r\n"), std::string_view::npos) << copy;
      EXPECT_NE(copy.find("\r\n   @AREA:NETMAIL\r\n   @TO:"), std::string_view::npos) << copy;
      EXPECT_NE(
          copy.find(" Your message as it was:\r\n\r\n@AREA:ECHO1\r\nPrivate text\r\n\r\n/EX\r\n"),
          std::string_view::npos)
          << copy;
    }
    EXPECT_NE(std::find(TestTranscript().begin(), TestTranscript().end(),
                        " Returned : 1 private message(s) no rule delivers, to their senders"),
              TestTranscript().end());
  }
}

// A header line that names no sender (no " < ") leaves nobody to return
// the message to but the sysop; the text is still never published.
TEST_F(ExportRunTest, PrivateMailFromNobodyGoesToTheSysopAlone) {
  WriteExport("SP XX2XX @ XX5BBS\nNo sender\nPrivate text\n/EX\n");
  run_.Export(config_);
  const std::string mail_in = dir_.ReadFile("mail.in");
  EXPECT_TRUE(mail_in.starts_with("SP SYSOP < SERVER $101_XX0GTW\r\nUndelivered: No sender\r\n"))
      << mail_in;
  EXPECT_EQ(mail_in.find("$102_"), std::string::npos) << mail_in;
  EXPECT_NE(mail_in.find("\r\nPrivate text\r\n"), std::string::npos) << mail_in;
  EXPECT_EQ(PacketBytes().find("Private text"), std::string::npos);
}

// Mail the gateway imported itself carries its call in its bulletin id; fed
// back by a forward rule, it would go to FidoNet a second time.
TEST_F(ExportRunTest, MessagesThisGatewayImportedAreNotExportedAgain) {
  WriteExport(
      "SB PACKET @ EU < JANDEV $105_XX0GTW\nFrom FidoNet\nText A\n/EX\n"
      "SP SERVER < XX1XX $106_xx0gtw\nuserinfo\n/EX\n"
      "SB ALL @ EU < XX1XX $7_XX0BBS\nKept\nText C\n/EX\n"
      "SB ALL @ EU < XX1XX $7_XX0GTWX\nKept too\nText D\n/EX\n"
      "SB ALL @ EU < XX1XX $XX0GTW\nNo number\nText E\n/EX\n");
  run_.Export(config_);
  EXPECT_EQ(run_.counters.PtoFLoopCount, 2);
  EXPECT_EQ(run_.counters.PtoFPacketCount, 3);
  EXPECT_EQ(run_.counters.PtoFServerCount, 0);
  const std::string packet = PacketBytes();
  EXPECT_EQ(packet.find("Text A"), std::string::npos);
  for (const char* kept : {"Text C", "Text D", "Text E"}) {
    EXPECT_NE(packet.find(kept), std::string::npos) << kept;
  }
  EXPECT_FALSE(dir_.Exists("mail.in"));
  const std::vector<std::string> transcript = Transcript();
  EXPECT_NE(std::find(transcript.begin(), transcript.end(),
                      " Skipped  : 2 message(s) this gateway imported itself (come back by a "
                      "forward rule)"),
            transcript.end());
}

}  // namespace

// A request the numbers left might not answer in full waits, and with it
// the rest of the file and FBBMAIL; the next run goes on where this one
// stopped.
TEST_F(ExportRunTest, RequestsBeyondTheRunsBulletinIdsWaitForTheNextRun) {
  WriteExport(
      "SB ALL @ EU < XX9ZZ\nBefore\n\nText\n/EX\n"
      "SP SERVER < XX1XX\nlog\n/EX\n"
      "SP SERVER < XX1XX\nlog\n/EX\n"
      "SB ALL @ EU < XX9ZZ\nAfter\n\nText\n/EX\n",
      "fbbmail.run");
  WriteExport("SB ALL @ EU < XX9ZZ\nNew one\n\nText\n/EX\n");
  TestRun first;
  // The run has as many numbers left as one request may take.
  for (int handed_out = 0; handed_out < 99989 - LargestServerAnswer(config_); ++handed_out) {
    first.bids.NextBid();
  }
  first.Export(config_);
  EXPECT_EQ(first.counters.PtoFServerCount, 1);
  const std::vector<std::string> transcript = Transcript();
  EXPECT_NE(std::find(transcript.begin(), transcript.end(),
                      " Waiting  : FBBMAIL  (No more bulletin ids in this run, the rest next run)"),
            transcript.end());
  EXPECT_EQ(Listing(dir_.path() / kExportDir),
            (std::vector<std::string>{"fbbmail", "fbbmail.run"}));
  EXPECT_EQ(Occurrences(dir_.ReadFile("mail.in"), "/EX"), 1u);

  TestRun second;
  second.Export(config_);
  EXPECT_EQ(second.counters.PtoFServerCount, 1);
  EXPECT_EQ(Listing(dir_.path() / kExportDir), std::vector<std::string>{});
  EXPECT_EQ(Occurrences(dir_.ReadFile("mail.in"), "/EX"), 2u);
  std::string packets;
  for (const std::string& name : Packets()) {
    packets += dir_.ReadFile(std::filesystem::path(kOutbound) / name);
  }
  EXPECT_EQ(Occurrences(packets, "Before"), 1u);
  EXPECT_EQ(Occurrences(packets, "After"), 1u);
  EXPECT_EQ(Occurrences(packets, "New one"), 1u);
  // Its part went with the file.
  EXPECT_TRUE(ReadCommitRecord().value().Parts.empty());
}
