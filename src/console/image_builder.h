// Compile-time building of crunched screen images. A screen is painted on a
// Canvas of 25 x 80 cells in readable steps (texts and runs at columns and
// rows) and Crunch turns it into the run-length bytes that ExpandScreen
// renders: colour codes only where the attribute changes, runs for repeated
// cells, every row ended by code 24. Only the crunched bytes reach the
// program; the canvas exists during compilation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace image {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The codes of the crunched format.
constexpr std::uint8_t kLastForegroundCode = 15;
constexpr std::uint8_t kFirstBackgroundCode = 16;
constexpr std::uint8_t kNewLineCode = 24;
constexpr std::uint8_t kBlankRunCode = 25;
constexpr std::uint8_t kCharRunCode = 26;
constexpr std::uint8_t kBlinkCode = 27;
constexpr std::uint8_t kFirstPlainChar = 32;
constexpr int kLongestRun = 256;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0;
  constexpr bool operator==(const Cell&) const = default;
};

class Canvas {
 public:
  // Columns and rows from 1; text bytes are CP437.
  constexpr void Put(int column, int row, std::string_view text, std::uint8_t attr) {
    for (char ch : text) Set(column++, row, static_cast<std::uint8_t>(ch), attr);
  }
  constexpr void Fill(int column, int row, int count, std::uint8_t ch, std::uint8_t attr) {
    for (int i = 0; i < count; ++i) Set(column + i, row, ch, attr);
  }
  constexpr void Set(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    // Outside the screen is a fault in an image description: not a constant.
    if (column < 1 || column > kColumns || row < 1 || row > kRows) throw "cell outside the screen";
    cells_[(row - 1) * kColumns + column - 1] = Cell{ch, attr};
  }
  constexpr Cell At(int column, int row) const { return cells_[(row - 1) * kColumns + column - 1]; }

 private:
  std::array<Cell, kColumns * kRows> cells_{};
};

// Room for the worst case: each cell a three-byte run with three colour codes.
constexpr std::size_t kCrunchCapacity = kColumns * kRows * 6 + kRows;

struct Crunched {
  std::array<std::uint8_t, kCrunchCapacity> bytes{};
  std::size_t length = 0;
  constexpr void Emit(std::uint8_t byte) { bytes[length++] = byte; }
};

constexpr void EmitAttrChange(Crunched& out, std::uint8_t& current, std::uint8_t wanted) {
  if ((current ^ wanted) & 0x80) out.Emit(kBlinkCode);
  if ((current ^ wanted) & 0x70) out.Emit(kFirstBackgroundCode + ((wanted >> 4) & 0x07));
  if ((current ^ wanted) & 0x0F) out.Emit(wanted & 0x0F);
  current = wanted;
}

constexpr int RunLength(const Canvas& canvas, int column, int row) {
  const Cell first = canvas.At(column, row);
  int count = 1;
  while (column + count <= kColumns && count < kLongestRun &&
         canvas.At(column + count, row) == first) {
    ++count;
  }
  return count;
}

constexpr void EmitCells(Crunched& out, Cell cell, int count) {
  const auto operand = static_cast<std::uint8_t>(count - 1);
  if (cell.ch == ' ' && count >= 3) {
    out.Emit(kBlankRunCode);
    out.Emit(operand);
  } else if (cell.ch < kFirstPlainChar || count >= 4) {
    out.Emit(kCharRunCode);
    out.Emit(operand);
    out.Emit(cell.ch);
  } else {
    for (int i = 0; i < count; ++i) out.Emit(cell.ch);
  }
}

constexpr Crunched Crunch(const Canvas& canvas) {
  Crunched out;
  std::uint8_t current = 0x00;  // rendering starts black on black
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns;) {
      const Cell cell = canvas.At(column, row);
      const int count = RunLength(canvas, column, row);
      EmitAttrChange(out, current, cell.attr);
      EmitCells(out, cell, count);
      column += count;
    }
    out.Emit(kNewLineCode);
  }
  return out;
}

// The crunched bytes of the canvas that Paint draws, in an array of their
// exact size.
template <Canvas (*Paint)()>
consteval auto CrunchedImage() {
  constexpr Crunched crunched = Crunch(Paint());
  std::array<std::uint8_t, crunched.length> bytes{};
  std::copy_n(crunched.bytes.begin(), crunched.length, bytes.begin());
  return bytes;
}

}  // namespace image
