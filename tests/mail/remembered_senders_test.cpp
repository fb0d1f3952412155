#include "mail/remembered_senders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/work_dir.h"

namespace {

// The name the gateway gives the file it creates.
constexpr char kFileOnDisk[] = "gate_rpl.dat";

RememberedSender Sender(std::string word, std::string name, std::string subject,
                        std::string msgid = "2:246/7 1a2b3c4d",
                        FidoAddress address = {2, 246, 7, 0}) {
  return {std::move(word), std::move(name), address, std::move(msgid), std::move(subject)};
}

std::optional<RememberedSender> LoadAndFind(std::string_view word, std::string_view subject) {
  RememberedSenders senders;
  senders.Load();
  return senders.Find(word, subject);
}

TEST(RememberedSendersTest, EntriesSurviveTheFileWithEveryField) {
  ScopedWorkDir dir;
  RememberedSendersWriter senders;
  senders.Load();
  senders.Remember(Sender("JanDeV", "Jan de Vries", "Tarnberg digipeater", "2:246/7.3 0badcafe",
                          {2, 246, 7, 3}));
  senders.Save();
  const std::optional<RememberedSender> found = LoadAndFind("JANDEV", "Re: Tarnberg digipeater");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->SenderWord, "JanDeV");
  EXPECT_EQ(found->AuthorName, "Jan de Vries");
  EXPECT_EQ(found->AuthorAddress.zone, 2);
  EXPECT_EQ(found->AuthorAddress.net, 246);
  EXPECT_EQ(found->AuthorAddress.node, 7);
  EXPECT_EQ(found->AuthorAddress.point, 3);
  EXPECT_EQ(found->Msgid, "2:246/7.3 0badcafe");
  EXPECT_EQ(found->Subject, "Tarnberg digipeater");
  EXPECT_FALSE(LoadAndFind("JANDE", "x"));
}

// Among the entries of one word: the one whose subject the answer's is
// (behind "Re: ", perhaps cut by FBB, 8-bit letters as blanks), else the
// newest.
TEST(RememberedSendersTest, TheSubjectPicksAmongEntriesOfOneWordElseTheNewest) {
  ScopedWorkDir dir;
  RememberedSendersWriter senders;
  senders.Load();
  senders.Remember(Sender("JanDeV", "Jan de Vries", "Antenna", "2:246/7 1"));
  senders.Remember(Sender("JanDeV", "Jan de Vries",
                          "Gr\x81\xE1"
                          "e aus Tarnstadt",
                          "2:246/7 2"));
  senders.Remember(Sender("JanDeV", "Jan de Vrees", "Field day", "2:246/8 3", {2, 246, 8, 0}));
  senders.Remember(Sender("Other", "Someone Else", "Antenna", "2:246/9 4"));
  senders.Save();
  const struct {
    const char* subject;
    const char* msgid;
  } cases[] = {
      {"Re: Antenna", "2:246/7 1"},
      {"RE:antenna", "2:246/7 1"},
      {"Re: Re: Antenna", "2:246/7 1"},
      {"Re: Gr  e aus", "2:246/7 2"},
      {"Re: Field day", "2:246/8 3"},
      {"Re: something else", "2:246/8 3"},
      {"", "2:246/8 3"},
      {"Re: Antenna and more", "2:246/8 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    const std::optional<RememberedSender> found = LoadAndFind("jandev", c.subject);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Msgid, c.msgid);
  }
}

// Fields cannot break their line or their neighbours; a line that a crash
// cut short is passed over and the entries behind it still count.
TEST(RememberedSendersTest, HostileFieldsAndACutLineSpoilNoOtherEntry) {
  ScopedWorkDir dir;
  {
    RememberedSendersWriter senders;
    senders.Load();
    senders.Remember(Sender("Tab\tCr\rLf\n",
                            "Sub\x1A"
                            "Name",
                            "Subject\r\n/EX"));
    senders.Save();
  }
  dir.WriteFile(kFileOnDisk, ReadProgramFile(dir, kRememberedSendersName) + "Cut\tHalf a na");
  {
    RememberedSendersWriter senders;
    senders.Load();
    senders.Remember(Sender("After", "After Cut", "Later"));
    senders.Save();
  }
  const std::optional<RememberedSender> hostile = LoadAndFind("Tab Cr Lf ", "");
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->AuthorName, "Sub Name");
  EXPECT_EQ(hostile->Subject, "Subject  /EX");
  const std::optional<RememberedSender> after = LoadAndFind("After", "");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->AuthorName, "After Cut");
  EXPECT_FALSE(LoadAndFind("Cut", ""));
}

