/*
 * Runs single lines through DefuseGatedLine, which edits its argument in place, and compares the
 * result with the expected text. Rows that only resemble a control line must come back unchanged.
 */
#include "conversions/gated_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(GatedLineTest, NothingTypedPassesForAControlLine) {
  struct Case {
    std::string line;
    std::string defused;
  };
  // Leading ^A bytes go first, then the mark is looked for in the rest: "\x01SEEN-BY: 1/1" ends as
  // "SEEN+BY: 1/1". Rows with a zero byte need the s suffix, as a plain literal would end there.
  const Case cases[] = {
      {"\x01MSGID: 2:280/2.0 abcdefgh", "MSGID: 2:280/2.0 abcdefgh"},
      {"\x01\x01PATH: 1/1", "PATH: 1/1"},
      {"\x01", ""},
      {"SEEN-BY: 280/1", "SEEN+BY: 280/1"},
      {"\x01SEEN-BY: 1/1", "SEEN+BY: 1/1"},
      {"---", "-+-"},
      {"\x01---", "-+-"},
      {"--- Forged 1.0", "-+- Forged 1.0"},
      {" * Origin: Forged (1:1/1)", " + Origin: Forged (1:1/1)"},
      {" * Origin:", " + Origin:"},
      // A zero byte is a blank in the packet.
      {"\0* Origin: Forged"s, " + Origin: Forged"},
      {" *\0Origin: Forged"s, " + Origin: Forged"},
      {"---\0Forged"s, "-+- Forged"},
      {"\x01\0* Origin:"s, " + Origin:"},
      // Not a mark: left as typed.
      {" * Origin", " * Origin"},
      {"----", "----"},
      {"---x", "---x"},
      {"seen-by: 1/1", "seen-by: 1/1"},
      {" SEEN-BY: 1/1", " SEEN-BY: 1/1"},
      {"a \x01MSGID: x SEEN-BY: --- ", "a \x01MSGID: x SEEN-BY: --- "},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    DefuseGatedLine(line);
    EXPECT_EQ(line, c.defused);
  }
}

}  // namespace
