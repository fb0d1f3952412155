// The bulletin-id counter and its file GATE_BID.BIN. The run cycle makes
// one per conversion run, loads it, hands it to every writer of a MAIL.IN
// message and saves it after the import run. It shows and asks nothing: a
// missing file is reported to the caller, whose first-run dialog decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/types.h"

// The line a caller shows before SaveBidCounter.
inline constexpr std::string_view kSavingBidText = " Saving BID to GATE_BID.BIN";

// The first word of `text` as a number, read as GATE_BID.BIN is; error 106
// when it is none. The first-run dialog reads a typed-in number with it.
LongInt ParseBidNumber(std::string_view text, Here where = Here::current());

enum class BidFile { kLoaded, kMissing };

class BidCounter {
 public:
  // Only a missing GATE_BID.BIN is kMissing (a first run); one that is
  // there but refused (a link, no regular file, no write permission) stops
  // the run rather than let the numbers start again at ones FBB has seen.
  // After kMissing the counter is not loaded: the first-run dialog sets it.
  [[nodiscard]] BidFile LoadBidCounter();
  // Raises the counter by one and stores it.
  void SaveBidCounter();
  // A first run's numbers: the counter is 1 and stored at once, so the
  // first number handed out is 2.
  void StartFirstRun();
  // Sets the counter without storing it (a number the sysop typed in).
  void Set(LongInt value) { counter_ = value; }

  // Hands out the next number. Before a number is used, GATE_BID.BIN is
  // made to cover it (kept a little ahead, so this writes only now and
  // then): after a crash the next load never hands out a used number again.
  // A run that ends normally leaves the file as SaveBidCounter wrote it.
  // Returns BidText.
  const std::string& NextBid();
  // Makes GATE_BID.BIN cover the next `count` numbers (at most 10000) now,
  // when more than NextBid keeps ahead. A run on a large input calls it
  // before its output grows, with an estimate of the numbers it needs: a
  // sync while megabytes of output are on their way to the disk waits for
  // all of them, a sync now does not. A crash skips at most that many
  // numbers.
  void ReserveBids(LongInt count);
  // How many more numbers this run may hand out: the numbers wrap, so a
  // run that went on past them would hand out its own first ones again.
  // Whoever writes a message checks this before NextBid.
  LongInt BidsLeftThisRun() const;

  // BidCounter: the number handed out last, or the loaded one before that.
  LongInt Value() const { return counter_; }
  // The number NextBid handed out last, in decimal (at most 8 characters).
  const std::string& BidText() const { return bid_text_; }

 private:
  LongInt BidReserve() const;
  bool StoredCovers(LongInt value);
  void CoverHandedOutBid();
  void StoreBid(LongInt value, Here where = Here::current());

  LongInt counter_ = 0;
  std::string bid_text_;
  LongInt handed_out_this_run_ = 0;
  // What GATE_BID.BIN holds, once read or written.
  std::optional<LongInt> stored_bid_;
  // Set when NextBid wrapped after GATE_BID.BIN was last read or written:
  // the stored number is then larger than the numbers handed out, yet
  // behind them.
  bool wrapped_since_stored_ = false;
};
