// The run counters, 32-bit so that a long run never wraps: the import run's
// four message types and the export run's five packet-to-FidoNet counts. The
// log and the INFO bulletin read them.
#pragma once

#include "platform/types.h"

extern Table<LongInt, 4> FtoPTypeCount;
extern LongInt PtoFPacketCount;
extern LongInt PtoFEchoCount;
extern LongInt PtoFNetmailCount;
extern LongInt PtoFEmailCount;
extern LongInt PtoFServerCount;

void ResetRunCounters();
