#include "platform/cp437_ascii.h"

#include <array>

namespace {

// The ASCII spelling of 80h..FFh, from the code page 437 chart.
constexpr std::array<std::string_view, 128> kHighHalf = {
    // 80h: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "C",
    "u",
    "e",
    "a",
    "a",
    "a",
    "a",
    "c",
    "e",
    "e",
    "e",
    "i",
    "i",
    "i",
    "A",
    "A",
    // 90h: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "E",
    "ae",
    "AE",
    "o",
    "o",
    "o",
    "u",
    "u",
    "y",
    "O",
    "U",
    "",
    "",
    "",
    "",
    "f",
    // A0h: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "a",
    "i",
    "o",
    "u",
    "n",
    "N",
    "a",
    "o",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    // B0h..DFh: shades and box drawing
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  //
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  //
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  //
    // E0h: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "a",
    "ss",
    "G",
    "p",
    "S",
    "s",
    "m",
    "t",
    "F",
    "Th",
    "O",
    "d",
    "",
    "f",
    "e",
    "",
    // F0h: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ and the no-break space
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "n",
    "2",
    "",
    "",
};

bool IsAsciiLetterOrDigit(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string AsciiLettersAndDigits(std::string_view cp437, std::size_t most) {
  std::string ascii;
  for (std::size_t i = 0; i < cp437.size() && ascii.size() < most; ++i) {
    const auto byte = static_cast<unsigned char>(cp437[i]);
    if (byte >= 0x80) {
      ascii += kHighHalf[byte - 0x80];
    } else if (IsAsciiLetterOrDigit(byte)) {
      ascii += cp437[i];
    }
  }
  if (ascii.size() > most) ascii.resize(most);
  return ascii;
}
