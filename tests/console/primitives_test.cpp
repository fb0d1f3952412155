/*
 * Checks the drawing primitives cell by cell against screen memory. Several tests fill the screen
 * with one marked cell value or take a copy of it first, then draw and compare, so a cell changed
 * by mistake shows as well as one left out. Boxes and shadows are compared by position, and the
 * sweep is watched through a callback that runs once per frame. Coordinates are 1-based, and a
 * screen cell is a character byte followed by an attribute byte.
 */
#include "console/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/screen_images.h"
#include "platform/clock.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr std::uint8_t kMarkChar = 'x';
constexpr std::uint8_t kMarkAttr = 0xBE;  // blink, yellow on cyan
// The shadow keeps only the low three bits of the attribute: BEh becomes 06h, so blink, background
// and brightness go.
constexpr std::uint8_t kShadowed = kMarkAttr & 0x07;

void FillScreen(std::uint8_t* buffer) {
  for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
    buffer[i * 2] = kMarkChar;
    buffer[i * 2 + 1] = kMarkAttr;
  }
}

// Reads any buffer laid out like the screen, such as the monochrome one or a saved copy. Column 71
// of row 11 is byte (10 * 80 + 70) * 2 + 1 = 1741.
std::uint8_t AttrIn(const std::uint8_t* buffer, int column, int row) {
  return buffer[((row - 1) * kScreenColumns + column - 1) * 2 + 1];
}

std::string Where(int column, int row) {
  return "cell " + std::to_string(column) + "," + std::to_string(row);
}

class PrimitivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    UseVirtualClock(DateTime{});
    ClearClockRecord();
    ResetTextScreen();
  }
  // VideoMode is global and one test sets it to 7; left so, the tests after it would run in
  // monochrome mode.
  void TearDown() override { VideoMode = 3; }
};

TEST_F(PrimitivesTest, CursorShape) {
  CursorOff();
  EXPECT_TRUE(CursorHidden());
  CursorOff();
  CursorOn();
  EXPECT_FALSE(CursorHidden());
}

TEST_F(PrimitivesTest, PutAtWritesInTheWindowAndKeepsTheCursor) {
  Window(5, 5, 40, 10);
  TextColor(14);
  TextBackground(1);
  GotoXY(3, 2);
  // The position counts from the window's corner: column 5 + 10 - 1 = 14, row 5 + 4 - 1 = 8.
  PutAt(10, 4, "Hi");
  EXPECT_EQ(CellChar(14, 8), 'H');
  EXPECT_EQ(CellChar(15, 8), 'i');
  EXPECT_EQ(CellAttr(15, 8), 0x1E);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
}

// An open box on a marked screen, every cell classified: frame, cleared
// inside, shadow (attribute AND 07h) or untouched.
struct BoxCase {
  // The frame's sides stand one column inside x1 and x2: 10 and 70 give columns 11 and 69.
  int x1, y1, x2, y2;
  int frame_left, frame_right;  // columns of the frame's sides
  int shadow_right_first;       // shadow columns right of the frame, rows y1+1..y2
  int shadow_right_last;        // (first > last: none on screen)
  int shadow_row;               // the row under the frame
  int shadow_row_first, shadow_row_last;
};

TEST_F(PrimitivesTest, OpenBoxDrawsShadowFrameAndOpensTheWindow) {
  // The first box is as wide as the screen, so its right shadow falls outside and 82 to 81 is an
  // empty range. The second has its shadow in columns 71 and 72 and on row 15 from column 12;
  // column 70, between frame and shadow, stays untouched.
  const std::vector<BoxCase> cases = {
      {0, 4, 81, 15, 1, 80, 82, 81, 16, 2, 80},
      {10, 10, 70, 14, 11, 69, 71, 72, 15, 12, 72},
  };
  for (const BoxCase& box : cases) {
    SCOPED_TRACE("box " + std::to_string(box.x1) + "," + std::to_string(box.y1) + "," +
                 std::to_string(box.x2) + "," + std::to_string(box.y2));
    ResetTextScreen();
    FillScreen(VideoMemory);
    OpenBox(box.x1, box.y1, box.x2, box.y2, 14, 1);

    EXPECT_EQ(WindowLeft(), box.frame_left + 1);
    EXPECT_EQ(WindowTop(), box.y1 + 1);
    EXPECT_EQ(WindowRight(), box.frame_right - 1);
    EXPECT_EQ(WindowBottom(), box.y2 - 1);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(TextAttr, 0x1E);

    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        SCOPED_TRACE(Where(column, row));
        const bool in_rows = row >= box.y1 && row <= box.y2;
        const bool in_columns = column >= box.frame_left && column <= box.frame_right;
        const bool edge_row = row == box.y1 || row == box.y2;
        const bool edge_column = column == box.frame_left || column == box.frame_right;
        const bool right_shadow = row > box.y1 && row <= box.y2 &&
                                  column >= box.shadow_right_first &&
                                  column <= box.shadow_right_last;
        const bool bottom_shadow = row == box.shadow_row && column >= box.shadow_row_first &&
                                   column <= box.shadow_row_last;
        // A cell belongs to the box, to the shadow or to neither; the marked values hold unless a
        // branch below replaces them. In the shadow the character stays and only the attribute
        // changes.
        std::uint8_t ch = kMarkChar;
        std::uint8_t attr = kMarkAttr;
        if (in_rows && in_columns) {
          attr = 0x1E;
          ch = ' ';
          if (edge_row && edge_column) {
            const bool left = column == box.frame_left;
            ch = row == box.y1 ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
          } else if (edge_row) {
            ch = 0xCD;
          } else if (edge_column) {
            ch = 0xBA;
          }
        } else if (right_shadow || bottom_shadow) {
          attr = kShadowed;
        }
        ASSERT_EQ(CellChar(column, row), ch);
        ASSERT_EQ(CellAttr(column, row), attr);
      }
    }
  }
}

