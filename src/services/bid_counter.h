// The bulletin-id counter and its file GATE_BID.BIN.
#pragma once

#include <string>

#include "platform/types.h"

extern LongInt BidCounter;
extern std::string BidText;

void LoadBidCounter();
void SaveBidCounter();
void NextBid();

void ResetBidCounter();
