#include "platform/screen/text_screen.h"

#include <algorithm>
#include <string>

#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen_hooks.h"
#include "platform/types.h"

std::uint8_t VideoMemory[kScreenRows * kRowBytes];
std::uint8_t MonoVideoMemory[kScreenRows * kRowBytes];
std::uint8_t VideoMode = 3;
std::uint16_t ColumnsPerRow = kScreenColumns;
std::uint8_t TextAttr = 0x07;
std::uint8_t StartupTextAttr = 0x07;

namespace {

constexpr std::uint8_t kMonoMode = 7;
constexpr std::uint8_t kStartAttr = 0x07;
constexpr std::uint8_t kHiddenCursorBit = 0x20;
constexpr std::uint8_t kBlinkBit = 0x80;

// The base platform's hooks into the screen, installed as the program
// starts: every program that writes to the screen links this file, so its
// delays, stop line, error line and exit reach the screen as they did when
// the platform drew on it itself.
[[maybe_unused]] const bool kScreenHooksInstalled = [] {
  InstallScreenHooks({
      .present = [] { CurrentPresentation().Present(); },
      .end_open_line =
          [] {
            if (WhereX() != 1) WriteLn();
          },
      .write_line = [](std::string_view text) { WriteLn(text); },
      .shutdown = ShutdownPresentation,
      .keep_closing_text = KeepClosingText,
  });
  return true;
}();

// A cell outside the screen is a fault, not a write into whatever follows.
int CellOffset(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) {
    RaiseRangeError(std::source_location::current());
  }
  return (row - 1) * kRowBytes + (column - 1) * 2;
}

struct CursorState {
  int row0 = 0;
  int column0 = 0;
  std::uint8_t start_line = 6;
  std::uint8_t end_line = 7;
};

// The output window, in screen coordinates from 1.
struct WindowRect {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
};

CursorState Cursor;
WindowRect Win;
int Bells = 0;

void FillCells(int left, int top, int right, int bottom, std::uint8_t attr) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      CellChar(column, row) = ' ';
      CellAttr(column, row) = attr;
    }
  }
}

void FillBuffer(std::uint8_t* buffer) {
  for (int i = 0; i < kScreenRows * kRowBytes; i += 2) {
    buffer[i] = ' ';
    buffer[i + 1] = kStartAttr;
  }
}

// Screen column and row of the cursor, from 1.
int CursorColumn() {
  return Cursor.column0 + 1;
}
int CursorRow() {
  return Cursor.row0 + 1;
}

void ScrollWindowUp() {
  std::uint8_t* buffer = ActiveVideoBuffer();
  const int width_bytes = (Win.right - Win.left + 1) * 2;
  for (int row = Win.top; row < Win.bottom; ++row) {
    std::copy_n(buffer + row * kRowBytes + (Win.left - 1) * 2, width_bytes,
                buffer + (row - 1) * kRowBytes + (Win.left - 1) * 2);
  }
  FillCells(Win.left, Win.bottom, Win.right, Win.bottom, TextAttr);
}

// The row's text inside the window: what the line finally looks like, even
// when it was redrawn in place (a progress bar).
std::string WindowRowText(int row) {
  std::string text;
  for (int column = Win.left; column <= Win.right; ++column) {
    text += static_cast<char>(CellChar(column, row));
  }
  const auto end = text.find_last_not_of(std::string_view(" \0", 2));
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// A row left by a wrap, waiting for the line end that completes it: a long
// console line reaches the transcript whole, and a glyph put into the last
// column (a frame's edge) reaches it not at all, since the cursor moves away.
std::string WrappedRows;

std::optional<std::string> Closing;

void Transcribe(bool wrapped) {
  if (wrapped) {
    const std::string row = WindowRowText(CursorRow());
    WrappedRows += row;
    WrappedRows.append(static_cast<std::size_t>(Win.right - Win.left + 1) - row.size(), ' ');
    return;
  }
  CurrentPresentation().TranscriptLine(WrappedRows + WindowRowText(CursorRow()));
  WrappedRows.clear();
}

void LineFeed(bool wrapped = false) {
  Transcribe(wrapped);
  PresentIfStale();
  if (CursorRow() < Win.bottom) {
    ++Cursor.row0;
    return;
  }
  ScrollWindowUp();
  Cursor.row0 = Win.bottom - 1;
}

void RingBell() {
  ++Bells;
  CurrentPresentation().Bell();
}

void PutGlyph(std::uint8_t ch) {
  CellChar(CursorColumn(), CursorRow()) = ch;
  CellAttr(CursorColumn(), CursorRow()) = TextAttr;
  if (CursorColumn() < Win.right && CursorColumn() < kScreenColumns) {
    ++Cursor.column0;
    return;
  }
  Cursor.column0 = Win.left - 1;
  LineFeed(/*wrapped=*/true);
}

// Glyphs up to the window's right edge go into the row at once: a progress
// bar costs one pass over its cells, not a call per character. Returns how
// many were put.
std::size_t PutGlyphs(const std::uint8_t* glyphs, std::size_t count) {
  const int room = std::min(Win.right, kScreenColumns) - CursorColumn() + 1;
  if (room <= 1) {
    PutGlyph(glyphs[0]);
    return 1;
  }
  const std::size_t put = std::min(count, static_cast<std::size_t>(room));
  std::uint8_t* cell = &CellChar(CursorColumn(), CursorRow());
  for (std::size_t i = 0; i < put; ++i) {
    cell[2 * i] = glyphs[i];
    cell[2 * i + 1] = TextAttr;
  }
  if (put < static_cast<std::size_t>(room)) {
    Cursor.column0 += static_cast<int>(put);
    return put;
  }
  Cursor.column0 = Win.left - 1;
  LineFeed(/*wrapped=*/true);
  return put;
}

bool IsControl(std::uint8_t ch) {
  return ch == '\r' || ch == '\n' || ch == 0x07 || ch == 0x08;
}

void PutByte(std::uint8_t ch) {
  switch (ch) {
    case '\r':
      Cursor.column0 = Win.left - 1;
      break;
    case '\n':
      LineFeed();
      break;
    case 0x07:
      RingBell();
      break;
    case 0x08:
      if (CursorColumn() > Win.left) --Cursor.column0;
      break;
    default:
      PutGlyph(ch);
      break;
  }
}

[[maybe_unused]] const bool kScreenInitialised = (ResetTextScreen(), true);

}  // namespace

