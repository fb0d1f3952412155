// The runs' safe points: between messages and packets, where what was
// written is whole, a stop asked for ends the run.
#pragma once

#include "mail/mail_in.h"
#include "mail/run_report.h"

// What MAIL.IN holds so far is whole, so it is synced before the run ends
// and kept whole on disk.
void StopIfRequested(RunReport& report, MailInWriter& mail_in);