TEST_F(PrimitivesTest, ShadowIsCutAtTheScreenEdges) {
  FillScreen(VideoMemory);
  // The right shadow takes columns x2 + 1 and x2 + 2, here 80 and 81, and starts one row below the
  // top. Column 81 is cut; written all the same, it would land in column 1 of the next row.
  DrawShadow(60, 22, 79, 25);
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(CellAttr(80, row), kShadowed) << row;
  EXPECT_EQ(CellAttr(80, 22), kMarkAttr);
  // Nothing wraps into the first column of the next row.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(CellAttr(1, row), kMarkAttr) << row;

  FillScreen(VideoMemory);
  // Now the row under the box is on the screen: its shadow starts at x1 + 2 = 62 and is cut at 80.
  DrawShadow(60, 20, 79, 24);
  for (int column = 62; column <= 80; ++column) EXPECT_EQ(CellAttr(column, 25), kShadowed);
  EXPECT_EQ(CellAttr(61, 25), kMarkAttr);
  EXPECT_EQ(CellAttr(79, 24), kMarkAttr);
}

TEST_F(PrimitivesTest, ShadowInMonochromeModeUsesTheMonochromeBuffer) {
  FillScreen(VideoMemory);
  FillScreen(MonoVideoMemory);
  VideoMode = 7;
  DrawShadow(10, 10, 70, 14);
  EXPECT_EQ(AttrIn(MonoVideoMemory, 71, 11), kShadowed);
  EXPECT_EQ(AttrIn(MonoVideoMemory, 12, 15), kShadowed);
  EXPECT_EQ(AttrIn(VideoMemory, 71, 11), kMarkAttr);
  EXPECT_EQ(AttrIn(VideoMemory, 12, 15), kMarkAttr);
}

TEST_F(PrimitivesTest, SweepTableHoldsTheRowOffsets) {
  const SweepTable table = InitSweepTable();
  // Row 1 has offset 0 and row 25 has -24: each row lies one column further back, the slant
  // DiagonalSweep is seen to draw.
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(table[i - 1], -(i - 1)) << i;
}

TEST_F(PrimitivesTest, SplashPanelCells) {
  ShowMainScreen();
  ShowSplash();
  struct Expected {
    int column;
    int row;
    std::string text;
    std::uint8_t attr;
  };
  std::vector<Expected> cells = {
      {25, 7, std::string(30, '\xDC'), 0x1B},
      {55, 7, "\xDC", 0x13},
      {25, 18, "\xDF", 0x13},
      {26, 18, std::string(30, '\xDF'), 0x19},
      {25, 15, "\xB2", 0x3B},
      {25, 16, "\xB1", 0x3B},
      {25, 17, "\xB0", 0x3B},
      {55, 10, "\xB2", 0x39},
      {55, 9, "\xB1", 0x39},
      {55, 8, "\xB0", 0x39},
      {26, 8, std::string(29, ' '), 0x30},
      {26, 9, std::string(8, ' '), 0x30},
      {34, 9, "FBB <> FIDO Gate", 0x3B},
      {31, 10, "\xC4" + std::string(17, '\xCD') + "\xC4", 0x38},
      {31, 13, "\xC4" + std::string(17, '\xCD') + "\xC4", 0x38},
      {26, 17, std::string(29, ' '), 0x30},
  };
  // The left side is solid on rows 8 to 14 and fades below; the right side fades on rows 8 to 10
  // and is solid from 11 to 17.
  for (int row = 8; row <= 14; ++row) cells.push_back({25, row, "\xDB", 0x1B});
  for (int row = 11; row <= 17; ++row) cells.push_back({55, row, "\xDB", 0x19});
  for (const Expected& cell : cells) {
    for (int i = 0; i < static_cast<int>(cell.text.size()); ++i) {
      SCOPED_TRACE(Where(cell.column + i, cell.row));
      EXPECT_EQ(CellChar(cell.column + i, cell.row), static_cast<std::uint8_t>(cell.text[i]));
      // Of a blank only the background shows.
      const std::uint8_t shown = cell.text[i] == ' ' ? 0xF0 : 0xFF;
      EXPECT_EQ(CellAttr(cell.column + i, cell.row) & shown, cell.attr & shown);
    }
  }
  // The main screen around the panel is kept.
  EXPECT_EQ(CellChar(24, 7), ' ');
  EXPECT_EQ(CellAttr(24, 7), 0x1B);
  EXPECT_EQ(CellChar(56, 12), ' ');
  EXPECT_EQ(CellAttr(56, 12), 0x1B);
  EXPECT_EQ(CellChar(1, 25), '1');

  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(WindowRight(), 80);
  EXPECT_EQ(WindowBottom(), 25);
  ASSERT_FALSE(RecordedDelays().empty());
  EXPECT_EQ(RecordedDelays().back(), 1000u);
}

