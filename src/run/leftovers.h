// What an earlier run stopped in the middle left behind: its unfinished
// packet, the replacement of the bulletin id counter, the copy of MAIL.IN
// on its way into FBB's directory and the lock it held beside it (its lock
// on FBB's export file goes at the start of the export run). Removed at the
// start of a run, under the run lock, when none of it can be another run's
// work in progress; only files with this installation's mark (own_files.h)
// are taken, since FBB's directory may be another gateway's too.
#pragma once

#include "config/config_store.h"

void RemoveLeftovers(const Configuration& config);
