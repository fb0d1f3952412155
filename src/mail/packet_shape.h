// Whether an inbound packet's bytes are exactly its header, a series of
// whole packed messages (02h 00h, twelve bytes, the 20-byte date,
// addressee, sender, subject and text each ended by a zero byte) and the
// closing zero word, with nothing after it. The packet reader
// resynchronises past damage; this says whether it had to, so that no
// skipped byte is deleted. It watches the reader's one reading of the file
// (files.h), so the packet is read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/files.h"

class PacketShape final : public ReadWatcher {
 public:
  void Reset();
  void Saw(std::span<const std::uint8_t> bytes) override;
  // Once every byte of the file was seen.
  bool Whole() const { return state_ == State::kEnded; }

 private:
  enum class State {
    kHeader,    // the packet header's bytes, `left_` of them still to come
    kTypeLow,   // the first byte of a message's type word, or of the closing word
    kTypeHigh,  // after a 02h
    kEndHigh,   // after a zero
    kFixed,     // the fixed fields and the date, `left_` to come
    kFields,    // the zero-ended texts, `fields_left_` of them
    kEnded,     // after the closing word: nothing more may follow
    kDamaged,
  };

  State state_ = State::kHeader;
  std::size_t left_ = 0;
  int fields_left_ = 0;
};
