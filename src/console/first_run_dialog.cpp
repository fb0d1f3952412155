/*
 * Asks on the console how to go on without a last bulletin number. Only a yes to the first
 * question returns to the caller; the other paths end in Halt, with or without a number saved.
 */
#include "console/first_run_dialog.h"

#include <cstdint>

#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

namespace {

// Any key other than y or Y counts as no, Enter and Esc included.
bool IsYes(std::uint8_t key) {
  return key == 'y' || key == 'Y';
}

// One key press; an extended key's scan code is part of the same key.
std::uint8_t ReadAnswerKey() {
  std::uint8_t key = ReadKey();
  // Left unread, the scan code would answer the next question: 89, for example, is also the
  // character Y.
  if (key == 0) ReadKey();
  return key;
}

}  // namespace

void FirstRunDialog(BidCounter& bids) {
  WriteLn(">>> WARNING: Oh boy, I hope you are running this version for the first time!");
  WriteLn("    Could not find GATE_BID.BIN to determen the last BID (Bulletin-ID)");
  WriteLn("    Are you running this version for the first time?  (y/n)");
  WriteLn();
  if (IsYes(ReadAnswerKey())) {
    bids.StartFirstRun();
    return;
  }
  WriteLn(" You can do 3 things:");
  WriteLn("   1 Start FBB and look for the last BID used by FBB");
  WriteLn("     Look also in TARNBR.LOG for last BID in a previous session.");
  WriteLn("   2 Use K@ FIDO to delete all FIDOmail so you can start from BID 1_<name BBS>");
  WriteLn("   Do you want to type in a BID number now?  (y/n)");
  if (IsYes(ReadAnswerKey())) {
    Write(" Enter a BID-number now (max 99999) : ");
    bids.Set(ParseBidNumber(ReadConsoleLine()));
    WriteLn(kSavingBidText);
    bids.SaveBidCounter();
  }
  WriteLn(" Program halted");
  Halt(0);
}
