/*
 * Draws a progress bar and skips the cell output when the result would look the same as last time.
 * Draw turns the position into a number of filled cells and compares it, together with place,
 * colours, window and the screen row's actual bytes, with what Remember stored after the last full
 * draw. Either way the caller finds the cursor and text colour in the same state.
 */
#include "console/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/primitives.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr int kBarCells = 50;
constexpr std::string_view kFilledCell = "\xDB";
constexpr std::string_view kRestCell = "\xB1";

// A cell stands for 2 percent: 25 of 100 gives 12.5 and rounds to 13. An empty total gives 0, and
// a position past the total is held at 50.
int FilledCells(std::int64_t position, std::int64_t total) {
  if (total <= 0) return 0;
  const double cells = static_cast<double>(position) / static_cast<double>(total) * 100.0 / 2.0;
  // std::round takes halves away from zero.
  return std::clamp(static_cast<int>(std::round(cells)), 0, kBarCells);
}

constexpr std::uint8_t kBackgroundBits = 0x70;

const std::uint8_t* ScreenRowOf(int row) {
  return &CellChar(1, WindowTop() + row - 1);
}

bool WindowIs(const int (&window)[4]) {
  return window[0] == WindowLeft() && window[1] == WindowTop() && window[2] == WindowRight() &&
         window[3] == WindowBottom();
}

}  // namespace

bool ProgressBar::SameCellsAsDrawn(int cells, int column, int row, int fill_colour,
                                   int rest_colour) const {
  // The order matters: the screen row is read only after valid, row and window have matched, which
  // proves that the row is on the screen.
  const DrawnBar& b = last_;
  return b.valid && b.cells == cells && b.column == column && b.row == row &&
         b.fill_colour == fill_colour && b.rest_colour == rest_colour &&
         b.background == (TextAttr & kBackgroundBits) && WindowIs(b.window) &&
         std::memcmp(b.screen_row, ScreenRowOf(row), kRowBytes) == 0;
}

void ProgressBar::Remember(int cells, int column, int row, int fill_colour, int rest_colour) {
  DrawnBar& b = last_;
  // A cursor on another row means the output wrapped or scrolled, so the stored place would be
  // wrong.
  b.valid = WhereY() == row && row >= 1 && WindowTop() + row - 1 <= kScreenRows;
  if (!b.valid) return;
  b.cells = cells;
  b.column = column;
  b.row = row;
  b.fill_colour = fill_colour;
  b.rest_colour = rest_colour;
  b.background = TextAttr & kBackgroundBits;
  const int window[4] = {WindowLeft(), WindowTop(), WindowRight(), WindowBottom()};
  std::copy(window, window + 4, b.window);
  b.where_x = WhereX();
  b.where_y = WhereY();
  std::memcpy(b.screen_row, ScreenRowOf(row), kRowBytes);
}

void ProgressBar::Draw(std::int64_t position, std::int64_t total, int column, int row,
                       int fill_colour, int rest_colour) {
  const int cells = FilledCells(position, total);
  // With a total of 1000, positions 11 to 29 all give one cell, so only the first of them draws.
  if (SameCellsAsDrawn(cells, column, row, fill_colour, rest_colour)) {
    GotoXY(last_.where_x, last_.where_y);
    TextColor(rest_colour);
    CursorOn();
    return;
  }
  CursorOff();
  GotoXY(column, row);
  TextColor(fill_colour);
  WriteRepeated(kFilledCell, cells);
  TextColor(rest_colour);
  WriteRepeated(kRestCell, kBarCells - cells);
  // The longest text, two spaces and 100%, needs 7 bytes with its terminator.
  char percentage[8];
  const int length = std::snprintf(percentage, sizeof percentage, "  %d%%", 2 * cells);
  Write(std::string_view(percentage, static_cast<std::size_t>(length)));
  CursorOn();
  Remember(cells, column, row, fill_colour, rest_colour);
}

// Drawn once per message, so put together on the stack and written in one
// piece.
void WriteRepeated(std::string_view text, int count) {
  if (count <= 0) return;
  char buffer[256];
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    // Flushes before a copy would overflow: with 100 bytes of text, the third copy first sends out
    // the 200 bytes collected.
    if (used + text.size() > sizeof buffer) {
      Write(std::string_view(buffer, used));
      used = 0;
    }
    if (text.size() > sizeof buffer) {
      Write(text);
      continue;
    }
    std::memcpy(buffer + used, text.data(), text.size());
    used += text.size();
  }
  Write(std::string_view(buffer, used));
}
