// The run counters, signed 16-bit: the import run's four message types and
// the export run's five packet-to-FidoNet counts. The log and the INFO
// bulletin read them.
#pragma once

#include "1_platform/types.h"

extern Table<Integer, 4> FtoPTypeCount;
extern Integer PtoFPacketCount;
extern Integer PtoFEchoCount;
extern Integer PtoFNetmailCount;
extern Integer PtoFEmailCount;
extern Integer PtoFServerCount;

void ResetRunCounters();