TEST_F(PrimitivesTest, SplashSweepTakesFortyTwoFramesAndLeavesNoTrace) {
  ShowMainScreen();
  ShowSplash();
  std::uint8_t before[sizeof(VideoMemory)];
  std::memcpy(before, VideoMemory, sizeof(VideoMemory));
  const int waits = RetraceWaitCount();
  // The panel is 31 columns wide and 12 rows high; a slanted line needs 31 + 12 - 1 = 42 steps to
  // cross it.
  DiagonalSweep(InitSweepTable(), 25, 7, 55, 18, 15);
  EXPECT_EQ(RetraceWaitCount() - waits, 42);
  EXPECT_EQ(std::memcmp(before, VideoMemory, sizeof(VideoMemory)), 0);
}

// What each step of a sweep lights: the cells whose attribute differs from
// the screen before the sweep, as the step waits for its frame.
struct Lit {
  int column;
  int row;
  std::uint8_t attr;
  bool operator==(const Lit&) const = default;
};
// RecordSweepStep takes no arguments, so it finds the copy and its record here; both must be
// renewed before each recorded sweep.
std::uint8_t sweep_before[sizeof(VideoMemory)];
std::vector<std::vector<Lit>> sweep_steps;

void RecordSweepStep() {
  std::vector<Lit> lit;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (CellAttr(column, row) != AttrIn(sweep_before, column, row)) {
        lit.push_back({column, row, CellAttr(column, row)});
      }
    }
  }
  sweep_steps.push_back(lit);
}

TEST_F(PrimitivesTest, SweepLightsASlantedLineOneColumnPerFrame) {
  struct SweepCase {
    const char* name;
    int x1, y1, x2, y2;
    std::vector<std::vector<std::pair<int, int>>> steps;
  };
  // Each inner list is one step. The 3 by 3 square takes 3 + 3 - 1 = 5 steps, with 1, 2, 3, 2 and
  // 1 cells lit.
  const std::vector<SweepCase> cases = {
      {"one row", 10, 5, 13, 5, {{{10, 5}}, {{11, 5}}, {{12, 5}}, {{13, 5}}}},
      {"one column", 20, 3, 20, 6, {{{20, 3}}, {{20, 4}}, {{20, 5}}, {{20, 6}}}},
      {"square",
       10,
       10,
       12,
       12,
       {{{10, 10}},
        {{11, 10}, {10, 11}},
        {{12, 10}, {11, 11}, {10, 12}},
        {{12, 11}, {11, 12}},
        {{12, 12}}}},
  };
  for (const SweepCase& test : cases) {
    SCOPED_TRACE(test.name);
    ShowMainScreen();
    CellAttr(11, 5) = 0x9C;  // blink and background survive the highlight
    std::memcpy(sweep_before, VideoMemory, sizeof(VideoMemory));
    sweep_steps.clear();
    DiagonalSweep(InitSweepTable(), test.x1, test.y1, test.x2, test.y2, 15, &RecordSweepStep);
    // The loop below indexes sweep_steps by step, so a wrong count has to stop the test here.
    ASSERT_EQ(sweep_steps.size(), test.steps.size());
    for (std::size_t step = 0; step < test.steps.size(); ++step) {
      std::vector<Lit> expected;
      for (const auto& [column, row] : test.steps[step]) {
        // Only the foreground turns to 15: the 9Ch set at column 11, row 5 becomes 9Fh.
        const auto lit = static_cast<std::uint8_t>((AttrIn(sweep_before, column, row) & 0xF0) | 15);
        expected.push_back({column, row, lit});
      }
      // Matches the order of RecordSweepStep, which scans row by row; the table may then list a
      // step's cells in any order.
      std::sort(expected.begin(), expected.end(), [](const Lit& a, const Lit& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
      });
      EXPECT_EQ(sweep_steps[step], expected) << "step " << step;
    }
    EXPECT_EQ(std::memcmp(sweep_before, VideoMemory, sizeof(VideoMemory)), 0);
  }
}

}  // namespace
