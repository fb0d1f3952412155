// The gateway's own process, as its lock on FBB's export file names it.
#pragma once

long OwnProcessId();
