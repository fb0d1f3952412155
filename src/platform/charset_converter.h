// Text in a charset that glibc's iconv knows, turned into code page 437, the
// charset of every text the gateway keeps. It stands in the platform because
// it holds the C library's conversion handles and locale objects, machine
// services like open files; which FidoNet charset name means which iconv
// charset is the mail layer's (mail/chrs_kludge.h).
//
// The unit is one line without its CR, or one header field: CR ends a line
// and is never handed in, so it stays a line end. A character can become
// several ("€" -> "EUR"), so a caller with a line length converts a whole
// line first and wraps the result. Each character with a code page 437 form
// (platform/cp437.h) keeps it; any other takes glibc's transliteration of
// the C.UTF-8 locale (accents dropped, "č" -> "c", "Ł" -> "L", "€" -> "EUR"),
// else that of the C locale (Cyrillic in Latin letters, "Жук" -> "ZHuk"),
// else "?". Both locales are pinned per call, so the result does not depend
// on the locale the program runs in. An invalid or cut-off sequence becomes
// one "?" (in UTF-8, a lead byte with the continuation bytes still valid
// after it); a control byte (00h-1Fh, 7Fh) in the result becomes a blank.
//
// Opening is the costly part: keep one converter per charset for a run.
// Each line is then one call of iconv (into UTF-32) and one look-up in the
// code page 437 table per character; a character that code page 437 lacks
// is transliterated once per converter and remembered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class Cp437Converter {
 public:
  // `from`: a name that `iconv -l` lists. Opened() tells whether glibc knows it.
  explicit Cp437Converter(std::string_view from);
  ~Cp437Converter();
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;

  bool Opened() const;

  // Appends `text` in code page 437 to `out`; returns the bytes appended.
  std::size_t Append(std::string_view text, std::string& out);
  std::string Convert(std::string_view text);

  // The length of the longest start of `text` that ends between two
  // characters: a caller that must cut a long line converts that much and
  // keeps the rest for the next piece, so no sequence is split.
  std::size_t WholeCharacters(std::string_view text) const;

 private:
  struct Stage;

  void AppendCodePoint(char32_t code_point, std::string& out);
  const std::string& Transliteration(char32_t code_point);
  bool Transliterate(std::unique_ptr<Stage>& stage, const char* locale, char32_t code_point,
                     std::string& out);
  // The bytes at the start of `text` that make no character, for one "?".
  std::size_t InvalidLength(std::string_view text) const;

  const bool utf8_;
  std::unique_ptr<Stage> decoder_;   // "from" into UTF-32
  std::unique_ptr<Stage> accents_;   // UTF-32 into IBM437 by C.UTF-8's table, at first use
  std::unique_ptr<Stage> fallback_;  // the same by C's table, at first use
  std::unordered_map<char32_t, std::string> transliterated_;
  std::string code_points_;  // the line in UTF-32, kept for the next line's room
};
