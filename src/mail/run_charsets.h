// The charsets an import run meets: one converter per charset, opened when
// the first message declares it and kept to the run's end (opening is what
// costs; each line is then one call), and the unknown names already named
// on the console. A message without a charset kludge never reaches this.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "mail/chrs_kludge.h"
#include "platform/charset_converter.h"

class RunCharsets {
 public:
  // The converter for a message's declared charset; nullptr when its bytes
  // stay as they are: code page 437, an unknown name, or a charset that
  // glibc's conversion tables lack on this machine (then known by
  // FirstMention like an unknown name).
  Cp437Converter* ConverterFor(const DeclaredCharset& charset);
  // True the first time a name whose bytes stay as they are, though not
  // code page 437, is met in the run: the caller's console line.
  bool FirstMention(const DeclaredCharset& charset);

 private:
  std::map<std::string_view, Cp437Converter> converters_;  // by iconv name
  std::set<std::string, std::less<>> mentioned_;           // in capitals
};
