// The runs' safe points: between messages and packets, a stop asked for
// ends the run. Whatever MAIL.IN holds past its last commit goes, since the
// files it came from stay for the next run.
#pragma once

#include "mail/mail_in.h"
#include "mail/run_report.h"

void StopIfRequested(RunReport& report, MailInWriter& mail_in);
