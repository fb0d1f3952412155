// Code page 437, the character set of the PC text screen and of every text
// the gateway keeps: one Unicode glyph per byte (00h-1Fh and 7Fh included, as
// the screen shows them), and the way back for typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(std::uint8_t byte);
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);
// Every byte as its glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);
