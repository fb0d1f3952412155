/*
 * A requested stop rolls MAIL.IN back before the report ends the run.
 */
#include "conversions/safe_point.h"

void StopIfRequested(RunReport& report, MailInWriter& mail_in) {
  if (!report.StopRequested()) return;
  mail_in.RollBackMailIn();
  report.Stop();
}
