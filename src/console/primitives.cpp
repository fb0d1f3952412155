/*
 * Draws frames, shadowed boxes, the splash panel and a moving highlight, partly through the window
 * and cursor calls and partly by changing attribute bytes directly. PutAt counts from the current
 * window's corner while shadow and sweep use absolute screen positions, so OpenBox sets the
 * full-screen window before it combines the two. Window and text colours are shared state: after
 * OpenBox, output lands inside the box until the caller sets another window. DiagonalSweep takes
 * its slant from the table InitSweepTable builds.
 */
#include "console/primitives.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "console/console_colours.h"
#include "platform/clock.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr std::uint8_t kHiddenCursorStart = 0x20;
constexpr std::uint8_t kHiddenCursorEnd = 0x00;
constexpr std::uint8_t kUnderlineStart = 0x06;
constexpr std::uint8_t kUnderlineEnd = 0x07;

constexpr std::string_view kTopLeft = "\xC9";
constexpr char kHorizontal = '\xCD';
constexpr std::string_view kTopRight = "\xBB";
constexpr std::string_view kVertical = "\xBA";
constexpr std::string_view kBottomLeft = "\xC8";
constexpr std::string_view kBottomRight = "\xBC";

// The splash panel.
constexpr int kSplashLeft = 25;
constexpr int kSplashTop = 7;
constexpr int kSplashRight = 55;
constexpr int kSplashBottom = 18;
constexpr unsigned kSplashPause = 1000;

// A cell takes two bytes, the character and then its attribute, and positions count from 1. Column
// 3 of row 1 gives (0 + 3 - 1) * 2 + 1 = 5.
int AttrOffset(int column, int row) {
  return ((row - 1) * kScreenColumns + column - 1) * 2 + 1;
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

// Writes at an absolute screen position in the given foreground, whatever
// the window's origin is.
void PutAbsolute(int column, int row, std::string_view text, int foreground) {
  // PutAt counts from the window's corner, so that is subtracted: with the corner at 26,8, screen
  // position 34,9 becomes 9,2.
  TextColor(foreground);
  PutAt(column - WindowLeft() + 1, row - WindowTop() + 1, text);
}

constexpr std::size_t kSweepRows = std::tuple_size_v<SweepTable>;

// The attribute byte that step k of a sweep over columns x1..x2 from row y1
// lights on `row`; nullptr when the slanted line misses the rectangle there.
std::uint8_t* SweptAttr(const SweepTable& table, int k, int row, int x1, int y1, int x2) {
  // The row's distance from y1 indexes the table, so it must stay below kSweepRows.
  const int column = k + table[row - y1];
  if (column < x1 || column > x2 || !OnScreen(column, row)) return nullptr;
  return &VideoMemory[AttrOffset(column, row)];
}

std::string Repeat(int count, char ch) {
  return std::string(std::max(count, 0), ch);
}

void PutColumn(int column, int first_row, int last_row, std::string_view text, int foreground) {
  for (int row = first_row; row <= last_row; ++row) PutAbsolute(column, row, text, foreground);
}

}  // namespace

void CursorOff() {
  SetCursorShape(kHiddenCursorStart, kHiddenCursorEnd);
}

void CursorOn() {
  SetCursorShape(kUnderlineStart, kUnderlineEnd);
}

// Restores the cursor, so callers keep their own writing position.
void PutAt(int column, int row, std::string_view text) {
  const int x = WhereX();
  const int y = WhereY();
  GotoXY(column, row);
  Write(text);
  GotoXY(x, y);
}

// The border stands one column inside x1 and x2, and those two columns stay untouched. With x1 =
// 10 and x2 = 20 the corners are at 11 and 19 and the edge fills the 7 cells from 12 to 18.
void DrawFrame(int x1, int y1, int x2, int y2, int foreground, int background) {
  TextColor(foreground);
  TextBackground(background);
  const std::string edge = Repeat(x2 - 2 - (x1 + 2) + 1, kHorizontal);
  PutAt(x1 + 1, y1, kTopLeft);
  PutAt(x1 + 2, y1, edge);
  PutAt(x2 - 1, y1, kTopRight);
  for (int row = y1 + 1; row <= y2 - 1; ++row) PutAt(x1 + 1, row, kVertical);
  PutAt(x1 + 1, y2, kBottomLeft);
  for (int row = y1 + 1; row <= y2 - 1; ++row) PutAt(x2 - 1, row, kVertical);
  PutAt(x2 - 1, y2, kBottomRight);
  PutAt(x1 + 2, y2, edge);
}

