// What an earlier run stopped in the middle left behind: its unfinished
// packet, the replacement of the bulletin id counter, the copy of MAIL.IN
// on its way into FBB's directory and the lock it held beside it (its lock
// on FBB's export file goes at the start of the export run). Removed at the
// start of a run, under the run lock, when none of it can be another run's
// work in progress; only files with this installation's mark (own_files.h)
// are taken, since FBB's directory may be another gateway's too.
//
// Before them, what a stopped run committed is finished (commit_record.h):
// its published packet renamed into the outbound, the files whose messages
// it committed deleted; and MAIL.IN is cut back to its committed length.
#pragma once

#include "config/config_store.h"
#include "mail/mail_in.h"
#include "mail/run_report.h"

void FinishStoppedRun(MailInWriter& mail_in, RunReport& report);
void RemoveLeftovers(const Configuration& config);
