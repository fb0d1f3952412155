// The progress bar of the conversion runs: 50 cells and a percentage.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen/text_screen.h"

class ProgressBar {
 public:
  // At column, row of the current window; leaves the cursor behind the
  // percentage, in the rest colour.
  void Draw(std::int64_t position, std::int64_t total, int column, int row, int fill_colour,
            int rest_colour);

 private:
  // The bar as the last draw left it. A draw that would put the same cells
  // where they stand only needs the cursor and colour it leaves: the bar is
  // drawn once per message, its cells change fifty times per file.
  struct DrawnBar {
    bool valid = false;
    int cells = 0, column = 0, row = 0, fill_colour = 0, rest_colour = 0;
    std::uint8_t background = 0;  // the bits of TextAttr the draw kept
    int window[4] = {};
    int where_x = 0, where_y = 0;
    std::uint8_t screen_row[kRowBytes] = {};
  };

  bool SameCellsAsDrawn(int cells, int column, int row, int fill_colour, int rest_colour) const;
  // Only a bar that stayed on its row: a wrapped or scrolled one is redrawn.
  void Remember(int cells, int column, int row, int fill_colour, int rest_colour);

  DrawnBar last_;
};

void WriteRepeated(std::string_view text, int count);
