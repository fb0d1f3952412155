/*
 * Checks the text screen by writing through its calls and then reading the cells, the cursor and
 * the transcript back. Window, CellChar and CellAttr count from 1 on the whole screen, GotoXY and
 * WhereX count from 1 inside the window, and the hardware cursor counts from 0 on the whole
 * screen. Written glyphs land in video memory with the current TextAttr, while ended lines also
 * reach the transcript of the test presentation. TextAttr, VideoMode and CheckBreak are globals
 * that tests change freely, so the fixture resets them around each test.
 */
#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "support/machine.h"

namespace {

// Takes screen coordinates, not window ones. The span must stay within the row, since CellChar
// raises a range error beyond column 80.
std::string RowText(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(CellChar(column + i, row));
  return text;
}

class TextScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
  }
  void TearDown() override { ResetMachine(); }
};

TEST_F(TextScreenTest, ResetGivesTheStartState) {
  // Moves the state away from its start values first, so that a reset which forgets one of them
  // shows up below.
  TextAttr = 0x1E;
  Window(10, 10, 20, 20);
  Write("x\a");
  SetCursorShape(0x20, 0);
  VideoMode = 7;

  ResetTextScreen();

  EXPECT_EQ(VideoMode, 3);
  EXPECT_EQ(ColumnsPerRow, 80);
  EXPECT_EQ(TextAttr, 0x07);
  EXPECT_EQ(StartupTextAttr, 0x07);
  EXPECT_EQ(BellCount(), 0);
  EXPECT_FALSE(CursorHidden());
  EXPECT_EQ(CursorRow0(), 0);
  EXPECT_EQ(CursorColumn0(), 0);
  EXPECT_EQ((std::vector<int>{WindowLeft(), WindowTop(), WindowRight(), WindowBottom()}),
            (std::vector<int>{1, 1, 80, 25}));
  // Even offsets hold characters and odd ones attributes. ASSERT stops at the first wrong cell
  // instead of reporting up to 2000.
  for (int i = 0; i < kScreenRows * kRowBytes; i += 2) {
    ASSERT_EQ(VideoMemory[i], ' ') << "cell " << i / 2;
    ASSERT_EQ(VideoMemory[i + 1], 0x07) << "cell " << i / 2;
  }
}

TEST_F(TextScreenTest, CellsAreCharacterThenAttributeInTheActiveBuffer) {
  CellChar(3, 2) = 'A';
  CellAttr(3, 2) = 0x1E;
  // Column 3 of row 2 has one full row and two cells before it: 82 cells, so its character is at
  // byte 164 and its attribute at 165.
  EXPECT_EQ(VideoMemory[(1 * 80 + 2) * 2], 'A');
  EXPECT_EQ(VideoMemory[(1 * 80 + 2) * 2 + 1], 0x1E);

  // Mode 7 redirects cell access to the mono buffer at once; the colour buffer keeps its blank in
  // the same place.
  VideoMode = 7;
  CellChar(80, 25) = 'M';
  EXPECT_EQ(MonoVideoMemory[kScreenRows * kRowBytes - 2], 'M');
  EXPECT_EQ(VideoMemory[kScreenRows * kRowBytes - 2], ' ');
}

TEST_F(TextScreenTest, ACellOutsideTheScreenIsARangeError) {
  // Without the check, column 81 of row 1 would be byte 160, which is the first cell of row 2.
  for (const auto& [column, row] : std::vector<std::pair<int, int>>{{0, 1}, {81, 1}, {1, 26}}) {
    EXPECT_EQ(RunGuarded([column, row] { CellChar(column, row) = 'x'; }), 201);
    EXPECT_EQ(RunGuarded([column, row] { CellAttr(column, row) = 0; }), 201);
  }
  // Not written into the neighbouring row either (the error report that
  // RunGuarded writes has no "x").
  EXPECT_EQ(std::count(VideoMemory, VideoMemory + sizeof VideoMemory, 'x'), 0);
}

