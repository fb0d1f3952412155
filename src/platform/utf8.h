// UTF-8 read one sequence at a time, as RFC 3629 allows it: no overlong
// form, no surrogate, nothing above U+10FFFF. For the code that must know
// where a character of a UTF-8 text begins and ends: the converter into code
// page 437 and the test of which charset an exported message declares.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

enum class Kind {
  kWhole,     // a valid sequence (one byte for ASCII)
  kInvalid,   // no character: one replacement stands for these bytes
  kCutShort,  // the text ends inside a sequence that is valid so far
};

struct Sequence {
  Kind kind;
  // kWhole: the sequence's bytes. kInvalid: the lead byte and the
  // continuation bytes that were still valid after it (at least 1), so that
  // the next sequence starts at the first byte that broke this one.
  // kCutShort: every byte of the text.
  std::size_t length;
};

// The sequence at the start of `text`, which must not be empty.
Sequence SequenceAt(std::string_view text);

}  // namespace utf8
