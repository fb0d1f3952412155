// A tiny console program for the terminal tests: known cells on the screen,
// then every key it reads is listed as its DOS codes until "q" is typed;
// "h" hides the cursor and "s" shows it.
#include <cstdio>

#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"

namespace {

void PutCells(int column, int row, std::string_view bytes, std::uint8_t attr) {
  for (const char ch : bytes) {
    CellChar(column, row) = static_cast<std::uint8_t>(ch);
    CellAttr(column, row) = attr;
    ++column;
  }
}

void DrawProbeScreen() {
  PutCells(3, 2, "\xC9\xCD\xCD\xCD\xBB", 0x1E);
  PutCells(3, 3, "\xBA\x1D \x20\xBA", 0x1E);
  PutCells(6, 3, "B", 0x9E);
  PutCells(3, 4, "\xC8\xCD\xCD\xCD\xBC", 0x1E);
  // An escape sequence in data must show as glyphs, never reach the terminal.
  GotoXY(3, 6);
  WriteLn("X\x1B[31mY");
  Window(1, 10, 80, 24);
  WriteLn("PROBE READY");
}

void ListKeys() {
  for (;;) {
    const std::uint8_t key = ReadKey();
    char line[32];
    if (key == 0) {
      std::snprintf(line, sizeof line, "KEY 00 %02X", ReadKey());
    } else {
      std::snprintf(line, sizeof line, "KEY %02X", key);
    }
    WriteLn(line);
    if (key == 'h') SetCursorShape(0x20, 0x00);
    if (key == 's') SetCursorShape(0x06, 0x07);
    if (key == 'q' || KeyboardAtEnd()) return;
  }
}

}  // namespace

int main() {
  StartPresentation();
  return RunProgram([] {
    DrawProbeScreen();
    ListKeys();
  });
}
