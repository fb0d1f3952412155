/*
 * Keeps counts that outlive a run, so without ResetRunCounters a second run would add to the
 * first's totals.
 */
#include "mail/run_counters.h"

Table<LongInt, 4> FtoPTypeCount;
LongInt PtoFPacketCount = 0;
LongInt PtoFEchoCount = 0;
LongInt PtoFNetmailCount = 0;
LongInt PtoFEmailCount = 0;
LongInt PtoFServerCount = 0;

void ResetRunCounters() {
  for (LongInt& count : FtoPTypeCount) count = 0;
  PtoFPacketCount = 0;
  PtoFEchoCount = 0;
  PtoFNetmailCount = 0;
  PtoFEmailCount = 0;
  PtoFServerCount = 0;
}
