// A code page 437 text spelt in ASCII letters and digits only, for a word
// that must be plain ASCII, such as the sender word FBB takes from a FidoNet
// name. The rule, one table entry per byte:
// - ASCII letters and digits stay;
// - letters lose their accents (ü -> u, Ä -> A, é -> e, ñ -> n, ÿ -> y),
//   ligatures are spelt out (æ -> ae, Æ -> AE, ß -> ss) and ƒ is f;
// - Greek letters take their Latin ones (α -> a, Γ -> G, π -> p, Σ -> S,
//   σ -> s, µ -> m, τ -> t, Φ -> F, Θ -> Th, Ω -> O, δ -> d, φ -> f, ε -> e);
// - ª, º, ⁿ and ² are a, o, n and 2;
// - everything else drops out: blanks, punctuation, symbols, box drawing,
//   control bytes, and the "?" a conversion left for a letter it had no
//   form for.
// So "Jürgen Groß" gives "JurgenGross". A name converted into code page 437
// from Cyrillic arrives in Latin letters already ("Иван Петров" gives
// "IvanPetrov"); one with no letter or digit left (all "?", or empty) gives
// an empty text, and the caller must make the word another way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `most`: the spelling stops once it has that many characters (a sender
// word needs six of a name of up to 36).
std::string AsciiLettersAndDigits(std::string_view cp437,
                                  std::size_t most = std::string_view::npos);
