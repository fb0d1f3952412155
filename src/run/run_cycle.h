// The run cycle: start-up, the cycle of reload, menu and conversion run, and
// the process's end.
#pragma once

#include <string>

#include "config/config_store.h"
#include "console/main_menu.h"
#include "mail/mail_in.h"
#include "mail/run_report.h"

// " * " + version + "  * " + FidoDateStamp.
std::string RunHeader();

// Start-up and the cycle; returns when the program ends normally. Halts end
// it through the exit path. Unattended (started with arguments), the cycle
// skips the menu.
void RunGateway(bool unattended);
// One conversion run (steps 10 to 23) under the run lock (run_lock.h) with
// the cycle's configuration, which it trims first;
// false when the integrity test failed and the sysop has been in the menu
// instead. When another process holds the lock, the run does nothing and
// says so: in a line unattended, in a box in the console. What the run
// shows and asks goes to the console's report, or to `report` when given.
bool ConversionRun(Configuration& config, MenuState& menu, MailInWriter& mail_in,
                   bool unattended = true);
bool ConversionRun(Configuration& config, MenuState& menu, MailInWriter& mail_in, RunReport& report,
                   bool unattended = true);
