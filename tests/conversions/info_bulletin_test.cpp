/*
 * Checks when the info bulletin is posted and the exact bytes it adds to mail.in. Each test sets
 * up the gateway and the message counts, writes or omits the info text, calls PostInfoBulletin
 * through the fixture, then reads mail.in back. The first three tests set the counters by hand,
 * while the last gets them from a real import. Some also look in the screen transcript for the
 * announcing line or check that the info text is left unchanged.
 */
#include "conversions/info_bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "conversions/import_packet_bytes.h"
#include "conversions/import_run.h"
#include "conversions/import_test_setup.h"
#include "platform/screen/presentation.h"
#include "support/work_dir.h"

namespace {

constexpr char kInfoText[] = "Welcome to the gateway.\r\nSend mail to FIDO.\r\n";

// Subject, routing line and the two lines of TARNBR.INF, bulletin 101.
constexpr char kBulletin[] =
    "SB INFO @ FIDO < SERVER $101_PI1TBG\r\n"
    "INFO Packet <-> Fido Gateway !\r\n"
    "R:960305/1307Z @:#NBR.NLD.EU #:101 [Tarnbridge] Tarnlink $:101_PI1TBG\r\n"
    "\r\n"
    "Welcome to the gateway.\r\n"
    "Send mail to FIDO.\r\n"
    "\r\n"
    "/EX\r\n";

// Matches a whole transcript line, leading blank included, so a longer line containing the text
// does not count.
bool TranscriptHasCreatingLine() {
  const auto& lines = TestTranscript();
  return std::find(lines.begin(), lines.end(), " Creating INFO-message for Packet-users") !=
         lines.end();
}

class InfoBulletinTest : public ::testing::Test {
 protected:
  void SetUp() override { config_ = import_setup::ConfigureGateway(); }
  // A missing mail.in reads as empty, so cases that post nothing can be compared with "".
  std::string MailIn() { return dir_.Exists("mail.in") ? dir_.ReadFile("mail.in") : ""; }
  void Post(TestRun& run) {
    PostInfoBulletin(config_, run.mail_in, run.bids, run.counters, run.report);
  }
  ScopedWorkDir dir_;
  TestRun run_;
  Configuration config_;
};

TEST_F(InfoBulletinTest, PostedFromTenImportedMessagesOn) {
  struct Case {
    LongInt counts[4];
    bool posted;
  };
  // It is the sum of the four counts that decides: 1+2+3+4 is 10 and posts, 3+3+3+0 is 9 and does
  // not.
  const Case cases[] = {
      {{10, 0, 0, 0}, true}, {{9, 0, 0, 0}, false}, {{1, 2, 3, 4}, true},
      {{0, 0, 0, 9}, false}, {{3, 3, 3, 0}, false}, {{0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.counts[0] << " " << c.counts[1] << " " << c.counts[2] << " " << c.counts[3]);
    // The cases share one fixture, so the reset keeps a posted case's transcript line from showing
    // up in the next one.
    config_ = import_setup::ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    dir_.WriteFile("tarnbr.inf", kInfoText);
    TestRun run;
    // The counters are filled from index 1, the case's array from 0.
    for (int i = 1; i <= 4; ++i) run.counters.FtoPTypeCount[i] = c.counts[i - 1];
    Post(run);
    EXPECT_EQ(MailIn(), c.posted ? kBulletin : "");
    EXPECT_EQ(TranscriptHasCreatingLine(), c.posted);
    EXPECT_EQ(dir_.ReadFile("tarnbr.inf"), kInfoText);
  }
}

TEST_F(InfoBulletinTest, MissingFileShowsNothing) {
  // Well over the threshold, so only the absent info text can hold the bulletin back.
  run_.counters.FtoPTypeCount[1] = 50;
  Post(run_);
  EXPECT_FALSE(dir_.Exists("mail.in"));
  EXPECT_FALSE(TranscriptHasCreatingLine());
}

TEST_F(InfoBulletinTest, EmptyFileGivesOneEmptyBodyLineAfterEarlierMessages) {
  dir_.WriteFile("TARNBR.INF", "");
  dir_.WriteFile("mail.in", "SP A < B\r\nx\r\n\r\n/EX\r\n");
  run_.counters.FtoPTypeCount[3] = 10;
  Post(run_);
  // The earlier message stays in front. Of the three empty lines, the first ends the routing
  // header, the second is the body and the third comes before /EX.
  EXPECT_EQ(MailIn(),
            "SP A < B\r\nx\r\n\r\n/EX\r\n"
            "SB INFO @ FIDO < SERVER $101_PI1TBG\r\n"
            "INFO Packet <-> Fido Gateway !\r\n"
            "R:960305/1307Z @:#NBR.NLD.EU #:101 [Tarnbridge] Tarnlink $:101_PI1TBG\r\n"
            "\r\n"
            "\r\n"
            "\r\n"
            "/EX\r\n");
  EXPECT_EQ(dir_.ReadFile("TARNBR.INF"), "");
}

// The threshold counts what the import run converted, nothing else.
TEST_F(InfoBulletinTest, AfterAnImportRunOfTenMessagesNotNine) {
  dir_.MakeDir(import_setup::kInbound);
  dir_.MakeDir(import_setup::kFbbImport);
  dir_.WriteFile("tarnbr.inf", kInfoText);
  for (int messages : {9, 10}) {
    SCOPED_TRACE(messages);
    config_ = import_setup::ConfigureGateway();
    std::filesystem::remove(dir_.path() / "mail.in");
    std::string packet = import_bytes::Header(import_setup::kUplink, import_setup::kGateway);
    for (int i = 0; i < messages; ++i) {
      packet += import_bytes::Message("All", "Kees", "Hi", "AREA:HAMRADIO\rText\r");
    }
    // Neither a dropped message nor packet-to-FidoNet traffic counts.
    packet += import_bytes::Message("All", "Kees", "Hi", "AREA:ELSEWHERE\rText\r");
    // A fresh run starts its counters and bulletin numbers again for each pass.
    TestRun run;
    run.counters.PtoFEchoCount = 5;
    run.counters.PtoFServerCount = 5;
    dir_.WriteFile(std::string(import_setup::kInbound) + "/in.pkt", packet + import_bytes::End());
    run.Import(config_);
    // The import has already written to mail.in, so only what follows this length is the
    // bulletin's.
    const std::size_t before = MailIn().size();
    Post(run);
    const std::string added = MailIn().substr(before);
    if (messages == 10) {
      // Ten imported messages take numbers 101 to 110, which leaves 111; the dropped one uses
      // none.
      EXPECT_TRUE(added.starts_with("SB INFO @ FIDO < SERVER $111_PI1TBG\r\n")) << added;
    } else {
      // Counting the dropped message would make 9 into 10 and post here.
      EXPECT_EQ(added, "");
    }
    EXPECT_EQ(dir_.ReadFile("tarnbr.inf"), kInfoText);
  }
}

}  // namespace
