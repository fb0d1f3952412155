/*
 * Runs the main menu on scripted keys and checks the screen cells, colours, window, transcript and
 * recorded delays it leaves. Most tests go through RunGuarded, so ending the program comes back as
 * an exit code; a few call a single page or view directly to see it before the menu redraws. GO!
 * and the exit keys both give code 0 here, and the went_ flag tells them apart. The menu's last
 * key lives in the fixture and carries over from one run to the next within a test.
 */
#include "console/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "run/run_cycle.h"
#include "support/console_script.h"
#include "support/machine.h"
#include "support/work_dir.h"

namespace {

// Scan codes of the function keys; in a key script each comes after a 0 byte. A plain character
// with the same value works the same in the menu: 'A' is 41h and acts as F7, '@' is 40h and acts
// as F6.
constexpr std::uint8_t kF1 = 0x3B, kF4 = 0x3E, kF6 = 0x40, kF7 = 0x41;

std::string RowText(int row, int first = 1, int last = 80) {
  return ScreenText(first, row, last - first + 1);
}

bool MainScreenShown() {
  return RowText(25, 1, 77) ==
         "1 UserList  2 AreaList  3 Config    4 Info      5 ShowLOG   6   GO!    7 Exit";
}

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    UseTestPresentation();
    ClearTestTranscript();
    UseVirtualClock(DateTime{});
  }
  // Runs the menu through the program's exit path; the exit code. Went()
  // tells whether the menu returned for GO! rather than ending the program.
  int RunMenu(std::initializer_list<std::uint8_t> keys) {
    ScriptKeys(keys);
    return RunScriptedMenu();
  }
  int RunScriptedMenu() {
    went_ = false;
    // The flag is set only if MainMenu returns; leaving through the exit path skips that line and
    // went_ stays false.
    return RunGuarded([this] {
      MainMenu(menu_, config_, mail_in_);
      went_ = true;
    });
  }
  bool Went() const { return went_; }
  ScopedWorkDir dir_;
  MailInWriter mail_in_;
  MenuState menu_;
  Configuration config_;
  bool went_ = false;
};

TEST_F(MainMenuTest, GoReturnsWithTheMainScreenDrawn) {
  EXPECT_EQ(RunMenu({'x', kEnter, 0, kF6, 'q'}), 0);
  EXPECT_TRUE(Went());
  EXPECT_EQ(menu_.LastKey, kF6);
  EXPECT_TRUE(MainScreenShown());
  EXPECT_TRUE(CursorHidden());
  // Keys without a function opened nothing.
  EXPECT_TRUE(TestTranscript().empty());
  // GO! ends the reading, so the key after it is still waiting.
  EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(MainMenuTest, ExitKeysClearTheScreenAndEndWithCodeZero) {
  const std::vector<std::vector<std::uint8_t>> exits = {{0, kF7}, {kEsc}, {'A'}, {'x', 0, kF7}};
  for (const auto& keys : exits) {
    SCOPED_TRACE(testing::PrintToString(keys));
    ResetTextScreen();
    // The menu acts on LastKey before it reads, so a key left by the previous case could decide
    // this one.
    menu_.LastKey = 0;
    TextAttr = 0x4E;
    // The length is passed along because the scripts hold 0 bytes, which would end a C string.
    ScriptKeys(std::string_view(reinterpret_cast<const char*>(keys.data()), keys.size()));
    EXPECT_EQ(RunScriptedMenu(), 0);
    EXPECT_FALSE(Went());
    EXPECT_EQ(TextAttr, StartupTextAttr);
    EXPECT_EQ(WindowLeft(), 1);
    EXPECT_EQ(WindowBottom(), 25);
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(RowText(row), std::string(80, ' ')) << row;
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(CellAttr(column, row), StartupTextAttr);
    }
  }
}

