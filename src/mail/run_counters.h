// The run counters, 32-bit so that a long run never wraps: the export run's
// five packet-to-FidoNet counts and the import run's four message types.
// Each run sets its own to 0 when it starts and raises them; the log and the
// INFO bulletin read them.
#pragma once

#include "platform/types.h"

struct ExportCounters {
  LongInt PtoFPacketCount = 0;
  LongInt PtoFEchoCount = 0;
  LongInt PtoFNetmailCount = 0;
  LongInt PtoFEmailCount = 0;
  LongInt PtoFServerCount = 0;
  // Messages this gateway imported itself, come back by a forward rule.
  LongInt PtoFLoopCount = 0;
};

struct ImportCounters {
  // By MAIL.IN type, 1 to 4.
  Table<LongInt, 4> FtoPTypeCount{};
  // This gateway's own echomail, come back from FidoNet.
  LongInt FtoPLoopCount = 0;
};

// One run's counters: each run is handed its part of them.
struct RunCounters : ExportCounters, ImportCounters {};
