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

void ResetBidCounter();
