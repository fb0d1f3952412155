// Address classification of a message exported by FBB: echomail area,
// netmail, Internet mail, or the markers PR_BAD and PR_UNKNOWN.
#pragma once

#include "config/config_store.h"
#include "mail/run_counters.h"

// Called with the export file after the subject line. It stands after the
// control lines on return when they address the message, and after the
// subject line again otherwise (PR_BAD included). Raises the export run's
// packet, echomail, netmail and e-mail counts.
void ClassifyMessage(const Configuration& config, ExportCounters& counters);
void MapCallsToNames(const Configuration& config);
void UpperCaseLine();
// The FidoNet address parse of MsgTo into DestAddr (netmail, counted).
void ParseFidoAddress(ExportCounters& counters);
// UserFound and FoundUser for MsgFrom: the first user whose UserCall it is.
// An unused entry (empty UserCall) is nobody's. The server looks up its
// requesters the same way.
void FindRegisteredSender(const Configuration& config);
