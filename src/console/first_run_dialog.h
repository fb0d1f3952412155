// The first-run dialog: GATE_BID.BIN is missing, and the sysop says whether
// the bulletin numbers may start at 1. It waits for the keyboard also in an
// unattended run.
#pragma once

#include "mail/bid_counter.h"

// Returns with `bids` started at 1 when the answer is yes; otherwise
// stores a typed-in number, if the sysop gives one, and halts.
void FirstRunDialog(BidCounter& bids);