// The newest entries are kept, across runs and within one; the file is
// rewritten whole only now and then, and never grows past twice the bound.
TEST(RememberedSendersTest, TheNewestEntriesAreKeptAndTheFileStaysBounded) {
  ScopedWorkDir dir;
  const std::size_t total = 2 * kRememberedSenders + kRememberedSenders / 2;
  std::size_t written = 0;
  for (int run = 0; written < total; ++run) {
    RememberedSendersWriter senders;
    senders.Load();
    for (int batch = 0; batch < 3 && written < total; ++batch) {
      for (std::size_t i = 0; i < 1000 && written < total; ++i, ++written) {
        senders.Remember(Sender("W" + std::to_string(written), "Name", "S"));
      }
      senders.Save();
    }
    const std::string text = ReadProgramFile(dir, kRememberedSendersName);
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    EXPECT_LE(lines, 2 * kRememberedSenders) << "run " << run;
  }
  EXPECT_TRUE(LoadAndFind("W" + std::to_string(total - 1), ""));
  EXPECT_TRUE(LoadAndFind("W" + std::to_string(total - kRememberedSenders), ""));
  EXPECT_FALSE(LoadAndFind("W" + std::to_string(total - kRememberedSenders - 1), ""));
  EXPECT_FALSE(LoadAndFind("W0", ""));
}

// A batch of more entries than the file may hold is compacted as it is
// written: the run's last entries are found, a word's oldest entry is gone
// and its newer one answers instead.
TEST(RememberedSendersTest, OneBatchBeyondTheBoundKeepsTheNewest) {
  ScopedWorkDir dir;
  RememberedSendersWriter senders;
  senders.Load();
  senders.Remember(Sender("Early", "First Author", "First"));
  const std::size_t total = 2 * kRememberedSenders + 7;
  for (std::size_t i = 1; i < total; ++i) {
    senders.Remember(Sender(i + 3 == total ? "Early" : "W" + std::to_string(i), "Name", "S"));
  }
  senders.Save();
  const std::string text = ReadProgramFile(dir, kRememberedSendersName);
  EXPECT_LE(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
            2 * kRememberedSenders);
  EXPECT_TRUE(LoadAndFind("W" + std::to_string(total - 1), ""));
  const std::optional<RememberedSender> early = LoadAndFind("EARLY", "Re: First");
  ASSERT_TRUE(early);
  EXPECT_EQ(early->AuthorName, "Name");
  EXPECT_FALSE(LoadAndFind("W" + std::to_string(total - kRememberedSenders - 1), ""));
}

// A compaction keeps the newest entries' lines as they stand; a file that a
// crash left with its last line cut short gets that line ended first.
TEST(RememberedSendersTest, ACompactionEndsACutLastLineBeforeTheNewEntry) {
  ScopedWorkDir dir;
  std::string text;
  for (std::size_t i = 0; i + 1 < 2 * kRememberedSenders; ++i) {
    text += "W" + std::to_string(i) + "\tName\t2:246/7\t\tS\r\n";
  }
  dir.WriteFile(kFileOnDisk, text + "Cut\tHalf a na");
  RememberedSendersWriter senders;
  senders.Load();
  senders.Remember(Sender("New", "New Author", "Fresh"));
  senders.Save();
  const std::string compacted = ReadProgramFile(dir, kRememberedSendersName);
  EXPECT_TRUE(compacted.starts_with("W" + std::to_string(kRememberedSenders) + "\t"));
  EXPECT_TRUE(
      compacted.ends_with("Cut\tHalf a na\r\nNew\tNew Author\t2:246/7.0\t2:246/7 "
                          "1a2b3c4d\tFresh\r\n"));
  const std::optional<RememberedSender> fresh = LoadAndFind("NEW", "");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->AuthorName, "New Author");
  EXPECT_TRUE(LoadAndFind("W" + std::to_string(kRememberedSenders), ""));
  EXPECT_FALSE(LoadAndFind("W" + std::to_string(kRememberedSenders - 1), ""));
}

TEST(RememberedSendersTest, NothingNewWritesNothing) {
  ScopedWorkDir dir;
  RememberedSendersWriter senders;
  senders.Load();
  senders.Save();
  EXPECT_FALSE(dir.Exists(kFileOnDisk));
}

}  // namespace
