#include "mail/bid_counter.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/shared_helpers.h"
#include "platform/exit_path.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/run_error.h"
#include "platform/text_screen.h"

LongInt BidCounter = 0;
std::string BidText;

namespace {

constexpr std::string_view kBidFile = "GATE_BID.BIN";
constexpr LongInt kBidWrapAt = 99990;
constexpr std::size_t kBidTextMax = 8;
// Longer than any 32-bit number with its sign: such a word cannot be one.
constexpr std::size_t kMaxNumberWord = 11;
constexpr char kEndOfTextFile = 0x1A;

// How many numbers one write of GATE_BID.BIN covers ahead of use: 100, and
// once a run has handed out a thousand, as many as it has handed out (at
// most 10000). A long run then waits for the disk a few times instead of
// once per hundred messages, and a crash skips at most about as many
// numbers as the run had used, never more than a tenth of the numbers
// before the wrap.
constexpr LongInt kBidReserve = 100;
constexpr LongInt kLongRun = 1000;
constexpr LongInt kLargestBidReserve = 10000;
LongInt HandedOutThisRun = 0;

// What GATE_BID.BIN holds, once read or written.
std::optional<LongInt> StoredBid;
// Set when NextBid wrapped after GATE_BID.BIN was last read or written: the
// stored number is then larger than the numbers handed out, yet behind them.
bool WrappedSinceStored = false;

LongInt AddOne(LongInt value) {
  return static_cast<LongInt>(static_cast<std::uint32_t>(value) + 1u);
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An optional sign and decimal digits; empty when the word is empty.
std::optional<LongInt> ParseWord(std::string_view word) {
  if (word.empty()) return 0;
  bool negative = false;
  if (word.front() == '+' || word.front() == '-') {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX + std::int64_t{1}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<LongInt>(value);
}

// The first word of a text, after leading blanks, TABs and line ends.
std::string_view FirstWord(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsSeparator(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !IsSeparator(text[end]) && text[end] != kEndOfTextFile) ++end;
  return text.substr(start, end - start);
}

LongInt ParseNumberOrStop(std::string_view text, Here where) {
  std::optional<LongInt> value = ParseWord(FirstWord(text));
  if (!value) RaiseRunError(kInvalidNumericFormat, 0, where);
  return *value;
}

// Reads the first word of GATE_BID.BIN without reading more of the file
// than that word.
LongInt ReadStoredBid(Here where = Here::current()) {
  ByteReader file;
  file.Open(kBidFile, kRegularOnly, where);
  std::string word;
  int byte = file.ReadByte(where);
  while (byte >= 0 && IsSeparator(static_cast<char>(byte))) byte = file.ReadByte(where);
  while (byte >= 0 && !IsSeparator(static_cast<char>(byte)) && byte != kEndOfTextFile &&
         word.size() <= kMaxNumberWord) {
    word.push_back(static_cast<char>(byte));
    byte = file.ReadByte(where);
  }
  file.Close(where);
  return ParseNumberOrStop(word, where);
}

void StoreBid(LongInt value, Here where = Here::current()) {
  ReplaceFileAtomically(kBidFile, std::to_string(value), where);
  StoredBid = value;
  WrappedSinceStored = false;
}

LongInt BidReserve() {
  if (HandedOutThisRun < kLongRun) return kBidReserve;
  return std::min(HandedOutThisRun, kLargestBidReserve);
}

// Whether GATE_BID.BIN holds at least `value` for the numbers handed out.
bool StoredCovers(LongInt value) {
  if (!StoredBid && EntryOf(kBidFile) != FileEntry::kMissing) StoredBid = ReadStoredBid();
  return StoredBid && !WrappedSinceStored && value <= *StoredBid;
}

// A load after a crash hands out the stored number + 2 first, so the file
// must hold at least BidCounter - 1 before BidCounter is used.
void CoverHandedOutBid() {
  if (!StoredCovers(BidCounter - 1)) StoreBid(BidCounter - 1 + BidReserve());
}

bool IsYes(std::uint8_t key) {
  return key == 'y' || key == 'Y';
}

// One key press; an extended key's scan code is part of the same key.
std::uint8_t ReadAnswerKey() {
  std::uint8_t key = ReadKey();
  if (key == 0) ReadKey();
  return key;
}

void FirstRunDialog() {
  WriteLn(">>> WARNING: Oh boy, I hope you are running this version for the first time!");
  WriteLn("    Could not find GATE_BID.BIN to determen the last BID (Bulletin-ID)");
  WriteLn("    Are you running this version for the first time?  (y/n)");
  WriteLn();
  if (IsYes(ReadAnswerKey())) {
    BidCounter = 1;
    StoreBid(BidCounter);
    return;
  }
  WriteLn(" You can do 3 things:");
  WriteLn("   1 Start FBB and look for the last BID used by FBB");
  WriteLn("     Look also in TARNBR.LOG for last BID in a previous session.");
  WriteLn("   2 Use K@ FIDO to delete all FIDOmail so you can start from BID 1_<name BBS>");
  WriteLn("   Do you want to type in a BID number now?  (y/n)");
  if (IsYes(ReadAnswerKey())) {
    Write(" Enter a BID-number now (max 99999) : ");
    BidCounter = ParseNumberOrStop(ReadConsoleLine(), Here::current());
    SaveBidCounter();
  }
  WriteLn(" Program halted");
  Halt(0);
}

}  // namespace

// Only a missing GATE_BID.BIN means a first run: one that is there but
// refused (a link, no regular file, no write permission) stops the run
// rather than let the numbers start again at ones FBB has seen.
void LoadBidCounter() {
  if (!WritableFileExists(kBidFile)) {
    FirstRunDialog();
    return;
  }
  StoredBid = ReadStoredBid();
  BidCounter = AddOne(*StoredBid);
  WrappedSinceStored = false;
  HandedOutThisRun = 0;
}

void SaveBidCounter() {
  WriteLn(" Saving BID to GATE_BID.BIN");
  BidCounter = AddOne(BidCounter);
  StoreBid(BidCounter);
}

void NextBid() {
  ++HandedOutThisRun;
  BidCounter = AddOne(BidCounter);
  if (BidCounter >= kBidWrapAt) {
    BidCounter = 1;
    WrappedSinceStored = true;
  }
  CoverHandedOutBid();
  BidText = std::to_string(BidCounter).substr(0, kBidTextMax);
}

void ReserveBids(LongInt count) {
  if (count <= kBidReserve) return;
  // The last of them, BidCounter + count, needs the file to hold one less.
  const LongInt last_cover = BidCounter + std::min(count, kLargestBidReserve) - 1;
  if (!StoredCovers(last_cover)) StoreBid(last_cover);
}

void ResetBidCounter() {
  BidCounter = 0;
  BidText.clear();
  StoredBid.reset();
  WrappedSinceStored = false;
  HandedOutThisRun = 0;
}