// Masks attributes only, so the text under the shadow stays readable. A box from 10,5 to 20,8
// darkens columns 21 and 22 on rows 6 to 8, then columns 12 to 22 on row 9.
void DrawShadow(int x1, int y1, int x2, int y2) {
  std::uint8_t* buffer = ActiveVideoBuffer();
  for (int row = y1 + 1; row <= std::min(y2 + 1, kScreenRows); ++row) {
    const int first = row <= y2 ? x2 + 1 : x1 + 2;
    for (int column = first; column <= x2 + 2; ++column) {
      if (!OnScreen(column, row)) continue;
      buffer[AttrOffset(column, row)] &= attr::kShadowMask;
    }
  }
}

void OpenBox(int x1, int y1, int x2, int y2, int foreground, int background) {
  TextColor(foreground);
  TextBackground(background);
  Window(1, 1, kScreenColumns, kScreenRows);
  DrawShadow(x1, y1, x2, y2);
  DrawFrame(x1, y1, x2, y2, foreground, background);
  Window(x1 + 2, y1 + 1, x2 - 2, y2 - 1);
  ClrScr();
}

SweepTable InitSweepTable() {
  SweepTable table{};
  for (int i = 1; i <= static_cast<int>(table.size()); ++i) {
    table[i - 1] = static_cast<std::int8_t>(-(i - 1));
  }
  return table;
}

// The last step is x2 + (y2 - y1) so that the slanted line also leaves the bottom row: for columns
// 1 to 10 and rows 1 to 3, step 12 lights only column 10 of row 3.
void DiagonalSweep(const SweepTable& table, int x1, int y1, int x2, int y2, int colour,
                   SweepFrameWaitFn frame_wait) {
  const int last_row = std::min(y2, y1 + static_cast<int>(kSweepRows) - 1);
  // One byte per row is enough, as a step lights at most one cell in each row.
  std::array<std::uint8_t, kSweepRows> saved{};
  for (int k = x1; k <= x2 + (y2 - y1); ++k) {
    for (int row = y1; row <= last_row; ++row) {
      std::uint8_t* cell = SweptAttr(table, k, row, x1, y1, x2);
      if (cell == nullptr) continue;
      saved[row - y1] = *cell;
      *cell = static_cast<std::uint8_t>((*cell & attr::kKeepBackground) + colour);
    }
    frame_wait();
    // Finds the same cells again from the same k and puts their bytes back before the line moves
    // on.
    for (int row = y1; row <= last_row; ++row) {
      std::uint8_t* cell = SweptAttr(table, k, row, x1, y1, x2);
      if (cell != nullptr) *cell = saved[row - y1];
    }
  }
}

void ShowSplash() {
  TextBackground(colour::kBlue);
  Window(kSplashLeft, kSplashTop, kSplashRight, kSplashBottom);
  ClrScr();
  // One column more, so that the last column and the bottom edge can be
  // written without a line wrap or a scroll.
  Window(kSplashLeft, kSplashTop, kSplashRight + 1, kSplashBottom);
  const std::string_view full_block = "\xDB";
  PutColumn(kSplashLeft, 8, 14, full_block, colour::kLightCyan);
  PutColumn(kSplashRight, 11, 17, full_block, colour::kLightBlue);
  PutAbsolute(kSplashLeft, kSplashTop, Repeat(30, '\xDC'), colour::kLightCyan);
  PutAbsolute(kSplashRight, kSplashTop, "\xDC", colour::kCyan);
  PutAbsolute(kSplashLeft, kSplashBottom, "\xDF", colour::kCyan);
  PutAbsolute(kSplashLeft + 1, kSplashBottom, Repeat(30, '\xDF'), colour::kLightBlue);

  // The shade characters let the background show through, so cyan has to be set before they are
  // drawn. It also becomes the colour of the panel's inside at the next ClrScr.
  TextBackground(colour::kCyan);
  PutAbsolute(kSplashLeft, 15, "\xB2", colour::kLightCyan);
  PutAbsolute(kSplashLeft, 16, "\xB1", colour::kLightCyan);
  PutAbsolute(kSplashLeft, 17, "\xB0", colour::kLightCyan);
  PutAbsolute(kSplashRight, 10, "\xB2", colour::kLightBlue);
  PutAbsolute(kSplashRight, 9, "\xB1", colour::kLightBlue);
  PutAbsolute(kSplashRight, 8, "\xB0", colour::kLightBlue);

  // Leaves the border out of the window, so that clearing the inside does not erase it.
  Window(kSplashLeft + 1, kSplashTop + 1, kSplashRight - 1, kSplashBottom - 1);
  ClrScr();
  PutAbsolute(34, 9, "FBB <> FIDO Gate", colour::kLightCyan);
  const std::string rule = "\xC4" + Repeat(17, '\xCD') + "\xC4";
  PutAbsolute(31, 10, rule, colour::kDarkGrey);
  PutAbsolute(31, 13, rule, colour::kDarkGrey);

  Window(1, 1, kScreenColumns, kScreenRows);
  Delay(kSplashPause);
}
