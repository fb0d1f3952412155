/*
 * Runs the console's main menu and the boxes it opens. A pass acts on the key in menu.LastKey,
 * redraws the main screen and then reads the next key, so whatever the caller left in LastKey is
 * obeyed before the first read. GO! returns to the caller, while F7 and Esc end the program
 * through Halt. The boxes choose their own colours and put the full-screen window and the
 * console's colours back before they return.
 */
#include "console/main_menu.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "mail/log_file.h"
#include "console/area_editor.h"
#include "console/console_colours.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "console/settings_editor.h"
#include "console/user_editor.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

namespace {

// Two seconds, for the boxes that close by themselves: no log found, and another run in progress.
constexpr unsigned kNotFoundPause = 2000;
constexpr std::string_view kRunInProgressText =
    "     * ANOTHER RUN OF THE GATEWAY IS IN PROGRESS *";
constexpr int kEnterColumn = 57;

constexpr std::string_view kInfoTitle = "         * INFO Tarnbridge 1.0n\xE1";

constexpr std::array<std::string_view, 14> kInfoPage = {
    " This program will enable a gateway between Packet Radio and Fido.",
    " Packet Radio is a way to communicate via Radio like with a normal",
    " (telephone) modem except it's free! (no nasty phone bills) ",
    " FidoNet is a well known computer-net that covers Europe/USA where",
    " users can send messages to each other.                           ",
    " This gateway will enable that Packetusers can send/receive messa-",
    " ges to/from FidoNet without using their PacketCalls. The messages",
    " are automaticly converted to <Packetcall>@<HomeBBS> or         ",
    " <Realname>+<FidoAddress>  Users must first register to get access",
    "",
    " This version includes: ",
    " \xFE Personal mail scan in ALL fido-area's for Reg. Packetusers",
    " \xFE NetMail support.",
    " \xFE InterNet E-Mail (UUCP) Gateway support ",
};

constexpr std::array<std::string_view, 4> kDisclaimerPage = {
    " DISCLAMER:                                                       ",
    " The programmer cannot be blamed for any hardware- or software-   ",
    " malfunctions or problems, that might have occured during or re-",
    " sulted from the use of the program, though they are very unlikely",
};
// Kept out of the array because it is written without a line end, which leaves the cursor behind
// the prompt.
constexpr std::string_view kDisclaimerLastLine =
    " to occur.                                              [ENTER]   ";

// The menu's keys: function keys arrive as 0 and a scan code, and each code
// is compared alone, so the characters ";" to "A" act like F1 to F7.
constexpr std::uint8_t kUserListKey = scan::kF1;
constexpr std::uint8_t kAreaListKey = scan::kF2;
constexpr std::uint8_t kConfigKey = scan::kF3;
constexpr std::uint8_t kInfoKey = scan::kF4;
constexpr std::uint8_t kShowLogKey = scan::kF5;
constexpr std::uint8_t kGoKey = scan::kF6;
constexpr std::uint8_t kExitKey = scan::kF7;

// A key read to go on is one key: an extended key's scan code is taken too,
// so it cannot reach the menu as a command of its own.
void WaitForAnyKey() {
  if (ReadKey() == 0) ReadKey();
}

// Undoes a box. The window has to be the whole screen again, or later coordinates would count from
// the box's corner.
void BackToConsoleColours() {
  Window(1, 1, kScreenColumns, kScreenRows);
  TextColor(colour::kConsoleForeground);
  TextBackground(colour::kConsoleBackground);
}

// True for GO!.
bool ActOn(MenuState& menu, Configuration& config, MailInWriter& mail_in) {
  switch (menu.LastKey) {
    case kUserListKey:
      // The user list editor is part of the menu state and lives on between visits. The area and
      // settings editors are made anew for a visit, so the area list opens at entry 1 again.
      menu.LastKey = menu.UserList.Edit(config, mail_in);
      break;
    case kAreaListKey:
      menu.LastKey = AreaEditor().Edit(config);
      break;
    case kConfigKey:
      menu.LastKey = SettingsEditor().Edit(config);
      break;
    case kInfoKey:
      ShowInfoPages();
      break;
    case kShowLogKey:
      ShowLogView();
      break;
    case kGoKey:
      return true;
    // Takes in the 0 that starts a function key. F2 therefore needs two passes: the 0 only redraws
    // the screen, then the scan code opens the area list.
    default:
      break;
  }
  return false;
}

// Tested on keys read by the menu itself. A key returned by an editor does not end the program,
// because MainMenu replaces it with the next key read.
bool EndsProgram(std::uint8_t key) {
  return key == kExitKey || key == kEsc;
}

}  // namespace

// Reached also from a failed integrity test inside the run window, whose
// window and colours the editors must not draw with.
void MainMenu(MenuState& menu, Configuration& config, MailInWriter& mail_in) {
  BackToConsoleColours();
  ShowMainScreen();
  for (;;) {
    CursorOff();
    // Comes before the read, so a LastKey still holding the GO! code makes MainMenu return without
    // waiting for a key.
    const bool go = ActOn(menu, config, mail_in);
    ShowMainScreen();
    if (go) return;
    menu.LastKey = ReadKey();
    if (EndsProgram(menu.LastKey)) break;
  }
  // ClrScr clears only the current window and uses the current attribute, so both are set before
  // it.
  Window(1, 1, kScreenColumns, kScreenRows);
  TextAttr = StartupTextAttr;
  ClrScr();
  Halt(0);
}

void ShowInfoPages() {
  OpenBox(5, 4, 75, 22, colour::kBoxForeground, colour::kBoxBackground);
  TextColor(colour::kBoxTitle);
  Write(kInfoTitle);
  WriteLn(" *");
  TextColor(colour::kBoxText);
  for (std::string_view line : kInfoPage) WriteLn(line);
  // WhereY keeps the prompt on the row below the last line. It names Enter, but any key goes on.
  GotoXY(kEnterColumn, WhereY());
  Write("[ENTER]");
  WaitForAnyKey();

  ClrScr();
  for (std::string_view line : kDisclaimerPage) WriteLn(line);
  Write(kDisclaimerLastLine);
  WaitForAnyKey();
  BackToConsoleColours();
}

void ShowRunInProgress() {
  OpenBox(10, 10, 70, 14, colour::kBoxForeground, colour::kBoxBackground);
  TextColor(colour::kBoxTitle);
  WriteLn();
  WriteLn(kRunInProgressText);
  Delay(kNotFoundPause);
  BackToConsoleColours();
}

void ShowLogView() {
  const LogView log = LastLogLines();
  if (log.found) {
    // Columns 0 and 81 lie one beyond either edge of an 80-column screen, which leaves columns 1
    // to 80 between them.
    OpenBox(0, 4, 81, 15, colour::kBoxForeground, colour::kBoxBackground);
    TextColor(colour::kBoxTitle);
    WriteLn(kLogViewTitle);
    WriteLn();
    TextColor(colour::kBoxText);
    // Runs from the highest place down, so places[0] is written last, at the bottom. A log found
    // without lines shows the title alone and still waits for a key.
    for (int place = static_cast<int>(log.places.size()); place >= 1; --place) {
      WriteLn(log.places[place - 1]);
    }
    WaitForAnyKey();
  } else {
    OpenBox(10, 10, 70, 14, colour::kBoxForeground, colour::kBoxBackground);
    TextColor(colour::kBoxTitle);
    WriteLn();
    WriteLn(kLogNotFoundText);
    Delay(kNotFoundPause);
  }
  BackToConsoleColours();
}
