// The main menu, its information pages and the log view.
#pragma once

#include "mail/mail_in.h"

// Returns when the sysop chooses GO!; Exit and Esc end the program. The
// user editor's manual goes through `mail_in`.
void MainMenu(MailInWriter& mail_in);
void ShowInfoPages();
void ShowLogView();
// GO! while another process of the gateway converts: a box says so, and the
// sysop is back in the menu after the pause.
void ShowRunInProgress();
