// The progress bar of the conversion runs: 50 cells and a percentage.
#pragma once

#include <cstdint>
#include <string_view>

// Fits the conversions' progress hook.
void DrawProgress(std::int64_t position, std::int64_t total, int column, int row, int fill_colour,
                  int rest_colour);
void WriteRepeated(std::string_view text, int count);

void ResetProgress();