std::uint8_t* ActiveVideoBuffer() {
  return VideoMode == kMonoMode ? MonoVideoMemory : VideoMemory;
}

std::uint8_t& CellChar(int column, int row) {
  return ActiveVideoBuffer()[CellOffset(column, row)];
}

std::uint8_t& CellAttr(int column, int row) {
  return ActiveVideoBuffer()[CellOffset(column, row) + 1];
}

void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  Cursor.start_line = start_line;
  Cursor.end_line = end_line;
  // The progress bar ends with the cursor shown again: the sysop sees it move.
  PresentIfStale();
}

void SetCursorPosition(int row0, int column0) {
  WrappedRows.clear();
  Cursor.row0 = std::clamp(row0, 0, kScreenRows - 1);
  Cursor.column0 = std::clamp(column0, 0, kScreenColumns - 1);
}

bool CursorHidden() {
  return (Cursor.start_line & kHiddenCursorBit) != 0;
}

int CursorRow0() {
  return Cursor.row0;
}

int CursorColumn0() {
  return Cursor.column0;
}

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > kScreenColumns || y2 > kScreenRows) return;
  Win = {x1, y1, x2, y2};
  GotoXY(1, 1);
}

int WindowLeft() {
  return Win.left;
}

int WindowTop() {
  return Win.top;
}

int WindowRight() {
  return Win.right;
}

int WindowBottom() {
  return Win.bottom;
}

void ClrScr() {
  FillCells(Win.left, Win.top, Win.right, Win.bottom, TextAttr);
  GotoXY(1, 1);
}

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > Win.right - Win.left + 1 || y > Win.bottom - Win.top + 1) return;
  WrappedRows.clear();
  Cursor.column0 = Win.left - 1 + x - 1;
  Cursor.row0 = Win.top - 1 + y - 1;
}

int WhereX() {
  return CursorColumn() - Win.left + 1;
}

int WhereY() {
  return CursorRow() - Win.top + 1;
}

void TextColor(int colour) {
  const std::uint8_t blink = colour > 15 ? kBlinkBit : 0;
  TextAttr = static_cast<std::uint8_t>((TextAttr & 0x70) | (colour & 0x0F) | blink);
}

void TextBackground(int colour) {
  TextAttr = static_cast<std::uint8_t>((TextAttr & 0x8F) | ((colour & 0x07) << 4));
}

void Write(std::string_view text) {
  PollBreak();
  if (Closing) Closing->append(text);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (IsControl(bytes[i])) {
      PutByte(bytes[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsControl(bytes[end])) ++end;
    while (i < end) i += PutGlyphs(bytes + i, end - i);
  }
}

void WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void WriteGlyphs(std::string_view text) {
  PollBreak();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) i += PutGlyphs(bytes + i, text.size() - i);
}

void WriteChar(std::uint8_t ch) {
  Write(std::string_view(reinterpret_cast<const char*>(&ch), 1));
}

int BellCount() {
  return Bells;
}

void ResetTextScreen() {
  FillBuffer(VideoMemory);
  FillBuffer(MonoVideoMemory);
  VideoMode = 3;
  ColumnsPerRow = kScreenColumns;
  TextAttr = kStartAttr;
  StartupTextAttr = kStartAttr;
  Win = WindowRect{};
  Cursor = CursorState{};
  Bells = 0;
  WrappedRows.clear();
  Closing.reset();
}

void KeepClosingText() {
  Closing.emplace();
}

const std::optional<std::string>& ClosingText() {
  return Closing;
}