// The editors leave on Esc, which returns to the menu: the menu then still
// runs and takes GO!. Had the key not opened the editor, Esc would have ended
// the program.
TEST_F(MainMenuTest, EditorKeysOpenTheEditorsAndComeBack) {
  // The characters ; < = have the codes 3Bh, 3Ch and 3Dh, the scan codes of F1 to F3. In the
  // fourth script F7 leaves the editor and not the program, so the F6 after it still reaches the
  // menu.
  const std::vector<std::vector<std::uint8_t>> scripts = {
      {';', kEsc, '@'},         {'<', kEsc, '@'},     {'=', kEsc, '@'},
      {0, kF1, 0, kF7, 0, kF6}, {0, 0x3C, kEsc, '@'}, {0, 0x3D, kEsc, '@'},
  };
  for (const auto& keys : scripts) {
    SCOPED_TRACE(testing::PrintToString(keys));
    menu_.LastKey = 0;
    ScriptKeys(std::string_view(reinterpret_cast<const char*>(keys.data()), keys.size()));
    EXPECT_EQ(RunScriptedMenu(), 0);
    EXPECT_TRUE(Went());
    EXPECT_TRUE(MainScreenShown());
  }
}

// A failed integrity test enters the menu from inside the run window.
TEST_F(MainMenuTest, StartsWithTheWholeScreenAndTheConsoleColours) {
  ResetTextScreen();
  RunMenu({0, kF6});
  // The colour after a plain GO! is the reference for the run that starts with a small window and
  // 1Fh.
  const std::uint8_t console_attr = TextAttr;
  Window(2, 5, 79, 22);
  TextAttr = 0x1F;
  EXPECT_EQ(RunMenu({0, kF1, 0, kF7, 0, kF6}), 0);
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(WindowRight(), 80);
  EXPECT_EQ(WindowBottom(), 25);
  EXPECT_EQ(TextAttr, console_attr);
  // If the console colour were 1Fh, the comparison above would prove nothing.
  EXPECT_NE(console_attr, 0x1F);
}

TEST_F(MainMenuTest, LastKeyIsActedOnBeforeReading) {
  menu_.LastKey = kF6;
  EXPECT_EQ(RunMenu({'q'}), 0);
  EXPECT_TRUE(Went());
  EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(MainMenuTest, InfoPagesShowBothTexts) {
  // '>' is 3Eh, the code of F4; a and b each dismiss a page and '@' is GO!.
  EXPECT_EQ(RunMenu({'>', 'a', 'b', '@'}), 0);
  EXPECT_TRUE(Went());
  // The first fifteen lines belong to the first page, the last four to the second. The closing
  // [ENTER] line of each page is not among them.
  const std::vector<std::string> expected = {
      "         * INFO Tarnbridge 1.0nß *",
      " This program will enable a gateway between Packet Radio and Fido.",
      " Packet Radio is a way to communicate via Radio like with a normal",
      " (telephone) modem except it's free! (no nasty phone bills)",
      " FidoNet is a well known computer-net that covers Europe/USA where",
      " users can send messages to each other.",
      " This gateway will enable that Packetusers can send/receive messa-",
      " ges to/from FidoNet without using their PacketCalls. The messages",
      " are automaticly converted to <Packetcall>@<HomeBBS> or",
      " <Realname>+<FidoAddress>  Users must first register to get access",
      "",
      " This version includes:",
      " ■ Personal mail scan in ALL fido-area's for Reg. Packetusers",
      " ■ NetMail support.",
      " ■ InterNet E-Mail (UUCP) Gateway support",
      " DISCLAMER:",
      " The programmer cannot be blamed for any hardware- or software-",
      " malfunctions or problems, that might have occured during or re-",
      " sulted from the use of the program, though they are very unlikely",
  };
  EXPECT_EQ(TestTranscript(), expected);
}

TEST_F(MainMenuTest, SecondInfoPageStaysOnScreenUntilTheMenuRedraws) {
  ScriptKeys({'a', 'b'});
  ShowInfoPages();
  // Box (5, 4, 75, 22): frame columns 6-74, window columns 7-73, rows 5-21.
  EXPECT_EQ(CellChar(6, 4), 0xC9);
  EXPECT_EQ(CellChar(74, 22), 0xBC);
  EXPECT_EQ(CellAttr(6, 4), 0x1E);
  EXPECT_EQ(RowText(5, 7, 17), " DISCLAMER:");
  EXPECT_EQ(CellAttr(8, 5), 0x1F);
  // The last line (66 characters) leaves the window's last column blank.
  EXPECT_EQ(RowText(9, 7, 73),
            " to occur.                                              [ENTER]    ");
  // The second page's five lines take rows 5 to 9, so row 10 must be blank.
  EXPECT_EQ(RowText(10, 7, 73), std::string(67, ' '));
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowRight(), 80);
  EXPECT_EQ(TextAttr, 0x3E);
  // The first page's last line, "[ENTER]" in the window's column 57, was
  // written over by the clear of the second page.
  EXPECT_EQ(RowText(20, 7, 73), std::string(67, ' '));
}

