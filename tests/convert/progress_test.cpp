/*
 * Checks the progress bar by drawing it on the test screen and reading characters and colours back
 * cell by cell. The fixture resets the global state around each test and sets background 1, which
 * is why the expected attributes start with 0x10. Position, total, column, row, bar colour and
 * rest colour go into each draw, and the bar is 50 cells wide with the percentage behind it.
 */
#include "convert/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "console/primitives.h"
#include "platform/presentation.h"
#include "platform/text_screen.h"
#include "run/global_state.h"

namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobalState();
    UseTestPresentation();
    TextBackground(1);
  }
  void TearDown() override { ResetGlobalState(); }

  static std::string RowText(int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column)
      text.push_back(static_cast<char>(CellChar(column, row)));
    return text;
  }
};

TEST_F(ProgressTest, BarCellsAndPercentage) {
  struct Case {
    std::int64_t position;
    std::int64_t total;
    int cells;
    std::string percent;
  };
  // Cells are position * 50 / total, rounded to the nearest with halves upwards: 10 of 1000 is 0.5
  // and gives 1, 9 of 1000 is 0.45 and gives 0. The percentage is twice the cells, so it is always
  // even. The last case would overflow 32 bits when multiplied by 50.
  const Case cases[] = {
      {0, 5000, 0, "0%"},
      {5000, 5000, 50, "100%"},
      {1, 100, 1, "2%"},
      {10, 1000, 1, "2%"},
      {9, 1000, 0, "0%"},
      {2500, 5000, 25, "50%"},
      {3, 200, 1, "2%"},    // 0.75 cells
      {3, 100, 2, "4%"},    // 1.5 cells
      {29, 1000, 1, "2%"},  // 1.45 cells
      {2'000'000'000, 2'000'000'000, 50, "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.total));
    ClrScr();
    DrawProgress(c.position, c.total, 2, 7, 4, 3);
    const std::string expected =
        std::string(c.cells, '\xDB') + std::string(50 - c.cells, '\xB1') + "  " + c.percent + " ";
    // The bar fills columns 2 to 51, two blanks follow, and the percentage starts at 54; the range
    // takes in one blank after it.
    EXPECT_EQ(RowText(7, 2, 51 + 2 + static_cast<int>(c.percent.size()) + 1), expected);
    for (int column = 2; column <= 51; ++column) {
      const int colour = column - 2 < c.cells ? 4 : 3;
      ASSERT_EQ(CellAttr(column, 7), 0x10 | colour) << "column " << column;
    }
    EXPECT_EQ(CellAttr(54, 7), 0x13);
  }
}

TEST_F(ProgressTest, LeavesCursorOnAndRestColour) {
  // Hidden beforehand, so that the draw itself must switch the cursor on.
  CursorOff();
  DrawProgress(10, 20, 2, 3, 14, 3);
  EXPECT_FALSE(CursorHidden());
  EXPECT_EQ(TextAttr, 0x13);
}

TEST_F(ProgressTest, DrawsInsideTheWindow) {
  Window(2, 5, 79, 22);
  DrawProgress(1, 2, 2, 1, 14, 3);
  // Column 2, row 1 of the window is column 3, row 5 of the screen. Half of 50 cells fills 3 to
  // 27, so 28 is the first unfilled one.
  EXPECT_EQ(CellChar(3, 5), 0xDB);
  EXPECT_EQ(CellChar(28, 5), 0xB1);
  EXPECT_EQ(RowText(5, 53, 57), "  50%");
}

TEST_F(ProgressTest, WriteRepeated) {
  GotoXY(1, 1);
  WriteRepeated("ab", 3);
  WriteRepeated("x", 0);
  WriteRepeated("y", -2);
  // The blank in column 7 shows that the counts 0 and -2 wrote nothing.
  EXPECT_EQ(RowText(1, 1, 7), "ababab ");
}

}  // namespace
