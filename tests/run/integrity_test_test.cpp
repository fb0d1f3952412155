/*
 * Runs IntegrityTest on a configuration in memory and checks its verdict, the lines on the screen,
 * the bells, the delays and whether the menu was entered. The fixture builds a configuration that
 * passes; tests then spoil parts of it and call RunTest(), which clears the recorded output first.
 * Settings are taken from config_ without being saved, whereas the configuration files and
 * directories are looked up on disk. A failing check prints its message and beeps, and the test
 * goes on to the next one.
 */
#include "run/integrity_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "platform/clock.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"
#include "support/test_configuration.h"
#include "support/work_dir.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kOpening = " Performing Integrity-Test...";
// The messages stand in the order in which the checks report, which the expected transcripts rely
// on.
constexpr const char* kFiles =
    " FAILED: GATE_BBS.CFG/GATE_USR.CFG/GATE_ARP.CFG or GATE_ARF not Found!";
constexpr const char* kDirs = " FAILED: 1 or more DIRs not found or not set !";
constexpr const char* kCall = " FAILED: BBScall or H-Route not set!";
constexpr const char* kOrigin = " FAILED: Origin-line not set!";
constexpr const char* kAddress = " FAILED: Zone/Net or Node not set!";
constexpr const char* kMailTo = " FAILED: @... (Example: @FIDO) not set!";
constexpr const char* kMode = " FAILED: FidoNet<>InterNet Gate setting should be 0,1 or 2 !";
constexpr const char* kElcom = " FAILED: Wrong Elcom FidoNet<>InterNet Gateway Adress!";
constexpr const char* kReserved = " FAILED: Wrong Reserved FidoNet<>InterNet Gateway Adress!";

class IntegrityTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    // With this clock the 10000 delay of a failed test is recorded, so that it can be compared.
    UseVirtualClock(DateTime{2001, 2, 3, 9, 5, 7});
    for (const char* name : {"fbb", "export", "in", "out"}) dir_.MakeDir(name);
    // Exists under a name that a directory setting can point to, for the case where the path is
    // there but is no directory.
    dir_.WriteFile("not_a_dir", "x");
    // A directory written as DOS sysops write it, with a trailing
    // backslash, must still be found.
    config_.Settings.PktPutDir = "OUT\\";
    // Points on both sides, so that the case of zero points changes them.
    config_.Settings.OrigPoint = 5;
    config_.Settings.DestPoint = 7;
    // Writes the files that the first check looks for. Later changes to config_ stay in memory.
    SaveTestConfiguration(config_);
  }
  // The choice of clock outlasts the fixture, so it is undone for the tests that follow.
  void TearDown() override { UseRealClock(); }

  // The run cycle calls the test in its cleared run window, with the GO!
  // that started the run still in LastKey, so the menu entered on failure
  // returns at once; it hides the cursor, which tells that it was entered.
  bool RunTest() {
    Window(2, 5, 79, 22);
    ClrScr();
    CursorOn();
    // Cleared after the window is set up, so that the transcript and the delays hold only what the
    // integrity test itself causes.
    ClearTestTranscript();
    ClearClockRecord();
    // The bell counter keeps running across calls, so Bells() reports the difference from this
    // mark.
    bells_before_ = BellCount();
    MenuState menu;
    menu.LastKey = 0x40;
    return IntegrityTest(config_, menu, mail_in_);
  }

  int Bells() const { return BellCount() - bells_before_; }

  ScopedWorkDir dir_;
  MailInWriter mail_in_;
  Configuration config_ = TestConfiguration();
  int bells_before_ = 0;
};

// The lines of a test whose failing checks have these messages.
Lines FailureLines(const std::vector<const char*>& messages) {
  // The first "BAD" ends the opening line and later ones stand alone. For kOrigin and kMailTo this
  // gives " Performing Integrity-Test...BAD", kOrigin, "BAD", kMailTo. Without messages the result
  // is empty, so a passing test has to be compared with its "OK" line instead.
  Lines lines;
  std::string opening = kOpening;
  for (const char* message : messages) {
    lines.push_back(opening + "BAD");
    lines.push_back(message);
    opening.clear();
  }
  return lines;
}

TEST_F(IntegrityTestTest, ACompleteConfigurationPassesOnOneLine) {
  EXPECT_TRUE(RunTest());
  EXPECT_EQ(TestTranscript(), Lines{std::string(kOpening) + "OK"});
  EXPECT_EQ(Bells(), 0);
  EXPECT_TRUE(RecordedDelays().empty());
  EXPECT_FALSE(CursorHidden()) << "the menu was entered";
}

