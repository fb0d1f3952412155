#include "mail/commit_record.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/run_error.h"
#include "support/machine.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace {

using namespace std::string_view_literals;

class CommitRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }

  ScopedWorkDir dir_;
};

// Names are whatever a mailer chose: blanks, line ends and digits in them
// must come back as they went.
TEST_F(CommitRecordTest, ARecordReadsBackAsItWasWritten) {
  EXPECT_FALSE(ReadCommitRecord().has_value());
  const CommitRecord record{12345,
                            {{"IN\\big 1.pkt", 900000, 40000}, {"EXPORT\\fbbmail.run", 70, 0}},
                            {{"OUT\\fbfabcde.pkt.tmp", "OUT\\fbfabcde.pkt"}},
                            {"IN\\a\nb.pkt", "IN\\M 5 7.pkt"}};
  WriteCommitRecord(record);
  EXPECT_EQ(ReadCommitRecord(), record);
  WriteCommitRecord({0, {}, {}, {}});
  EXPECT_EQ(ReadCommitRecord(), (CommitRecord{0, {}, {}, {}}));
}

TEST_F(CommitRecordTest, ARecordThatIsNoneStopsTheRun) {
  // Empty, no length, a negative or unreadable one, an unknown entry, a
  // last field without its end.
  for (const std::string_view bytes : {""sv, "M\0"sv, "M\0-1\0"sv,
                                       "M\0"
                                       "1x\0"sv,
                                       "M\0"
                                       "5\0X\0a\0"sv,
                                       "M\0"
                                       "5\0D\0no end"sv}) {
    SCOPED_TRACE(bytes);
    dir_.WriteFile("gate_cmt.rec", bytes);
    EXPECT_EQ(RunErrorCodeOf([] { ReadCommitRecord(); }), kInvalidNumericFormat);
  }
}

// What a stopped run committed is finished whatever part of it was done:
// a rename or deletion already made is not made again.
TEST_F(CommitRecordTest, CarryingOutDoesWhatIsLeftAndClearsIt) {
  dir_.MakeDir("OUT");
  dir_.MakeDir("IN");
  dir_.WriteFile("OUT/fbfaaaaa.pkt.tmp", "packet one");
  dir_.WriteFile("OUT/fbfbbbbb.pkt", "packet two, renamed before the stop");
  dir_.WriteFile("IN/one.pkt", "converted");
  dir_.WriteFile("IN/damaged.pkt", "damaged");
  const ConvertedPart part{"IN/big.pkt", 100, 50};
  // A name a mailer chose is no DOS path: "..\\x" stays in its directory.
  dir_.WriteFile("IN/..\\x.pkt", "converted");
  dir_.WriteFile("x.pkt", "not the gateway's");
  CommitRecord record{70,
                      {part},
                      {{"OUT/fbfaaaaa.pkt.tmp", "OUT/fbfaaaaa.pkt"},
                       {"OUT/fbfbbbbb.pkt.tmp", "OUT/fbfbbbbb.pkt"},
                       {"IN/damaged.pkt", "IN/damaged.bad"}},
                      {"IN/one.pkt", "IN/gone.pkt", "IN/..\\x.pkt"}};
  WriteCommitRecord(record);
  CarryOutCommit(record);
  EXPECT_EQ(dir_.ReadFile("OUT/fbfaaaaa.pkt"), "packet one");
  EXPECT_EQ(dir_.ReadFile("OUT/fbfbbbbb.pkt"), "packet two, renamed before the stop");
  EXPECT_EQ(dir_.ReadFile("IN/damaged.bad"), "damaged");
  EXPECT_FALSE(dir_.Exists("OUT/fbfaaaaa.pkt.tmp"));
  EXPECT_FALSE(dir_.Exists("IN/one.pkt"));
  EXPECT_FALSE(dir_.Exists("IN/damaged.pkt"));
  EXPECT_FALSE(dir_.Exists("IN/..\\x.pkt"));
  EXPECT_EQ(dir_.ReadFile("x.pkt"), "not the gateway's");
  EXPECT_EQ(ReadCommitRecord(), (CommitRecord{70, {part}, {}, {}}));
}

TEST_F(CommitRecordTest, APartCountsOnlyForItsFileAtItsSize) {
  const CommitRecord record{
      0, {{"IN\\big.pkt", 1000, 400}, {"EXPORT\\fbbmail.run", 500, 300}}, {}, {}};
  const struct {
    const char* name;
    std::int64_t size;
    PartSize match;
    std::int64_t offset;
  } cases[] = {
      {"IN\\big.pkt", 1000, PartSize::kSame, 400},
      {"IN\\big.pkt", 1001, PartSize::kSame, 0},  // a new packet under the old name
      {"IN\\big.pkt", 999, PartSize::kMayHaveGrown, 0},
      {"IN\\other.pkt", 1000, PartSize::kSame, 0},
      {"EXPORT\\fbbmail.run", 800, PartSize::kMayHaveGrown, 300},
      {"EXPORT\\fbbmail.run", 800, PartSize::kSame, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    EXPECT_EQ(ConvertedPartOf(record, c.name, c.size, c.match), c.offset);
  }
}

}  // namespace

namespace {

// Another gateway's MAIL.IN took the name in FBB's directory meanwhile: the
// copy is not renamed over it, and the working MAIL.IN is not deleted.
TEST_F(CommitRecordTest, ATargetTakenSinceKeepsTheSourcesBack) {
  dir_.MakeDir("FBB");
  dir_.WriteFile("FBB/.mail.in.copy.tmp", "ours");
  dir_.WriteFile("FBB/mail.in", "another gateway's");
  dir_.WriteFile("mail.in", "ours");
  const CommitRecord record{4, {}, {{"FBB/.mail.in.copy.tmp", "FBB/mail.in"}}, {"mail.in"}};
  CarryOutCommit(record);
  EXPECT_EQ(dir_.ReadFile("FBB/mail.in"), "another gateway's");
  EXPECT_EQ(dir_.ReadFile("mail.in"), "ours");
  EXPECT_EQ(ReadCommitRecord(), (CommitRecord{4, {}, {}, {}}));
}

}  // namespace
