// Letter case as the DOS machine's UpCase knew it: only a..z and A..Z
// change; every other byte, CP437's accented letters among them, stays.
#pragma once

#include <string>

constexpr char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void UpCaseInPlace(std::string& text) {
  for (char& c : text) c = UpCase(c);
}

inline void LowCaseInPlace(std::string& text) {
  for (char& c : text) c = LowCase(c);
}
