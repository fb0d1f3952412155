#include "mail/chrs_kludge.h"

#include <cstdint>

#include "platform/byte_search.h"
#include "platform/utf8.h"

namespace {

struct KnownCharset {
  std::string_view name;        // as FidoNet software writes it
  std::string_view iconv_name;  // empty: code page 437, kept as it is
};

// The names of the CHRS kludge and those that software writes in its place
// (ISO names, "+7_FIDO" for the Russian networks' CP866), each with the name
// `iconv -l` lists for it.
constexpr KnownCharset kKnownCharsets[] = {
    {"CP437", ""},
    {"IBMPC", ""},
    {"ASCII", "ASCII"},
    {"US-ASCII", "ASCII"},
    {"CP850", "IBM850"},
    {"CP852", "IBM852"},
    {"CP865", "IBM865"},
    {"CP866", "IBM866"},
    {"+7_FIDO", "IBM866"},
    {"CP1250", "CP1250"},
    {"CP1251", "CP1251"},
    {"CP1252", "CP1252"},
    {"LATIN-1", "ISO-8859-1"},
    {"LATIN1", "ISO-8859-1"},
    {"ISO-8859-1", "ISO-8859-1"},
    {"LATIN-2", "ISO-8859-2"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"LATIN-5", "ISO-8859-9"},
    {"ISO-8859-9", "ISO-8859-9"},
    {"LATIN-9", "ISO-8859-15"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},
    {"UTF-8", "UTF-8"},
    {"UTF8", "UTF-8"},
    {"MAC", "MACINTOSH"},
    {"MACINTOSH", "MACINTOSH"},
};

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(start, end + 1 - start);
}

// The first word of a kludge's value.
std::string_view FirstWord(std::string_view value) {
  value = TrimBlanks(value);
  return value.substr(0, value.find(' '));
}

DeclaredCharset CharsetNamed(std::string_view name, bool from_chrs) {
  for (const KnownCharset& known : kKnownCharsets) {
    if (!SameName(name, known.name)) continue;
    const auto kind =
        known.iconv_name.empty() ? DeclaredCharset::Kind::kCp437 : DeclaredCharset::Kind::kConvert;
    return {kind, std::string(name), known.iconv_name, from_chrs};
  }
  return {DeclaredCharset::Kind::kUnknown, std::string(name), {}, from_chrs};
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value behind a kludge's name, the colon and the blanks after it; none
// when the kludge has another name.
std::optional<std::string_view> ValueOf(std::string_view kludge, std::string_view name) {
  if (kludge.size() < name.size() || !SameName(kludge.substr(0, name.size()), name)) {
    return std::nullopt;
  }
  std::string_view rest = kludge.substr(name.size());
  if (rest.starts_with(':')) {
    rest.remove_prefix(1);
  } else if (!rest.starts_with(' ')) {
    return std::nullopt;
  }
  return rest;
}

}  // namespace

DeclaredCharset CharsetOfChrs(std::string_view value) {
  return CharsetNamed(FirstWord(value), true);
}

DeclaredCharset CharsetOfCodepage(std::string_view value) {
  const std::string_view word = FirstWord(value);
  if (!AllDigits(word)) return CharsetNamed(word, false);
  DeclaredCharset charset = CharsetNamed("CP" + std::string(word), false);
  charset.name = word;
  return charset;
}

std::optional<DeclaredCharset> CharsetOfKludge(std::string_view kludge) {
  if (const auto value = ValueOf(kludge, "CHRS")) return CharsetOfChrs(*value);
  if (const auto value = ValueOf(kludge, "CHARSET")) return CharsetOfChrs(*value);
  if (const auto value = ValueOf(kludge, "CODEPAGE")) return CharsetOfCodepage(*value);
  return std::nullopt;
}

namespace {

// How many bytes at the start of `text` are ASCII: nearly all of a
// message's text is, and the survey runs over every exported byte.
std::size_t AsciiPrefixLength(std::string_view text) {
  return byte_search::FindFirstHigh(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size());
}

}  // namespace

void Utf8Survey::Add(std::string_view piece) {
  while (valid_ && !piece.empty()) {
    if (!open_.empty()) {
      open_ += piece.front();
      piece.remove_prefix(1);
      const utf8::Sequence sequence = utf8::SequenceAt(open_);
      if (sequence.kind == utf8::Kind::kCutShort) continue;
      valid_ = sequence.kind == utf8::Kind::kWhole;
      multibyte_ = true;
      open_.clear();
      continue;
    }
    piece.remove_prefix(AsciiPrefixLength(piece));
    if (piece.empty()) return;
    const utf8::Sequence sequence = utf8::SequenceAt(piece);
    if (sequence.kind == utf8::Kind::kCutShort) {
      open_ = piece;
      return;
    }
    valid_ = sequence.kind == utf8::Kind::kWhole;
    multibyte_ = true;
    piece.remove_prefix(sequence.length);
  }
}

std::string_view Utf8Survey::ChrsValue() const {
  return valid_ && multibyte_ && open_.empty() ? kChrsUtf8 : kChrsCp437;
}

bool IsMultibyteUtf8(std::string_view text) {
  Utf8Survey survey;
  survey.Add(text);
  survey.EndPart();
  return survey.ChrsValue() == kChrsUtf8;
}