TEST_F(IntegrityTestTest, EachFailingCheckIsReportedAndBeepsOnce) {
  struct Case {
    const char* what;
    std::function<void()> change;
    // Empty when the changed configuration must still pass.
    std::vector<const char*> messages;
  };
  // Mode 1 needs the Elcom gateway, mode 2 the reserved one, mode 3 both and mode 0 neither. A
  // gateway with a zero net or node counts as wrong, but its point may be 0, as in {2, 512, 10,
  // 0}. A mode that is not accepted gives only its own message, with none about the gateways.
  const Case cases[] = {
      {"points zero", [&] { config_.Settings.OrigPoint = config_.Settings.DestPoint = 0; }, {}},
      {"mode 0, no gateways",
       [&] { config_.Settings.ElcomGate = config_.Settings.ReservedGate = {}; },
       {}},
      {"mode 3, both gateways set",
       [&] {
         config_.Settings.UucpGateMode = "3";
         config_.Settings.ElcomGate = {2, 512, 10, 0};
         config_.Settings.ReservedGate = {1, 1, 1, 0};
       },
       {}},
      {"mode 2, only the reserved gateway",
       [&] {
         config_.Settings.UucpGateMode = "2";
         config_.Settings.ReservedGate = {1, 1, 1, 0};
       },
       {}},
      {"origin", [&] { config_.Settings.Origin.clear(); }, {kOrigin}},
      {"origin and @-name",
       [&] {
         config_.Settings.Origin.clear();
         config_.Settings.FidoMailTo.clear();
       },
       {kOrigin, kMailTo}},
      {"a table file missing", [&] { std::filesystem::remove("gate_arf.cfg"); }, {kFiles}},
      {"mail-in dir empty", [&] { config_.Settings.MailInDir.clear(); }, {kDirs}},
      {"export dir a file", [&] { config_.Settings.ExportDir = "NOT_A_DIR"; }, {kDirs}},
      {"get dir missing", [&] { config_.Settings.PktGetDir = "NOWHERE"; }, {kDirs}},
      {"bbs call", [&] { config_.Settings.BbsCall.clear(); }, {kCall}},
      {"h-route", [&] { config_.Settings.HRoute.clear(); }, {kCall}},
      {"orig zone", [&] { config_.Settings.OrigZone = 0; }, {kAddress}},
      {"dest node", [&] { config_.Settings.DestNode = 0; }, {kAddress}},
      {"mode 4", [&] { config_.Settings.UucpGateMode = "4"; }, {kMode}},
      {"mode blank", [&] { config_.Settings.UucpGateMode = " "; }, {kMode}},
      {"mode empty", [&] { config_.Settings.UucpGateMode.clear(); }, {kMode}},
      {"mode 3, no gateways", [&] { config_.Settings.UucpGateMode = "3"; }, {kElcom, kReserved}},
      {"mode 1, elcom node 0",
       [&] {
         config_.Settings.UucpGateMode = "1";
         config_.Settings.ElcomGate = {2, 512, 0, 0};
       },
       {kElcom}},
      {"mode 2, reserved net 0",
       [&] {
         config_.Settings.UucpGateMode = "2";
         config_.Settings.ReservedGate = {1, 0, 1, 0};
       },
       {kReserved}},
  };
  for (const Case& c : cases) {
    // Each change applies to its own case only: the settings are copied here and put back at the
    // end of the loop.
    const MainSettings saved = config_.Settings;
    c.change();
    const bool passed = RunTest();
    if (c.messages.empty()) {
      EXPECT_TRUE(passed) << c.what;
      EXPECT_EQ(TestTranscript(), Lines{std::string(kOpening) + "OK"}) << c.what;
      EXPECT_TRUE(RecordedDelays().empty()) << c.what;
    } else {
      EXPECT_FALSE(passed) << c.what;
      EXPECT_EQ(TestTranscript(), FailureLines(c.messages)) << c.what;
      // One delay for the whole test, however many checks fail: the case with origin and @-name
      // beeps twice but waits once.
      EXPECT_EQ(RecordedDelays(), std::vector<unsigned>{10000}) << c.what;
      EXPECT_TRUE(CursorHidden()) << c.what << ": the menu was not entered";
    }
    EXPECT_EQ(Bells(), static_cast<int>(c.messages.size())) << c.what;
    config_.Settings = saved;
    // Puts back the gate_arf.cfg that one case deletes; restoring the settings alone would leave
    // the cases after it failing with kFiles.
    SaveAreaLists(config_);
  }
}

// An empty mode is not accepted, so the two gateway checks have nothing to report and seven
// failures remain out of nine messages.
TEST_F(IntegrityTestTest, WithNothingConfiguredChecksOneToSevenFail) {
  for (const char* name : {"gate_bbs.cfg", "gate_usr.cfg", "gate_arp.cfg", "gate_arf.cfg"}) {
    std::filesystem::remove(name);
  }
  // Replaces only the configuration in memory; the files had to be removed separately above for
  // the first check to fail.
  config_ = Configuration{};
  EXPECT_FALSE(RunTest());
  EXPECT_EQ(TestTranscript(),
            FailureLines({kFiles, kDirs, kCall, kOrigin, kAddress, kMailTo, kMode}));
  EXPECT_EQ(Bells(), 7);
}

}  // namespace
