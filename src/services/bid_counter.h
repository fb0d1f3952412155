// The bulletin-id counter and its file GATE_BID.BIN.
#pragma once

#include <string>

#include "platform/types.h"

extern LongInt BidCounter;
extern std::string BidText;

void LoadBidCounter();
void SaveBidCounter();
void NextBid();

// Called whenever MAIL.IN is closed with `last_written` the last number that
// went into it: raises GATE_BID.BIN to last_written - 1 when it is behind, so
// that after a crash the next load never hands out a written number again.
// A run that ends normally leaves the file as SaveBidCounter wrote it.
void PersistBidFloor(LongInt last_written);

void ResetBidCounter();
