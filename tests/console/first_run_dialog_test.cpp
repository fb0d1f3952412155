/*
 * Tests the dialog that comes up when the bid counter could not be loaded. Scripted keys stand in
 * for the user, and each test then looks at the lines shown, at gate_bid.bin in the work directory
 * and, where the dialog returns, at the counter. A halt and a run error both leave the dialog
 * early, so they are caught and turned into codes. The fixture starts every test from the same
 * failed load.
 */
#include "console/first_run_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/exit_path.h"
#include "platform/run_error.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "support/machine.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace {

// GATE_BID.BIN is missing: the counter the dialog gets is not loaded.
class FirstRunDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    UseTestPresentation();
    ClearTestTranscript();
    ASSERT_EQ(bids_.LoadBidCounter(), BidFile::kMissing);
  }
  void TearDown() override { ResetMachine(); }

  static bool Shown(std::string_view line) {
    const auto& lines = TestTranscript();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Runs the dialog, expecting it to halt; returns the halt code.
  int DialogExpectingHalt() {
    // The halt arrives as a C++ exception, so the test carries on and can check the file and the
    // lines shown. If the dialog returns, the failure is recorded and -1 stands for no halt.
    try {
      FirstRunDialog(bids_);
    } catch (const HaltSignal& halt) {
      return halt.code;
    }
    ADD_FAILURE() << "FirstRunDialog returned";
    return -1;
  }

  ScopedWorkDir dir_;
  BidCounter bids_;
};

TEST_F(FirstRunDialogTest, AnsweredYes) {
  ScriptKeys("Y");
  FirstRunDialog(bids_);
  EXPECT_EQ(bids_.Value(), 1);
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "1");
  EXPECT_TRUE(
      Shown(">>> WARNING: Oh boy, I hope you are running this version for the first time!"));
  EXPECT_TRUE(Shown("    Could not find GATE_BID.BIN to determen the last BID (Bulletin-ID)"));
  EXPECT_TRUE(Shown("    Are you running this version for the first time?  (y/n)"));
  EXPECT_FALSE(Shown(" You can do 3 things:"));
  // The dialog leaves 1 in the counter, so the next bid is 2.
  bids_.NextBid();
  EXPECT_EQ(bids_.BidText(), "2");
}

TEST_F(FirstRunDialogTest, WithTypedNumber) {
  ScriptKeys("ny500\r");
  EXPECT_EQ(DialogExpectingHalt(), 0);
  // The number typed is stored plus one: 500 becomes 501.
  EXPECT_EQ(dir_.ReadFile("gate_bid.bin"), "501");
  for (std::string_view line :
       {" You can do 3 things:", "   1 Start FBB and look for the last BID used by FBB",
        "     Look also in TARNBR.LOG for last BID in a previous session.",
        "   2 Use K@ FIDO to delete all FIDOmail so you can start from BID 1_<name BBS>",
        "   Do you want to type in a BID number now?  (y/n)", " Saving BID to GATE_BID.BIN",
        " Program halted"}) {
    EXPECT_TRUE(Shown(line)) << line;
  }
  // Only the start is compared, so anything that follows the echoed number does not matter.
  EXPECT_TRUE(std::any_of(TestTranscript().begin(), TestTranscript().end(), [](const auto& line) {
    return line.starts_with(" Enter a BID-number now (max 99999) : 500");
  }));
}

TEST_F(FirstRunDialogTest, AnsweredNoTwice) {
  // An extended key is one answer, like any other key but "y".
  ScriptKeys({'n', 0, 0x3B});
  EXPECT_EQ(DialogExpectingHalt(), 0);
  EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
  EXPECT_TRUE(Shown(" Program halted"));
  EXPECT_FALSE(Shown(" Saving BID to GATE_BID.BIN"));
}

TEST_F(FirstRunDialogTest, TypedTextStopsWith106) {
  // The n and the Y lead to the number prompt; five fails there, before anything is written.
  ScriptKeys("nYfive\r");
  EXPECT_EQ(RunErrorCodeOf([this] { FirstRunDialog(bids_); }), kInvalidNumericFormat);
  EXPECT_FALSE(dir_.Exists("gate_bid.bin"));
}

}  // namespace
