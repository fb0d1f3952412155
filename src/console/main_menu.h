// The main menu, its information pages and the log view.
#pragma once

#include "config/config_store.h"
#include "console/user_editor.h"
#include "mail/mail_in.h"
#include "platform/types.h"

// What the menu keeps while the sysop is in it; the run cycle starts a
// fresh one at the top of every cycle.
struct MenuState {
  // The key that ended the last editor, or the menu's last; the menu acts on
  // it before it reads another.
  Byte LastKey = 0;
  UserEditor UserList;
};

// The editors work on `config`, the sysop's copy. Returns when the sysop
// chooses GO!; Exit and Esc end the program. The user editor's manual goes
// through `mail_in`.
void MainMenu(MenuState& menu, Configuration& config, MailInWriter& mail_in);
void ShowInfoPages();
void ShowLogView();
// GO! while another process of the gateway converts: a box says so, and the
// sysop is back in the menu after the pause.
void ShowRunInProgress();
