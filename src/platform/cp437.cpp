/*
 * Converts between code page 437 bytes and Unicode with one table of 256 glyphs. Going out, the
 * byte indexes the table directly, and whole strings are then encoded as UTF-8. Coming back, a
 * binary search runs over a second table, sorted by code point and derived from the first on first
 * use. The two directions are not exact inverses: byte 00h shows as a blank, but a blank comes
 * back as 20h.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The glyph the PC screen shows for each byte. 00h has no glyph of its own
// and shows as a blank.
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',      U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',      U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',      U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',      U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',      U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',      U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',      U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',      U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',      U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',      U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',      U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',      U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',      U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',      U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',      U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',      U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',
};

using ReverseEntry = std::pair<char32_t, std::uint8_t>;

// Glyphs 01h..FFh sorted by code point, for the way back. 00h is left out:
// a typed blank is 20h.
const std::array<ReverseEntry, 255>& ReverseTable() {
  // A static local is initialised once, by the first call, even if several threads arrive
  // together; later calls share the same array.
  static const std::array<ReverseEntry, 255> table = [] {
    std::array<ReverseEntry, 255> entries{};
    for (int byte = 1; byte < 256; ++byte) {
      // Byte b starts in slot b - 1, so 01h..FFh fill slots 0..254 exactly.
      entries[byte - 1] = {kGlyphs[byte], static_cast<std::uint8_t>(byte)};
    }
    // Pairs compare by code point first, the order that the binary search in UnicodeToCp437
    // depends on.
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

// Three bytes are enough because every glyph in the table lies below 10000h. U+00E9 becomes C3 A9,
// and U+2588 becomes E2 96 88.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  return kGlyphs[byte];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  // Control codes typed at a keyboard are their own codes.
  if (code_point < 0x20 || code_point == 0x7F) return static_cast<std::uint8_t>(code_point);
  const auto& table = ReverseTable();
  // Byte 0 is lower than that of any entry, so the search lands on the entry for this code point
  // if there is one. U+00E9 finds 82h; a character outside the code page lands on a neighbour or
  // the end and gives nullopt.
  const auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry{code_point, 0});
  if (it == table.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // The cast matters where char is signed: byte 82h would otherwise be a negative index.
  for (const char ch : cp437) AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(ch)]);
  return out;
}