TEST_F(TextScreenTest, WindowIgnoresInvalidCoordinates) {
  Window(5, 4, 75, 22);
  // Each entry breaks one rule: left or top below 1, right above 80, bottom above 25, left past
  // right, top past bottom. The last two are off by just one.
  const int bad[][4] = {{0, 4, 75, 22}, {5, 0, 75, 22},  {5, 4, 81, 22},
                        {5, 4, 75, 26}, {40, 4, 39, 22}, {5, 10, 75, 9}};
  for (const auto& w : bad) {
    Window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ((std::vector<int>{WindowLeft(), WindowTop(), WindowRight(), WindowBottom()}),
              (std::vector<int>{5, 4, 75, 22}))
        << w[0] << "," << w[1] << "," << w[2] << "," << w[3];
  }
  // A one-cell window is valid, and a new window homes the cursor.
  Window(7, 8, 7, 8);
  EXPECT_EQ(CursorColumn0(), 6);
  EXPECT_EQ(CursorRow0(), 7);
}

TEST_F(TextScreenTest, GotoXYIsRelativeAndIgnoredOutsideTheWindow) {
  // The window is 58 columns by 3 rows, so 59 and 4 are the first values refused and 58,3 is the
  // last corner accepted. GotoXY(3, 2) lands on screen column 13, row 12, which the cursor reports
  // from 0 as 12 and 11.
  Window(11, 11, 68, 13);
  GotoXY(3, 2);
  EXPECT_EQ(CursorColumn0(), 12);
  EXPECT_EQ(CursorRow0(), 11);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {59, 1}, {1, 4}}) {
    GotoXY(x, y);
    EXPECT_EQ(WhereX(), 3) << x << "," << y;
    EXPECT_EQ(WhereY(), 2) << x << "," << y;
  }
  GotoXY(58, 3);
  EXPECT_EQ(WhereX(), 58);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(TextScreenTest, WhereXFollowsTheHardwareCursor) {
  Window(11, 11, 68, 13);
  // The row comes first and both count from 0: this is screen column 21, row 13, thus 11,3 inside
  // the window.
  SetCursorPosition(12, 20);
  EXPECT_EQ(WhereX(), 11);
  EXPECT_EQ(WhereY(), 3);
  Write("Z");
  EXPECT_EQ(CellChar(21, 13), 'Z');
}

TEST_F(TextScreenTest, ColoursSetTheirBitsOnly) {
  struct Case {
    std::uint8_t before;
    void (*change)();
    std::uint8_t after;
  };
  // TextColor replaces the low four bits and the blink bit and keeps the background.
  // TextBackground replaces three bits only, so 12 is cut to 4 and 1Eh becomes 4Eh.
  const Case cases[] = {
      {0x17, [] { TextColor(14); }, 0x1E},
      {0x9E, [] { TextColor(4); }, 0x14},       // blink goes with a colour below 16
      {0x17, [] { TextColor(28); }, 0x9C},      // 16 + 12: light red, blinking
      {0x9E, [] { TextBackground(3); }, 0xBE},  // blink and foreground kept
      {0x1E, [] { TextBackground(12); }, 0x4E},
  };
  for (const Case& c : cases) {
    TextAttr = c.before;
    c.change();
    EXPECT_EQ(TextAttr, c.after) << std::hex << int(c.before);
  }
}