TEST_F(MainMenuTest, FunctionKeyDismissingAPageIsTakenWhole) {
  // Each page takes one whole F6; a scan code left over would reach the menu
  // as GO!.
  EXPECT_EQ(RunMenu({0, kF4, 0, kF6, 0, kF6}), 0);
  // With both F6 keys spent on the pages no GO! is left, and the run still ends with code 0.
  EXPECT_FALSE(Went());
}

TEST_F(MainMenuTest, LogViewShowsTheLastSixLinesOldestFirst) {
  dir_.WriteFile("TARNBR.LOG", "first\r\nsecond\r\nthird\r\nfourth\r\n");
  ScriptKeys({'k'});
  ShowLogView();
  // Box (0, 4, 81, 15): window columns 2-79, rows 5-14.
  EXPECT_EQ(CellChar(1, 4), 0xC9);
  EXPECT_EQ(CellChar(80, 15), 0xBC);
  EXPECT_EQ(RowText(5, 2, 51), "                       * LOGFILE, LAST 2 ACTIONS *");
  EXPECT_EQ(CellAttr(26, 5), 0x1C);
  // Row 6 + i holds entry i. Four log lines leave the unused places at the top: first stands on
  // row 9 and fourth, the newest, on row 12.
  const std::vector<std::string> rows = {"", "", "", "first", "second", "third", "fourth", ""};
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const std::string& text = rows[i];
    EXPECT_EQ(RowText(6 + i, 2, 79), text + std::string(78 - text.size(), ' ')) << 6 + i;
  }
  EXPECT_EQ(CellAttr(2, 9), 0x1F);
  EXPECT_EQ(TextAttr, 0x3E);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(WindowBottom(), 25);
}

TEST_F(MainMenuTest, LogViewWithoutALogShowsNotFoundForTwoSeconds) {
  ShowLogView();
  // Box (10, 10, 70, 14): window columns 12-68, rows 11-13.
  EXPECT_EQ(CellChar(11, 10), 0xC9);
  EXPECT_EQ(RowText(11, 12, 68), std::string(57, ' '));
  EXPECT_EQ(RowText(12, 12, 60), "              * LOG-FILE (TARNBR.LOG) NOT FOUND *");
  EXPECT_EQ(CellAttr(26, 12), 0x1C);
  ASSERT_EQ(RecordedDelays().size(), 1u);
  EXPECT_EQ(RecordedDelays()[0], 2000u);
  EXPECT_EQ(TextAttr, 0x3E);
  EXPECT_EQ(WindowRight(), 80);
}

TEST_F(MainMenuTest, QuestionMarkOpensTheLogView) {
  // '?' is 3Fh, the code of F5. No log file is written here, so the view shows the not-found box
  // and takes no key: '@' still reaches the menu.
  EXPECT_EQ(RunMenu({'?', '@'}), 0);
  EXPECT_TRUE(Went());
  EXPECT_EQ(RecordedDelays(), std::vector<unsigned>{2000});
  EXPECT_TRUE(MainScreenShown());
}

}  // namespace
