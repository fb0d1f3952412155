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
#include "support/global_state.h"
#include "support/work_dir.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kOpening = " Performing Integrity-Test...";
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
    ResetGlobalState();
    UseVirtualClock(DateTime{2001, 2, 3, 9, 5, 7});
    for (const char* name : {"fbb", "export", "in", "out"}) dir_.MakeDir(name);
    dir_.WriteFile("not_a_dir", "x");
    Settings.MailInDir = "FBB";
    Settings.ExportDir = "EXPORT";
    Settings.PktGetDir = "IN";
    Settings.PktPutDir = "OUT\\";
    Settings.BbsCall = "PI8ABC";
    Settings.HRoute = "PI8ABC.#ZH.NLD.EU";
    Settings.Origin = "Gateway";
    Settings.OrigZone = 2;
    Settings.OrigNet = 280;
    Settings.OrigNode = 100;
    Settings.OrigPoint = 5;
    Settings.DestZone = 2;
    Settings.DestNet = 280;
    Settings.DestNode = 1;
    Settings.DestPoint = 7;
    Settings.FidoMailTo = "FIDO";
    Settings.UucpGateMode = "0";
    SaveMainSettings();
    SaveUsers();
    SaveAreaLists();
  }
  void TearDown() override { UseRealClock(); }

  // The run cycle calls the test in its cleared run window, with the GO!
  // that started the run still in LastKey, so the menu entered on failure
  // returns at once; it hides the cursor, which tells that it was entered.
  bool RunTest() {
    Window(2, 5, 79, 22);
    ClrScr();
    CursorOn();
    ClearTestTranscript();
    ClearClockRecord();
    bells_before_ = BellCount();
    LastKey = 0x40;
    return IntegrityTest(mail_in_);
  }

  int Bells() const { return BellCount() - bells_before_; }

  ScopedWorkDir dir_;
  MailInWriter mail_in_;
  int bells_before_ = 0;
};

// The lines of a test whose failing checks have these messages.
Lines FailureLines(const std::vector<const char*>& messages) {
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
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {"points zero", [] { Settings.OrigPoint = Settings.DestPoint = 0; }, {}},
      {"mode 0, no gateways", [] { Settings.ElcomGate = Settings.ReservedGate = {}; }, {}},
      {"mode 3, both gateways set",
       [] {
         Settings.UucpGateMode = "3";
         Settings.ElcomGate = {2, 512, 10, 0};
         Settings.ReservedGate = {1, 1, 1, 0};
       },
       {}},
      {"mode 2, only the reserved gateway",
       [] {
         Settings.UucpGateMode = "2";
         Settings.ReservedGate = {1, 1, 1, 0};
       },
       {}},
      {"origin", [] { Settings.Origin.clear(); }, {kOrigin}},
      {"origin and @-name",
       [] {
         Settings.Origin.clear();
         Settings.FidoMailTo.clear();
       },
       {kOrigin, kMailTo}},
      {"a table file missing", [] { std::filesystem::remove("gate_arf.cfg"); }, {kFiles}},
      {"mail-in dir empty", [] { Settings.MailInDir.clear(); }, {kDirs}},
      {"export dir a file", [] { Settings.ExportDir = "NOT_A_DIR"; }, {kDirs}},
      {"get dir missing", [] { Settings.PktGetDir = "NOWHERE"; }, {kDirs}},
      {"bbs call", [] { Settings.BbsCall.clear(); }, {kCall}},
      {"h-route", [] { Settings.HRoute.clear(); }, {kCall}},
      {"orig zone", [] { Settings.OrigZone = 0; }, {kAddress}},
      {"dest node", [] { Settings.DestNode = 0; }, {kAddress}},
      {"mode 4", [] { Settings.UucpGateMode = "4"; }, {kMode}},
      {"mode blank", [] { Settings.UucpGateMode = " "; }, {kMode}},
      {"mode empty", [] { Settings.UucpGateMode.clear(); }, {kMode}},
      {"mode 3, no gateways", [] { Settings.UucpGateMode = "3"; }, {kElcom, kReserved}},
      {"mode 1, elcom node 0",
       [] {
         Settings.UucpGateMode = "1";
         Settings.ElcomGate = {2, 512, 0, 0};
       },
       {kElcom}},
      {"mode 2, reserved net 0",
       [] {
         Settings.UucpGateMode = "2";
         Settings.ReservedGate = {1, 0, 1, 0};
       },
       {kReserved}},
  };
  for (const Case& c : cases) {
    const MainSettings saved = Settings;
    c.change();
    const bool passed = RunTest();
    if (c.messages.empty()) {
      EXPECT_TRUE(passed) << c.what;
      EXPECT_EQ(TestTranscript(), Lines{std::string(kOpening) + "OK"}) << c.what;
      EXPECT_TRUE(RecordedDelays().empty()) << c.what;
    } else {
      EXPECT_FALSE(passed) << c.what;
      EXPECT_EQ(TestTranscript(), FailureLines(c.messages)) << c.what;
      EXPECT_EQ(RecordedDelays(), std::vector<unsigned>{10000}) << c.what;
      EXPECT_TRUE(CursorHidden()) << c.what << ": the menu was not entered";
    }
    EXPECT_EQ(Bells(), static_cast<int>(c.messages.size())) << c.what;
    Settings = saved;
    SaveAreaLists();
  }
}

TEST_F(IntegrityTestTest, WithNothingConfiguredChecksOneToSevenFail) {
  for (const char* name : {"gate_bbs.cfg", "gate_usr.cfg", "gate_arp.cfg", "gate_arf.cfg"}) {
    std::filesystem::remove(name);
  }
  ResetConfiguration();
  EXPECT_FALSE(RunTest());
  EXPECT_EQ(TestTranscript(),
            FailureLines({kFiles, kDirs, kCall, kOrigin, kAddress, kMailTo, kMode}));
  EXPECT_EQ(Bells(), 7);
}

}  // namespace
