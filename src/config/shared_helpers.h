// Small operations that many modules share: the two time stamps, the two
// existence tests and the trimming of trailing junk.
#pragma once

#include <string>
#include <string_view>

// "DD Mon YY  HH:MM:SS", 19 characters.
std::string FidoDateStamp();
// "YYMMDD/HHMMZ", the local clock taken as one hour ahead of UTC.
std::string RouteStamp();
bool FileExists(std::string_view name);
bool DirExists(std::string_view name);
// The text up to its last character in 33..122; empty when there is none.
std::string TrimTail(std::string_view text);
// The same in place, keeping the string's storage.
void TrimTailInPlace(std::string& text);
