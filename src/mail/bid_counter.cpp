#include "mail/bid_counter.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/run_error.h"

namespace {

constexpr std::string_view kBidFile = "GATE_BID.BIN";
constexpr LongInt kBidWrapAt = 99990;
// 1 up to kBidWrapAt - 1: whatever the counter starts at, a run hands out
// that many numbers before one comes again.
constexpr LongInt kBidsPerRun = kBidWrapAt - 1;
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

// Reads the first word of GATE_BID.BIN without reading more of the file
// than that word.
LongInt ReadStoredBid(Here where = Here::current()) {
  ByteReader file;
  file.Open(kBidFile, where);
  std::string word;
  int byte = file.ReadByte(where);
  while (byte >= 0 && IsSeparator(static_cast<char>(byte))) byte = file.ReadByte(where);
  while (byte >= 0 && !IsSeparator(static_cast<char>(byte)) && byte != kEndOfTextFile &&
         word.size() <= kMaxNumberWord) {
    word.push_back(static_cast<char>(byte));
    byte = file.ReadByte(where);
  }
  file.Close(where);
  return ParseBidNumber(word, where);
}

}  // namespace

LongInt ParseBidNumber(std::string_view text, Here where) {
  std::optional<LongInt> value = ParseWord(FirstWord(text));
  if (!value) RaiseRunError(kInvalidNumericFormat, 0, where);
  return *value;
}

BidFile BidCounter::LoadBidCounter() {
  if (!WritableFileExists(kBidFile)) return BidFile::kMissing;
  stored_bid_ = ReadStoredBid();
  counter_ = AddOne(*stored_bid_);
  wrapped_since_stored_ = false;
  handed_out_this_run_ = 0;
  return BidFile::kLoaded;
}

void BidCounter::SaveBidCounter() {
  counter_ = AddOne(counter_);
  StoreBid(counter_);
}

void BidCounter::StartFirstRun() {
  counter_ = 1;
  StoreBid(counter_);
}

const std::string& BidCounter::NextBid() {
  ++handed_out_this_run_;
  counter_ = AddOne(counter_);
  if (counter_ >= kBidWrapAt) {
    counter_ = 1;
    wrapped_since_stored_ = true;
  }
  CoverHandedOutBid();
  bid_text_ = std::to_string(counter_).substr(0, kBidTextMax);
  return bid_text_;
}

void BidCounter::ReserveBids(LongInt count) {
  if (count <= kBidReserve) return;
  // The last of them, counter_ + count, needs the file to hold one less.
  const LongInt last_cover = counter_ + std::min(count, kLargestBidReserve) - 1;
  if (!StoredCovers(last_cover)) StoreBid(last_cover);
}

LongInt BidCounter::BidsLeftThisRun() const {
  return std::max<LongInt>(kBidsPerRun - handed_out_this_run_, 0);
}

void BidCounter::StoreBid(LongInt value, Here where) {
  ReplaceFileAtomically(kBidFile, std::to_string(value), where);
  stored_bid_ = value;
  wrapped_since_stored_ = false;
}

LongInt BidCounter::BidReserve() const {
  if (handed_out_this_run_ < kLongRun) return kBidReserve;
  return std::min(handed_out_this_run_, kLargestBidReserve);
}

// Whether GATE_BID.BIN holds at least `value` for the numbers handed out.
bool BidCounter::StoredCovers(LongInt value) {
  if (!stored_bid_ && EntryOf(kBidFile) != FileEntry::kMissing) stored_bid_ = ReadStoredBid();
  return stored_bid_ && !wrapped_since_stored_ && value <= *stored_bid_;
}

// A load after a crash hands out the stored number + 2 first, so the file
// must hold at least counter_ - 1 before counter_ is used.
void BidCounter::CoverHandedOutBid() {
  if (!StoredCovers(counter_ - 1)) StoreBid(counter_ - 1 + BidReserve());
}