TEST_F(TextScreenTest, ClearsOnlyTheWindow) {
  TextAttr = 0x1E;
  Window(3, 2, 5, 3);
  ClrScr();
  EXPECT_EQ(CellAttr(3, 2), 0x1E);
  EXPECT_EQ(CellAttr(5, 3), 0x1E);
  // These three cells touch the window on its left, right and lower side and must keep the old
  // attribute.
  EXPECT_EQ(CellAttr(2, 2), 0x07);
  EXPECT_EQ(CellAttr(6, 3), 0x07);
  EXPECT_EQ(CellAttr(3, 4), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(TextScreenTest, WriteHandlesControlBytes) {
  Window(11, 11, 20, 13);
  TextAttr = 0x1F;
  // X replaces the c after the backspace, and Y replaces the a after the CR. The LF then goes down
  // at column 2, where Z lands, followed by the ESC glyph.
  Write("abc\bX\rY\n\aZ\x1B");
  EXPECT_EQ(RowText(11, 11, 4), "YbX ");
  // LF alone keeps the column; BEL writes nothing; ESC is a glyph.
  EXPECT_EQ(RowText(11, 12, 4), " Z\x1B ");
  EXPECT_EQ(CellAttr(12, 12), 0x1F);
  EXPECT_EQ(BellCount(), 1);
  GotoXY(1, 3);
  // Backspace stops at the window's left edge and does not climb to the row above.
  Write("\b\b");
  EXPECT_EQ(WhereX(), 1);
}

TEST_F(TextScreenTest, WriteGlyphsTakesControlBytesAsGlyphs) {
  Window(11, 11, 20, 13);
  WriteGlyphs("a\b\r\n\a\x1B");
  EXPECT_EQ(RowText(11, 11, 7), "a\b\r\n\a\x1B ");
  EXPECT_EQ(BellCount(), 0);
  EXPECT_EQ(WhereX(), 7);
  EXPECT_EQ(WhereY(), 1);
  // It still wraps at the window's edge.
  WriteGlyphs("wxyzw");
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(TextScreenTest, WrapsAtTheRightEdgeAndScrollsInsideTheWindow) {
  // Fences on both sides of the window show whether wrapping or scrolling touches columns outside
  // it.
  for (int row = 1; row <= 25; ++row) CellChar(2, row) = CellChar(9, row) = '#';
  Window(3, 2, 8, 4);
  TextAttr = 0x1E;
  // The window holds 6 by 3 glyphs and gets exactly 18. Wrapping happens as soon as the last
  // column is filled, not at the next glyph, so the full window scrolls once.
  Write("111111222222333333");
  // The third line's last glyph wrapped onto a new line: the window scrolled.
  EXPECT_EQ(RowText(3, 2, 6), "222222");
  EXPECT_EQ(RowText(3, 3, 6), "333333");
  EXPECT_EQ(RowText(3, 4, 6), "      ");
  // The line that scrolls in is blank but takes the current attribute.
  EXPECT_EQ(CellAttr(8, 4), 0x1E);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(CellChar(2, row), '#') << row;
    EXPECT_EQ(CellChar(9, row), '#') << row;
  }
  EXPECT_EQ(CellChar(3, 1), ' ');
  EXPECT_EQ(CellChar(3, 5), ' ');
}

TEST_F(TextScreenTest, TranscriptHasEveryEndedLineAsItLooksLast) {
  Window(2, 5, 79, 22);
  WriteLn(" Reading FBBMAIL   ");
  Write(" [....]");
  Write("\r [##..]");
  Write("\r [####]");
  WriteLn();
  Write(std::string(78, 'w') + "tail");
  Write("\x1B[31m");
  // Trailing blanks are cut, and a line redrawn after CR appears once, in its final form. The w
  // line has wrapped but not ended, so it is still absent.
  EXPECT_EQ(TestTranscript(), (std::vector<std::string>{" Reading FBBMAIL", " [####]"}));
  // A line that wrapped reaches the transcript whole when it ends.
  WriteLn();
  EXPECT_EQ(TestTranscript().back(), std::string(78, 'w') + "tail←[31m");
}

TEST_F(TextScreenTest, AGlyphPutIntoTheLastColumnIsNoTranscriptLine) {
  // A frame's right edge: the write wraps, but the cursor is put back at once.
  GotoXY(80, 7);
  Write("\xBA");
  GotoXY(1, 3);
  WriteLn(" Checking");
  // Moving the cursor away dropped the wrapped line, so the frame glyph is neither an entry of its
  // own nor a prefix of this one.
  EXPECT_EQ(TestTranscript(), (std::vector<std::string>{" Checking"}));
}

TEST_F(TextScreenTest, WriteStopsAtAPendingBreak) {
  SignalBreak();
  EXPECT_EQ(RunGuarded([] { Write("never"); }), 255);
  EXPECT_EQ(CellChar(1, 1), ' ');

  CheckBreak = false;
  SignalBreak();
  EXPECT_EQ(RunGuarded([] { Write("ok"); }), 0);
  // The text starts in the first cell, so the halted write did not move the cursor either.
  EXPECT_EQ(RowText(1, 1, 2), "ok");
}

}  // namespace
