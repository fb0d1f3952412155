/*
 * Tests a progress bar of 50 cells with a percentage behind it, by reading back characters and
 * attributes from the screen. The percentage follows the cells, two percent each. One ProgressBar
 * object drawn twice must repair whatever changed on the screen between the draws, so those tests
 * keep the object, while the others draw with a fresh one.
 */
#include "console/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "console/primitives.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"

namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    UseTestPresentation();
    TextBackground(1);
  }
  void TearDown() override { ResetMachine(); }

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
  // Cells are position * 50 / total, rounded to the nearest: 3 of 200 is 0.75 and gives 1, 9 of
  // 1000 is 0.45 and gives 0. The last case would overflow 32 bits when multiplied by 50.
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
    ProgressBar().Draw(c.position, c.total, 2, 7, 4, 3);
    const std::string expected =
        std::string(c.cells, '\xDB') + std::string(50 - c.cells, '\xB1') + "  " + c.percent + " ";
    // The bar takes columns 2 to 51, then come two blanks, the percentage and one blank; with 0%
    // the text ends at column 56.
    EXPECT_EQ(RowText(7, 2, 51 + 2 + static_cast<int>(c.percent.size()) + 1), expected);
    for (int column = 2; column <= 51; ++column) {
      const int colour = column - 2 < c.cells ? 4 : 3;
      ASSERT_EQ(CellAttr(column, 7), 0x10 | colour) << "column " << column;
    }
    EXPECT_EQ(CellAttr(54, 7), 0x13);
  }
}

TEST_F(ProgressTest, LeavesCursorOnAndRestColour) {
  CursorOff();
  ProgressBar().Draw(10, 20, 2, 3, 14, 3);
  EXPECT_FALSE(CursorHidden());
  EXPECT_EQ(TextAttr, 0x13);
}

// The same bar drawn again must leave the screen, cursor and colour as the
// first draw did, whatever happened in between.
TEST_F(ProgressTest, RedrawRestoresWhatChangedSinceTheLastDraw) {
  const struct {
    const char* what;
    void (*change)();
  } changes[] = {
      {"nothing", [] {}},
      {"screen cleared", [] { ClrScr(); }},
      {"cursor moved", [] { GotoXY(1, 1); }},
      {"colour changed", [] { TextColor(15); }},
      {"bar recoloured",
       [] {
         // Column 20 is in the unfilled part, whose character is B1h already, so only the colour
         // differs.
         GotoXY(20, 7);
         TextColor(4);
         Write("\xB1");
       }},
      {"cursor hidden", [] { CursorOff(); }},
      {"bar overwritten",
       [] {
         GotoXY(10, 7);
         Write("xx");
       }},
      {"bar overwritten, cursor and colour put back",
       [] {
         // With cursor and colour back in place, only the cells themselves show that the bar was
         // touched.
         const int x = WhereX(), y = WhereY();
         const std::uint8_t attr = TextAttr;
         GotoXY(10, 7);
         TextColor(4);
         Write("\xB1x");
         GotoXY(x, y);
         TextAttr = attr;
       }},
      {"percentage overwritten, cursor put back",
       [] {
         const int x = WhereX(), y = WhereY();
         GotoXY(54, 7);
         Write("9");
         GotoXY(x, y);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    ResetMachine();
    UseTestPresentation();
    const auto row_cells = [] {
      std::string cells;
      for (int column = 2; column <= 56; ++column) {  // the bar and "  30%"
        cells.push_back(static_cast<char>(CellChar(column, 7)));
        cells.push_back(static_cast<char>(CellAttr(column, 7)));
      }
      return cells;
    };
    // The same object draws both times: 30 of 100 fills 15 cells, columns 2 to 16.
    ProgressBar bar;
    bar.Draw(30, 100, 2, 7, 4, 3);
    const std::string row = row_cells();
    const int x = WhereX(), y = WhereY();
    const std::uint8_t attr = TextAttr;
    c.change();
    bar.Draw(30, 100, 2, 7, 4, 3);
    EXPECT_EQ(row_cells(), row);
    EXPECT_EQ(WhereX(), x);
    EXPECT_EQ(WhereY(), y);
    EXPECT_EQ(TextAttr, attr);
    EXPECT_FALSE(CursorHidden());
  }
}

TEST_F(ProgressTest, RedrawTakesANewBackground) {
  ProgressBar bar;
  bar.Draw(30, 100, 2, 7, 4, 3);
  // Position and colours are the same as before, so only the changed background calls for new
  // cells: filled 24h, rest 23h.
  TextBackground(2);
  bar.Draw(30, 100, 2, 7, 4, 3);
  EXPECT_EQ(CellAttr(2, 7), 0x24);
  EXPECT_EQ(CellAttr(51, 7), 0x23);
  EXPECT_EQ(TextAttr, 0x23);
}

TEST_F(ProgressTest, DrawsInsideTheWindow) {
  Window(2, 5, 79, 22);
  // Column 2 of the window is screen column 3; 25 filled cells reach column 27 and 28 is the first
  // unfilled one.
  ProgressBar().Draw(1, 2, 2, 1, 14, 3);
  EXPECT_EQ(CellChar(3, 5), 0xDB);
  EXPECT_EQ(CellChar(28, 5), 0xB1);
  EXPECT_EQ(RowText(5, 53, 57), "  50%");
}

TEST_F(ProgressTest, WriteRepeated) {
  GotoXY(1, 1);
  WriteRepeated("ab", 3);
  // A count of zero or less writes nothing, so column 7 stays blank.
  WriteRepeated("x", 0);
  WriteRepeated("y", -2);
  EXPECT_EQ(RowText(1, 1, 7), "ababab ");
}

}  // namespace
