/*
 * Follows the packet's layout with a state machine fed in pieces of whatever size the reading
 * yields. Reset comes first, then Saw for the bytes in file order; state and counts stay in the
 * members between calls, so a piece may end inside a field. Damage is final until the next Reset.
 */
#include "mail/packet_shape.h"

#include <algorithm>
#include <cstring>

#include "mail/packet_layout.h"

namespace {

using namespace packet_layout;

// Addressee, sender, subject and text.
constexpr int kZeroEndedFields = 4;

}  // namespace

// Must run before the first Saw: a new object has `left_` at 0, which would take the header's
// first byte for a type word.
void PacketShape::Reset() {
  state_ = State::kHeader;
  left_ = kHeaderSize;
  fields_left_ = 0;
}

// The bytes go a field at a time: a zero-ended text is found with one
// search, however long it is.
void PacketShape::Saw(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && state_ != State::kDamaged) {
    switch (state_) {
      case State::kHeader:
      case State::kFixed: {
        const std::size_t take = std::min(left_, bytes.size());
        left_ -= take;
        bytes = bytes.subspan(take);
        if (left_ > 0) break;
        if (state_ == State::kHeader) {
          state_ = State::kTypeLow;
        } else {
          state_ = State::kFields;
          fields_left_ = kZeroEndedFields;
        }
        break;
      }
      case State::kTypeLow:
        state_ = bytes[0] == kMessageTypeValue ? State::kTypeHigh
                 : bytes[0] == 0               ? State::kEndHigh
                                               : State::kDamaged;
        bytes = bytes.subspan(1);
        break;
      case State::kTypeHigh:
        state_ = bytes[0] == 0 ? State::kFixed : State::kDamaged;
        left_ = kMessageSkipAfterType + kDateFieldSize;
        bytes = bytes.subspan(1);
        break;
      case State::kEndHigh:
        state_ = bytes[0] == 0 ? State::kEnded : State::kDamaged;
        bytes = bytes.subspan(1);
        break;
      case State::kFields: {
        const void* zero = std::memchr(bytes.data(), 0, bytes.size());
        // The text goes on in the next piece, so the state and `fields_left_` stay.
        if (zero == nullptr) return;
        bytes = bytes.subspan(static_cast<const std::uint8_t*>(zero) - bytes.data() + 1);
        if (--fields_left_ == 0) state_ = State::kTypeLow;
        break;
      }
      // The loop runs only with a byte at hand, so even one after the closing word spoils the
      // shape.
      case State::kEnded:
      case State::kDamaged:
        state_ = State::kDamaged;
        return;
    }
  }
}
