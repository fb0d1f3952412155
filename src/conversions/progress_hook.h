// How a conversion run shows its progress without knowing the console: the
// run cycle installs the console's bar, and without one a run shows none.
#pragma once

#include <cstdint>

#include "mail/mail_in.h"

using ProgressDrawer = void (*)(std::int64_t position, std::int64_t total, int column, int row,
                                int fill_colour, int rest_colour);

// Where the running conversion's bar stands on the screen.
extern int BarX;
extern int BarY;

void InstallProgressDrawer(ProgressDrawer drawer);
// Also where a stop signal ends the run: `mail_in`'s whole messages are
// made durable first.
void ShowProgress(MailInWriter& mail_in, std::int64_t position, std::int64_t total, int fill_colour,
                  int rest_colour);

// No drawer, the bar at 0, 0.
void ResetProgressHook();
