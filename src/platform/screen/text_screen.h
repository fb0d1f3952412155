// The colour text screen: 25 x 80 cells of character and attribute bytes (the
// buffer at B800h), the BIOS video bytes, the hardware cursor, and console
// services of the classic Crt kind over it: an output window, clear, cursor
// position, colours, and writing with wrap at the window's right edge and
// scrolling inside the window. Rows and columns count from 1.
//
// This layer knows nothing of how the screen is shown: presentation.h does
// that. Every line that a write ends inside a window is also handed to the
// presentation as a transcript line (the row's text, trailing blanks cut).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kRowBytes = kScreenColumns * 2;

// The colour text buffer (B800h): cell (col, row) is at ((row-1)*80+col-1)*2,
// character first, then attribute.
extern std::uint8_t VideoMemory[kScreenRows * kRowBytes];
// The monochrome buffer (B000h), used only in video mode 7.
extern std::uint8_t MonoVideoMemory[kScreenRows * kRowBytes];

// BIOS data: video mode (0040:0049h, 3 = colour 80 columns) and columns per
// row (0040:004Ah).
extern std::uint8_t VideoMode;
extern std::uint16_t ColumnsPerRow;

// The text buffer of the current video mode.
std::uint8_t* ActiveVideoBuffer();

// A cell outside 1..80 x 1..25 is run-time error 201.
std::uint8_t& CellChar(int column, int row);
std::uint8_t& CellAttr(int column, int row);

// The hardware cursor (BIOS services 01h and 02h). Position is zero-based as
// the BIOS takes it; shape start 20h hides it.
void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line);
void SetCursorPosition(int row0, int column0);
bool CursorHidden();
int CursorRow0();
int CursorColumn0();

// Crt services. TextAttr is the attribute of what Write puts on the screen.
extern std::uint8_t TextAttr;
// The attribute in force when the program started (07h).
extern std::uint8_t StartupTextAttr;

void Window(int x1, int y1, int x2, int y2);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();
void ClrScr();
// Cursor position relative to the window, from 1.
void GotoXY(int x, int y);
int WhereX();
int WhereY();
// A colour above 15 sets blink (colour 16..31 is colour-16 with blink).
void TextColor(int colour);
void TextBackground(int colour);

// Writes CP437 text at the cursor in TextAttr. CR returns to the window's
// left edge, LF ends the line (transcript) and moves down, scrolling the
// window; BEL rings the bell; BS moves left; every other byte is a glyph.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
void WriteChar(std::uint8_t ch);
// Writes outside text, such as a file name, with every byte as its glyph:
// no byte acts as a control, so the text cannot break or forge a line.
void WriteGlyphs(std::string_view text);

// From now on the text written (Write and what calls it) is kept as well:
// the last words of a program that halts over whatever screen it showed,
// which the terminal shows alone once it is restored (presentation.h).
void KeepClosingText();
// The CP437 text written since KeepClosingText; nullopt when it was not called.
const std::optional<std::string>& ClosingText();

// Bells rung since start (or the last ResetTextScreen), for tests.
int BellCount();

// Puts the whole screen state back to its start: blank screen, attribute 07h,
// full window, cursor at the top left, underline cursor.
void ResetTextScreen();
