/*
 * Scripts key codes into the keyboard and reads them back, one code per ReadKey call or a whole
 * edited line per ReadConsoleLine call. The script, the insert state, CheckBreak and the screen
 * are shared by the whole process, so the fixture resets the machine before and after each test.
 * The test presentation goes in before the first reset and keeps the transcript that the line
 * tests inspect. Reads that are expected to halt run inside RunGuarded, which hands back the exit
 * code, 255 for a break.
 */
#include "platform/screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exit_path.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
  }
  void TearDown() override { ResetMachine(); }

  static std::vector<int> ReadKeys(int count) {
    std::vector<int> keys;
    for (int i = 0; i < count; ++i) keys.push_back(ReadKey());
    return keys;
  }
};

TEST_F(KeyboardTest, DeliversScriptedCodesThenEscForever) {
  ScriptKeys({'a', 0, scan::kF1, kEnter});
  EXPECT_FALSE(KeyboardAtEnd());
  EXPECT_EQ(ReadKeys(4), (std::vector<int>{'a', 0, scan::kF1, kEnter}));
  EXPECT_TRUE(KeyboardAtEnd());
  EXPECT_EQ(ReadKeys(3), (std::vector<int>{kEsc, kEsc, kEsc}));

  // An extended key cut off by the end of input is not half delivered.
  ScriptKeys({0});
  EXPECT_EQ(ReadKey(), kEsc);
}

TEST_F(KeyboardTest, InsTogglesTheInsertStateAndIsDelivered) {
  ScriptKeys({0, scan::kIns, 'x', 0, scan::kIns, 0, scan::kDel});
  EXPECT_FALSE(InsertState());
  EXPECT_EQ(ReadKey(), 0);
  // The state flips on the read that returns the leading 0, before the scan code has been
  // delivered.
  EXPECT_TRUE(InsertState());
  EXPECT_EQ(ReadKey(), scan::kIns);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKeys(2), (std::vector<int>{0, scan::kIns}));
  EXPECT_FALSE(InsertState());
  EXPECT_EQ(ReadKeys(2), (std::vector<int>{0, scan::kDel}));
  EXPECT_FALSE(InsertState());
}

TEST_F(KeyboardTest, CtrlCIsTheBreakKeyOnlyWhileTheCheckIsOn) {
  ScriptKeys({kCtrlC, 'z'});
  EXPECT_EQ(RunGuarded([] { ReadKey(); }), 255);
  // The halt used up the Ctrl-C, so the next read gets the key behind it.
  EXPECT_EQ(ReadKey(), 'z');

  CheckBreak = false;
  ScriptKeys({kCtrlC});
  EXPECT_EQ(ReadKey(), kCtrlC);
  // The scan code 03h of an extended key is no break.
  CheckBreak = true;
  ScriptKeys({0, kCtrlC});
  EXPECT_EQ(ReadKeys(2), (std::vector<int>{0, kCtrlC}));
}

TEST_F(KeyboardTest, APendingBreakHaltsTheNextReadWhileTheCheckIsOn) {
  ScriptKeys({'a', 'b'});
  SignalBreak();
  EXPECT_EQ(RunGuarded([] { ReadKey(); }), 255);
  EXPECT_EQ(ReadKey(), 'a') << "the halted read took no key";

  CheckBreak = false;
  SignalBreak();
  EXPECT_EQ(ReadKey(), 'b');
  // A break seen while the check was off is gone, not saved for later.
  CheckBreak = true;
  EXPECT_EQ(RunGuarded([] { PollBreak(); }), 0);
}

TEST_F(KeyboardTest, ReadConsoleLineEditsAndEchoes) {
  struct Case {
    std::string keys;
    std::string line;
  };
  // Esc drops everything typed so far. Its literal is split because \x1b42 would be taken as one
  // hex escape. The case with the arrow key is built from a list because a plain literal would end
  // at its 0 byte.
  const Case cases[] = {
      {"500\r", "500"},
      {"12\b3\r", "13"},
      {"\b\b7\r", "7"},
      {"abc\x1b"
       "42\r",
       "42"},
      {std::string{'4', 0, scan::kLeft, '2', '\r'}, "42"},
      {"x\ty\r", "xy"},
      {"99", "99"},  // the end of input ends the line
  };
  for (const Case& c : cases) {
    ResetKeyboard();
    ResetTextScreen();
    ClearTestTranscript();
    ScriptKeys(c.keys);
    Write(" Enter: ");
    EXPECT_EQ(ReadConsoleLine(), c.line) << c.keys;
    ASSERT_EQ(TestTranscript().size(), 1u) << c.keys;
    EXPECT_EQ(TestTranscript()[0], " Enter: " + c.line) << c.keys;
    EXPECT_EQ(WhereY(), 2) << c.keys;
  }
}

TEST_F(KeyboardTest, ReadConsoleLineKeepsItsEditsInsideTheWindow) {
  // The third backspace finds nothing to erase and must not step out to column 9. The window has
  // two rows, so the Enter after "next" on row 6 scrolls that text up to row 5, where the last
  // check finds it.
  Window(10, 5, 30, 6);
  ScriptKeys("ab\b\b\b\rnext\r");
  EXPECT_EQ(ReadConsoleLine(), "");
  EXPECT_EQ(ReadConsoleLine(), "next");
  EXPECT_EQ(CellChar(9, 5), ' ');
  EXPECT_EQ(CellChar(10, 5), 'n');
}

TEST_F(KeyboardTest, ReadConsoleLineHoldsAtMost255Characters) {
  // 254 ones and the 2 make 255, so the 3 is refused. The backspace then removes the 2, and the 4
  // takes its place; had the 3 been stored, the line would end in 24.
  ScriptKeys(std::string(254, '1') + "23\b4\r");
  EXPECT_EQ(ReadConsoleLine(), std::string(254, '1') + "4");
}

}  // namespace
