// A fresh working directory configured through the console alone, in a real
// terminal: the settings, a user and two areas typed in and saved, then GO!
// runs a conversion that must pass the integrity test. The saved files are
// decoded here by hand from the record layouts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/record_bytes.h"
#include "support/tmux_session.h"
#include "support/work_dir.h"

namespace {

using namespace std::chrono_literals;

bool WaitUntilGone(const TmuxSession& tmux, std::string_view text, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (tmux.Capture().find(text) != std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class ConfigureConsoleTest : public ::testing::Test {
 protected:
  void Type(std::string_view text) const { tmux_->SendText(text); }
  void Press(std::string_view key) const { tmux_->SendKeys({key}); }
  void TypeField(std::string_view text) const {
    Type(text);
    Press("Enter");
  }
  bool Shows(std::string_view text, std::chrono::milliseconds wait = 10s) const {
    if (tmux_->WaitForText(text, wait)) return true;
    ADD_FAILURE() << "waiting for \"" << text << "\"\n" << tmux_->Capture();
    return false;
  }

  ScopedWorkDir dir_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(ConfigureConsoleTest, ConfiguresAFreshDirectoryAndRunsAConversion) {
  // Lower-case directories on disk: the settings upper-case what is typed.
  for (const char* name : {"fido/in", "fido/out", "fbb/import", "fbb/export"}) dir_.MakeDir(name);
  TmuxSession::Options options;
  options.working_dir = dir_.path();
  tmux_ = std::make_unique<TmuxSession>(std::string("'") + TARNBRIDGE_BINARY + "'", options);
  ASSERT_TRUE(tmux_->started());
  ASSERT_TRUE(Shows("1 UserList  2 AreaList"));

  // Main settings: the eight address numbers, call, route, location, the four
  // directories (relative), origin, @-name and the Internet gateway choice.
  Press("F3");
  ASSERT_TRUE(Shows("OrigZone"));
  Press("F1");
  ASSERT_TRUE(Shows("TO EXIT EDIT-MODE"));
  TypeField("2");  // OrigZone
  Type("0240");    // OrigNet: all four places, so the shown 0 is overwritten
  TypeField("5");  // OrigNode
  Press("Enter");  // OrigPoint stays 0
  TypeField("2");  // DestZone
  Type("0240");    // DestNet
  TypeField("1");  // DestNode
  Press("Enter");  // DestPoint
  Type("db0tst");  // BbsCall fills its six places and moves on
  TypeField("db0tst.deu.eu");
  TypeField("tarnstadt");
  TypeField("fido\\in");
  TypeField("fido\\out");
  TypeField("fbb\\import");
  TypeField("fbb\\export");
  TypeField("Tarnbridge test gate");
  TypeField("fido");
  Type("1");     // UucpGateMode: the ElCom gateway,
  Type("2");     // at a net and node of four digits
  Type("2448");
  Type("5832");
  Press("NPage");
  Press("F2");
  Press("F7");
  ASSERT_TRUE(Shows("1 UserList  2 AreaList"));

  Press("F1");
  ASSERT_TRUE(Shows("UserRealname"));
  Press("F1");
  ASSERT_TRUE(Shows("TO EXIT EDIT-MODE"));
  // Typing slips mended with the editing keys, as a sysop would.
  Type("dl1abx");
  Press("BSpace");
  Type("c");
  Press("Tab");
  Type("jhn smith");
  for (int i = 0; i < 8; ++i) Press("Left");
  Press("IC");  // insert on
  Type("o");
  Press("IC");
  Press("Enter");
  TypeField("db0tst");
  Type("1");  // PersonalMail, then on to the phone number
  Type("012345");
  Press("Left");
  Press("DC");
  Press("NPage");
  Press("F2");
  Press("F7");
  ASSERT_TRUE(Shows("1 UserList  2 AreaList"));

  Press("F2");
  ASSERT_TRUE(Shows("Areaname P > F"));
  Press("F1");
  ASSERT_TRUE(Shows("TO EXIT EDIT-MODE"));
  TypeField("fido.ger");
  for (int field = 2; field <= 8; ++field) Press("Enter");
  TypeField("pkt.bbs");  // P>F area 1: name, then the words before and after the @
  TypeField("all");
  Type("ww");
  Press("NPage");
  Press("F2");
  Press("F7");
  ASSERT_TRUE(Shows("1 UserList  2 AreaList"));

  Press("F6");
  ASSERT_TRUE(Shows("Performing Integrity-Test...OK", 15s));
  ASSERT_TRUE(Shows("Are you running this version for the first time?"));
  Type("y");
  ASSERT_TRUE(Shows("Saving BID to GATE_BID.BIN", 20s));
  ASSERT_TRUE(WaitUntilGone(*tmux_, "Saving BID to GATE_BID.BIN", 20s)) << tmux_->Capture();
  ASSERT_TRUE(Shows("1 UserList  2 AreaList"));
  Press("F7");
  const std::optional<int> exit_code = tmux_->WaitForExit(10s);
  ASSERT_TRUE(exit_code.has_value()) << tmux_->Capture();
  EXPECT_EQ(*exit_code, 0);

  const std::string bbs = ReadProgramFile(dir_, "GATE_BBS.CFG");
  ASSERT_EQ(bbs.size(), 366u);
  EXPECT_EQ(WordAt(bbs, 0), 5u);    // OrigNode
  EXPECT_EQ(WordAt(bbs, 2), 240u);  // OrigNet
  EXPECT_EQ(WordAt(bbs, 4), 2u);    // OrigZone
  EXPECT_EQ(WordAt(bbs, 6), 0u);    // OrigPoint
  EXPECT_EQ(WordAt(bbs, 8), 1u);    // DestNode
  EXPECT_EQ(WordAt(bbs, 10), 240u);
  EXPECT_EQ(WordAt(bbs, 12), 2u);
  EXPECT_EQ(WordAt(bbs, 14), 0u);
  EXPECT_EQ(WordAt(bbs, 343), 2u);  // ElCom gateway: zone, net, node
  EXPECT_EQ(WordAt(bbs, 345), 2448u);
  EXPECT_EQ(WordAt(bbs, 347), 5832u);
  EXPECT_EQ(TextAt(bbs, 16), "DB0TST");
  EXPECT_EQ(TextAt(bbs, 23), Padded("DB0TST.DEU.EU", 20));
  EXPECT_EQ(TextAt(bbs, 44), Padded("Tarnstadt", 25));
  EXPECT_EQ(TextAt(bbs, 70), Padded("FIDO\\IN", 50));
  EXPECT_EQ(TextAt(bbs, 121), Padded("FIDO\\OUT", 50));
  EXPECT_EQ(TextAt(bbs, 172), Padded("FBB\\IMPORT", 50));
  EXPECT_EQ(TextAt(bbs, 223), Padded("FBB\\EXPORT", 50));
  EXPECT_EQ(TextAt(bbs, 274), Padded("Tarnbridge test gate", 66));
  EXPECT_EQ(TextAt(bbs, 341), "1");
  EXPECT_EQ(TextAt(bbs, 359), "FIDO  ");

  const std::string users = ReadProgramFile(dir_, "GATE_USR.CFG");
  ASSERT_EQ(users.size(), 6150u);
  EXPECT_EQ(TextAt(users, 0), Padded("DL1ABC", 12));
  EXPECT_EQ(TextAt(users, 13), Padded("John smith", 40));
  EXPECT_EQ(TextAt(users, 54), Padded("DB0TST", 12));
  EXPECT_EQ(TextAt(users, 67), "1");
  EXPECT_EQ(TextAt(users, 69), Padded("01234", 12));
  EXPECT_EQ(TextAt(users, 123), "") << "user 2 was never shown";

  const std::string echo_areas = ReadProgramFile(dir_, "GATE_ARP.CFG");
  ASSERT_EQ(echo_areas.size(), 1050u);
  EXPECT_EQ(TextAt(echo_areas, 0), Padded("FIDO.GER", 20));
  const std::string packet_areas = ReadProgramFile(dir_, "GATE_ARF.CFG");
  ASSERT_EQ(packet_areas.size(), 6050u);
  EXPECT_EQ(TextAt(packet_areas, 0), Padded("PKT.BBS", 12));
  EXPECT_EQ(TextAt(packet_areas, 13), Padded("ALL", 51));
  EXPECT_EQ(TextAt(packet_areas, 67), Padded("WW", 51));

  // The first-run answer stored 1; the run's save added one.
  EXPECT_EQ(ReadProgramFile(dir_, "GATE_BID.BIN"), "2");
}

}  // namespace
