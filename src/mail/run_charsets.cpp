/*
 * Opens converters on demand and remembers, in capitals, the charset names it had none for.
 */
#include "mail/run_charsets.h"

namespace {

std::string Capitals(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

}  // namespace

Cp437Converter* RunCharsets::ConverterFor(const DeclaredCharset& charset) {
  if (charset.kind != DeclaredCharset::Kind::kConvert) return nullptr;
  // A converter that failed to open stays stored, so it is not retried; the key's characters must
  // outlive the map.
  Cp437Converter& converter =
      converters_.try_emplace(charset.iconv_name, charset.iconv_name).first->second;
  return converter.Opened() ? &converter : nullptr;
}

bool RunCharsets::FirstMention(const DeclaredCharset& charset) {
  if (charset.kind == DeclaredCharset::Kind::kCp437) return false;
  if (ConverterFor(charset) != nullptr) return false;
  // "latin-1" after "LATIN-1" inserts nothing, giving false.
  return mentioned_.insert(Capitals(charset.name)).second;
}
