// The user list editor.
#pragma once

#include "mail/mail_in.h"

// F5 sends the manual to the shown user through `mail_in`.
void UserEditor(MailInWriter& mail_in);
void ShowUserRecord();
void SendManual(MailInWriter& mail_in);
