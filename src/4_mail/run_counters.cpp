/*
 * Defines the run counters as globals and zeroes them together.
 */
#include "4_mail/run_counters.h"

Table<Integer, 4> FtoPTypeCount;
Integer PtoFPacketCount = 0;
Integer PtoFEchoCount = 0;
Integer PtoFNetmailCount = 0;
Integer PtoFEmailCount = 0;
Integer PtoFServerCount = 0;

void ResetRunCounters() {
  // By reference, so the table's own elements are cleared, not copies.
  for (Integer& count : FtoPTypeCount) count = 0;
  PtoFPacketCount = 0;
  PtoFEchoCount = 0;
  PtoFNetmailCount = 0;
  PtoFEmailCount = 0;
  PtoFServerCount = 0;
}
