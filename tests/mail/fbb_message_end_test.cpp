/*
 * Checks that EndsFbbMessage goes by a line's first three characters, "/EX" in any case, so
 * "/EXIT" ends a message while " /EX" and "/E" do not.
 */
#include "mail/fbb_message_end.h"

#include <gtest/gtest.h>

namespace {

TEST(FbbMessageEndTest, ALineThatBeginsWithSlashExInAnyCase) {
  struct Case {
    const char* line;
    bool ends;
  };
  const Case cases[] = {
      {"/EX", true},      {"/ex", true},   {"/eX", true},   {"/EXIT", true},
      {"/EX rest", true}, {" /EX", false}, {"x/EX", false}, {"/E", false},
      {"/EY", false},     {"EX", false},   {"", false},     {"\\EX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(EndsFbbMessage(c.line), c.ends);
  }
}

}  // namespace
