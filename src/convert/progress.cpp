/*
 * Draws a fifty-cell progress bar with a percentage at a given screen position. The filled share
 * is computed first, then both parts of the bar are written as repeated characters, with the
 * cursor hidden until the figure stands.
 */
#include "convert/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/primitives.h"
#include "platform/text_screen.h"

int BarX = 0;
int BarY = 0;

namespace {

constexpr int kBarCells = 50;
constexpr std::string_view kFilledCell = "\xDB";
constexpr std::string_view kRestCell = "\xB1";

// Each cell stands for two percent: 1 of 3 gives 16.67, so 17 cells and a shown 34%. An empty
// total gives 0, which also avoids dividing by zero.
int FilledCells(std::int64_t position, std::int64_t total) {
  if (total <= 0) return 0;
  const double cells = static_cast<double>(position) / static_cast<double>(total) * 100.0 / 2.0;
  // std::round takes halves away from zero.
  return std::clamp(static_cast<int>(std::round(cells)), 0, kBarCells);
}

}  // namespace

void DrawProgress(std::int64_t position, std::int64_t total, int column, int row, int fill_colour,
                  int rest_colour) {
  CursorOff();
  const int cells = FilledCells(position, total);
  GotoXY(column, row);
  TextColor(fill_colour);
  WriteRepeated(kFilledCell, cells);
  TextColor(rest_colour);
  WriteRepeated(kRestCell, kBarCells - cells);
  char percentage[8];
  const int length = std::snprintf(percentage, sizeof percentage, "  %d%%", 2 * cells);
  Write(std::string_view(percentage, static_cast<std::size_t>(length)));
  CursorOn();
}

// Drawn once per message, so put together on the stack and written in one
// piece.
void WriteRepeated(std::string_view text, int count) {
  if (count <= 0) return;
  char buffer[256];
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    // Flushing before the next copy would overflow the buffer keeps the output in order, also when
    // an oversized text is then written directly.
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

void ResetProgress() {
  BarX = 0;
  BarY = 0;
}
