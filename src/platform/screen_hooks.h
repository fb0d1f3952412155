// Where the base platform meets the screen, which stands above it in
// platform/screen: the screen shown while the program waits, a line of the
// platform's own on the console (the stop line, an unhandled run-time
// error), and the last screen at exit. The screen installs the hooks when
// it is linked in; a program of files and processes alone has none, so it
// draws nothing and needs no terminal library.
#pragma once

#include <string_view>

struct ScreenHooks {
  // Shows the screen as it is now.
  void (*present)() = nullptr;
  // Ends the line the cursor stands in, unless it stands at a line's start.
  void (*end_open_line)() = nullptr;
  // Writes CP437 text and ends the line.
  void (*write_line)(std::string_view text) = nullptr;
  // Restores the terminal and leaves the last screen visible.
  void (*shutdown)() = nullptr;
  // From now on keeps the text written: the restored terminal then shows it
  // alone instead of the last screen (a halt's report).
  void (*keep_closing_text)() = nullptr;
};

void InstallScreenHooks(const ScreenHooks& hooks);

// The hooks installed; each does nothing while none is.
void PresentScreen();
void EndOpenScreenLine();
void WriteScreenLine(std::string_view text);
void ShutdownScreen();
void KeepClosingScreenText();
