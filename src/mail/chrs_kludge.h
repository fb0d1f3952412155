// The charset a FidoNet message declares for its text, both ways. It is
// part of the packet format, so it stands in the mail layer beside the
// packet; the conversion itself is the platform's (charset_converter.h).
//
// Import: the CHRS kludge ("^ACHRS: LATIN-1 2": a name and a level, which
// the conversion does not need; CHARSET is its older name) or the older
// CODEPAGE one ("^ACODEPAGE: 866") names the charset of the text, subject,
// to and from. A message with neither keeps its bytes, and so does one in
// code page 437 (CP437, IBMPC) or in a charset this table does not know
// (the run says so once per name); any other is converted. Where a message
// has both kludges, CHRS wins.
//
// Export: packet users type code page 437, or UTF-8 on today's Linux
// clients. A message whose subject and text are valid UTF-8 and hold at
// least one multi-byte sequence declares "UTF-8 4", any other "CP437 2"
// (plain ASCII too); the bytes go out unchanged either way. A code page 437
// text that happens to be valid UTF-8 (a box-drawing character before an
// accented letter) is taken for UTF-8: no typed text looks like that.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Import.
struct DeclaredCharset {
  enum class Kind {
    kCp437,    // the bytes stay as they are
    kConvert,  // convert from `iconv_name`
    kUnknown,  // the bytes stay as they are; the run names `name` once
  };
  Kind kind;
  std::string name;             // as the kludge spells it, for the console line
  std::string_view iconv_name;  // kConvert only; a name of this file's static table
  bool from_chrs;               // CHRS (which wins) rather than CODEPAGE
};

// A kludge line's text after its ^A ("CHRS: UTF-8 4", "CODEPAGE: 866"; the
// name in any letter case, the colon may be missing); nothing for any
// other kludge.
std::optional<DeclaredCharset> CharsetOfKludge(std::string_view kludge);
// A CHRS kludge's value: "LATIN-1 2".
DeclaredCharset CharsetOfChrs(std::string_view value);
// A CODEPAGE kludge's value: "866" or a name as in CHRS.
DeclaredCharset CharsetOfCodepage(std::string_view value);

// Export.
constexpr std::string_view kChrsCp437 = "CP437 2";
constexpr std::string_view kChrsUtf8 = "UTF-8 4";

// Reads a message's subject and text a piece at a time, as the export run
// meets them: a sequence may run on from one piece into the next, but not
// from one part (subject, text) into the other.
class Utf8Survey {
 public:
  void Add(std::string_view piece);
  // The end of the subject, of the text or of one of its lines: a sequence
  // still open is cut off. Inline: the export ends every line with it.
  void EndPart() {
    if (!open_.empty()) valid_ = false;
    open_.clear();
  }
  // The value of the message's CHRS kludge; after the last EndPart().
  std::string_view ChrsValue() const;

 private:
  bool valid_ = true;
  bool multibyte_ = false;
  std::string open_;  // the bytes of a sequence that goes on in the next piece
};

// Whether one text, taken whole, is valid UTF-8 with a multi-byte sequence.
bool IsMultibyteUtf8(std::string_view text);
