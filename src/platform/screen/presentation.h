// How the text screen reaches the person in front of it. Two back ends:
// - terminal (standard input and output are terminals): ncursesw shows the
//   video memory through the CP437 glyph table with 16 colours, blink and
//   the cursor, and decodes keys into DOS codes;
// - headless (otherwise, and in tests): the video memory is kept but not
//   drawn; every line the program ends in a window goes to standard output
//   as UTF-8 (a transcript); keys come from standard input or a test script.
// The screen is presented only when the program waits (key, delay, retrace)
// and at exit, never per character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Presentation {
 public:
  virtual ~Presentation() = default;
  // Shows the video memory and cursor as they are now.
  virtual void Present() = 0;
  // A line the program ended in a console window (CP437 text).
  virtual void TranscriptLine(std::string_view cp437_text) = 0;
  virtual void Bell() = 0;
  // The next key code (0 then the scan code for extended keys), waiting for
  // it; nullopt when there is no keyboard input left.
  virtual std::optional<std::uint8_t> NextKey() = 0;
  // Whether NextKey would answer at once (a key, or the end of input),
  // without waiting.
  virtual bool KeyWaiting() = 0;
  // Restores the terminal at exit and leaves the last screen visible.
  virtual void Shutdown() = 0;
};

// Presents the screen when it was last shown a while ago: a long conversion
// never waits, yet the sysop should see its progress. Called at line ends
// and cursor changes, so never per character.
void PresentIfStale();

// True unless standard input and output are a terminal that can show the
// console: elsewhere (TERM unset, "dumb" or unknown, a pipe, a file) it
// would draw nothing and its keys would wait for Enter or never come.
bool TerminalCannotShowConsole();
// Chooses the back end from standard input and output and starts it; a
// terminal that cannot show the console gets the headless one. SIGINT is
// the break key, or for an `unattended` run a stop signal from here on: one
// that came before the run began would otherwise halt it as a break.
void StartPresentation(bool unattended = false);
// The back end in use (a headless one when none was started).
Presentation& CurrentPresentation();
// Test support: a headless back end whose keys come only from ScriptKeys and
// whose transcript is kept in memory (and not printed), starting empty.
void UseTestPresentation();
// The transcript lines kept by the test presentation, as UTF-8.
const std::vector<std::string>& TestTranscript();
void ClearTestTranscript();
void ShutdownPresentation();
