// The keyboard of the DOS machine. ReadKey gives a character code, or 0 and
// then the scan code of an extended key. Ins toggles the insert state. Ctrl-C
// is the break key: while CheckBreak is on, reading or writing the console
// with a break pending halts the program with code 255. When there is no
// keyboard left (standard input at its end, or a test script used up) every
// read gives Esc, so an unattended process never waits for nobody.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scan {
constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                       kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr std::uint8_t kPgUp = 0x49, kPgDn = 0x51, kHome = 0x47, kEnd = 0x4F;
constexpr std::uint8_t kIns = 0x52, kDel = 0x53, kShiftTab = 0x0F;
}  // namespace scan

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kCtrlC = 0x03;

// Presents the screen, then waits for a key.
std::uint8_t ReadKey();
// True when no keyboard input is left; reads then give Esc.
bool KeyboardAtEnd();

// Reads a line with echo into the current window, as the console's line
// input: Enter ends it, Backspace removes a character, Esc clears the line;
// at the end of input the line ends with what was typed.
std::string ReadConsoleLine();

// The keyboard's insert state (the BIOS flag byte's bit 7 on DOS).
bool InsertState();
void SetInsertState(bool on);

// The Ctrl-Break check.
extern bool CheckBreak;
// Halts with 255 when CheckBreak is on and a break is pending.
void PollBreak();
// Marks a break as pending (the terminal's Ctrl-C, or SIGINT).
void SignalBreak();

// Test support: the keyboard reads these codes (DOS codes: 0 then a scan
// code for extended keys) and then reports its end.
void ScriptKeys(std::string_view codes);
void ScriptKeys(std::initializer_list<std::uint8_t> codes);
void ResetKeyboard();
