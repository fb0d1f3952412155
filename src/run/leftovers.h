// What an earlier run stopped in the middle left behind: its unfinished
// packet, the replacement of the bulletin id counter and the copy of MAIL.IN
// on its way into FBB's directory (its lock on FBB's export file goes at the
// start of the export run). Removed at the start of a run, under the run
// lock, when none of it can be another run's work in progress.
#pragma once

#include "config/config_store.h"

void RemoveLeftovers(const Configuration& config);
