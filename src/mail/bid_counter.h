// The bulletin-id counter and its file GATE_BID.BIN.
#pragma once

#include <string>

#include "platform/types.h"

extern LongInt BidCounter;
extern std::string BidText;

void LoadBidCounter();
void SaveBidCounter();
// Hands out the next number. Before a number is used, GATE_BID.BIN is made
// to cover it (kept a little ahead, so this writes only now and then): after
// a crash the next load never hands out a used number again. A run that ends
// normally leaves the file as SaveBidCounter wrote it.
void NextBid();
// Makes GATE_BID.BIN cover the next `count` numbers (at most 10000) now,
// when more than NextBid keeps ahead. A run on a large input calls it before
// its output grows, with an estimate of the numbers it needs: a sync while
// megabytes of output are on their way to the disk waits for all of them, a
// sync now does not. A crash skips at most that many numbers.
void ReserveBids(LongInt count);

void ResetBidCounter();
