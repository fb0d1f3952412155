#include "platform/charset_converter.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

constexpr char kReplacement = '?';
constexpr const char* kUtf32 = "UTF-32LE";
constexpr std::size_t kCodePointBytes = 4;
constexpr std::size_t kRoom = 32;  // the least room a conversion starts with

bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

char32_t CodePointAt(const std::string& utf32, std::size_t at) {
  char32_t code_point = 0;
  for (std::size_t i = kCodePointBytes; i-- > 0;) {
    code_point = code_point << 8 | static_cast<unsigned char>(utf32[at + i]);
  }
  return code_point;
}

std::string Utf32(char32_t code_point) {
  std::string bytes;
  for (std::size_t i = 0; i < kCodePointBytes; ++i) {
    bytes += static_cast<char>(code_point >> (8 * i) & 0xFF);
  }
  return bytes;
}

}  // namespace

// One iconv handle, and the locale whose transliteration it uses (none
// where it transliterates nothing).
struct Cp437Converter::Stage {
  iconv_t handle = reinterpret_cast<iconv_t>(-1);
  locale_t locale = nullptr;

  Stage(const char* to, const char* from, const char* locale_name) {
    if (locale_name != nullptr) {
      locale = newlocale(LC_CTYPE_MASK, locale_name, nullptr);
      if (locale == nullptr) return;
    }
    handle = iconv_open(to, from);
  }
  ~Stage() {
    if (Opened()) iconv_close(handle);
    if (locale != nullptr) freelocale(locale);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  bool Opened() const { return handle != reinterpret_cast<iconv_t>(-1); }

  // Converts from the start of `in` into `out` from `at` on, as far as it
  // can; leaves `in` at the first byte it could not take and returns the
  // end of what it wrote. `out` grows as needed.
  std::size_t Run(std::string_view& in, std::string& out, std::size_t at) {
    const locale_t previous = locale != nullptr ? uselocale(locale) : nullptr;
    char* from = const_cast<char*>(in.data());
    std::size_t from_left = in.size();
    // Room for every byte as a character; `out` only ever grows.
    const std::size_t room = kCodePointBytes * from_left + kRoom;
    if (out.size() - at < room) out.resize(at + room);
    for (;;) {
      char* to = out.data() + at;
      std::size_t to_left = out.size() - at;
      const std::size_t result = iconv(handle, &from, &from_left, &to, &to_left);
      at = out.size() - to_left;
      if (result != static_cast<std::size_t>(-1) || errno != E2BIG) break;
      out.resize(2 * out.size());
    }
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (previous != nullptr) uselocale(previous);
    in.remove_prefix(in.size() - from_left);
    return at;
  }
};

Cp437Converter::Cp437Converter(std::string_view from)
    : utf8_(SameName(from, "UTF-8")),
      decoder_(std::make_unique<Stage>(kUtf32, std::string(from).c_str(), nullptr)) {}

Cp437Converter::~Cp437Converter() = default;

bool Cp437Converter::Opened() const {
  return decoder_->Opened();
}

// `code_points_` keeps its size from line to line: only its start up to
// what the decoder wrote is read, so it is never cleared or filled.
std::size_t Cp437Converter::Append(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  while (!text.empty()) {
    const std::size_t end = decoder_->Run(text, code_points_, 0);
    for (std::size_t at = 0; at + kCodePointBytes <= end; at += kCodePointBytes) {
      AppendCodePoint(CodePointAt(code_points_, at), out);
    }
    if (text.empty()) break;
    out += kReplacement;
    text.remove_prefix(InvalidLength(text));
  }
  return out.size() - start;
}

std::string Cp437Converter::Convert(std::string_view text) {
  std::string out;
  Append(text, out);
  return out;
}

std::size_t Cp437Converter::WholeCharacters(std::string_view text) const {
  if (!utf8_) return text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const std::size_t at = text.size() - back;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    return utf8::SequenceAt(text.substr(at)).kind == utf8::Kind::kCutShort ? at : text.size();
  }
  return text.size();
}

// A control byte, whether the text held one or code page 437 draws a symbol
// there (U+263A "☺" is 01h), becomes a blank.
void Cp437Converter::AppendCodePoint(char32_t code_point, std::string& out) {
  char byte = kReplacement;
  if (code_point < 0x80) {
    byte = static_cast<char>(code_point);
  } else if (const auto known = UnicodeToCp437(code_point)) {
    byte = static_cast<char>(*known);
  } else {
    for (const char c : Transliteration(code_point)) out += IsControl(c) ? ' ' : c;
    return;
  }
  out += IsControl(byte) ? ' ' : byte;
}

// The first table that knows the character, asked once per character (a
// Cyrillic text has little else).
const std::string& Cp437Converter::Transliteration(char32_t code_point) {
  const auto [known, added] = transliterated_.try_emplace(code_point);
  std::string& spelling = known->second;
  if (added && !Transliterate(accents_, "C.UTF-8", code_point, spelling) &&
      !Transliterate(fallback_, "C", code_point, spelling)) {
    spelling = kReplacement;
  }
  return spelling;
}

// glibc writes "?" for a character its table does not know; that counts as
// not transliterated, so the next table gets its turn.
bool Cp437Converter::Transliterate(std::unique_ptr<Stage>& stage, const char* locale,
                                   char32_t code_point, std::string& out) {
  if (stage == nullptr) stage = std::make_unique<Stage>("IBM437//TRANSLIT", kUtf32, locale);
  if (!stage->Opened()) return false;
  const std::string bytes = Utf32(code_point);
  std::string_view in = bytes;
  out.resize(stage->Run(in, out, 0));
  const bool known = in.empty() && !out.empty() && out != std::string(1, kReplacement);
  if (!known) out.clear();
  return known;
}

std::size_t Cp437Converter::InvalidLength(std::string_view text) const {
  return utf8_ ? utf8::SequenceAt(text).length : 1;
}
