// Other processes of the gateway, as far as a lock left behind needs them.
#pragma once

long OwnProcessId();
// True only when no process of that number runs any more.
bool ProcessHasEnded(long pid);
