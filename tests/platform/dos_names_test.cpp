/*
 * Checks how DOS file names are turned into paths on a case-sensitive file system, and the
 * comparison and wildcard rules that go with this. The fixture lays out names in mixed spellings;
 * the tests then ask for them in DOS form and compare the resulting path. Names to be opened and
 * names to be created differ in one point: what happens to a last component that does not exist
 * yet.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include "support/work_dir.h"

namespace {

class DosNamesTest : public ::testing::Test {
 protected:
  DosNamesTest() {
    dir_.WriteFile("inbound/abc.pkt", "");
    dir_.WriteFile("Gate_Bbs.Cfg", "");
    dir_.WriteFile("twice/ABC.pkt", "");
    dir_.WriteFile("twice/abc.PKT", "");
    dir_.WriteFile("exact/x.txt", "");
    dir_.WriteFile("exact/X.TXT", "");
    dir_.MakeDir("Fbb Import");
  }
  ScopedWorkDir dir_;
};

// A drive letter is dropped, backslashes become slashes, and doubled or trailing separators
// vanish. From the first component that is not found, the rest keeps the spelling given:
// INBOUND\NEW.PKT becomes inbound/NEW.PKT.
TEST_F(DosNamesTest, ExistingNamesAreFoundComponentByComponent) {
  const struct {
    const char* dos_name;
    const char* path;
  } cases[] = {
      {"INBOUND\\ABC.PKT", "inbound/abc.pkt"}, {"C:INBOUND\\Abc.Pkt", "inbound/abc.pkt"},
      {"inbound/ABC.pkt", "inbound/abc.pkt"},  {"INBOUND\\\\ABC.PKT", "inbound/abc.pkt"},
      {"GATE_BBS.CFG", "Gate_Bbs.Cfg"},        {"FBB IMPORT\\", "Fbb Import"},
      {"TWICE\\Abc.Pkt", "twice/ABC.pkt"},  // several spellings: the first in byte order
      {"EXACT\\X.TXT", "exact/X.TXT"},      // an exact match wins
      {"EXACT\\x.txt", "exact/x.txt"},         {"MISSING\\FILE.TXT", "MISSING/FILE.TXT"},
      {"INBOUND\\NEW.PKT", "inbound/NEW.PKT"}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveDosName(c.dos_name), c.path) << c.dos_name;
  }
}

TEST_F(DosNamesTest, AbsoluteNamesKeepTheirRoot) {
  const std::string root = dir_.path().string();
  std::string dos_root = root;
  for (char& c : dos_root) {
    if (c == '/') c = '\\';
  }
  // The name has the form C:\dir\INBOUND\ABC.PKT; after the drive is dropped, the leading
  // backslash must survive as the root slash, or the path would become relative.
  EXPECT_EQ(ResolveDosName("C:" + dos_root + "\\INBOUND\\ABC.PKT"), root + "/inbound/abc.pkt");
  EXPECT_EQ(ResolveDosName(root + "/GATE_BBS.CFG"), root + "/Gate_Bbs.Cfg");
}

// Just the last component is put in lower case. A missing directory keeps its spelling, so
// MISSING\FILE.TXT gives MISSING/file.txt.
TEST_F(DosNamesTest, CreatedFilesGetLowerCaseUnlessASpellingExists) {
  const struct {
    const char* dos_name;
    const char* path;
  } cases[] = {
      {"MAIL.IN", "mail.in"},
      {"INBOUND\\FBFabcde.PKT", "inbound/fbfabcde.pkt"},
      {"INBOUND\\ABC.PKT", "inbound/abc.pkt"},
      {"GATE_BBS.CFG", "Gate_Bbs.Cfg"},
      {"FBB IMPORT\\MAIL.IN", "Fbb Import/mail.in"},
      {"MISSING\\FILE.TXT", "MISSING/file.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveDosNameForCreate(c.dos_name), c.path) << c.dos_name;
  }
}

TEST_F(DosNamesTest, NulIsTheNullDevice) {
  // The device is recognized by the last component, whatever directory stands before it and
  // whether or not that directory exists.
  for (const char* name : {"NUL", "nul", "C:\\TEMP\\NUL", "inbound/Nul"}) {
    EXPECT_TRUE(IsNullDeviceName(name)) << name;
    EXPECT_EQ(ResolveDosName(name), "/dev/null") << name;
    EXPECT_EQ(ResolveDosNameForCreate(name), "/dev/null") << name;
  }
  for (const char* name : {"NULL", "NUL.TXT", "NUL\\X", "ANUL", ""}) {
    EXPECT_FALSE(IsNullDeviceName(name)) << name;
  }
}

TEST(DosNameCompareTest, OnlyAsciiLettersIgnoreCase) {
  EXPECT_TRUE(EqualsIgnoringCase("Mail.In", "MAIL.IN"));
  EXPECT_FALSE(EqualsIgnoringCase("MAIL.IN", "MAIL.IN "));
  EXPECT_FALSE(EqualsIgnoringCase("\x81", "\x9A"));  // CP437 u-umlaut and U-umlaut
  // These two differ by 20h, just as an upper-case letter does from its lower-case form, so
  // folding by that bit alone would wrongly make them equal.
  EXPECT_FALSE(EqualsIgnoringCase("[", "{"));
  EXPECT_TRUE(LessIgnoringCase("abc.pkt", "ABD.PKT"));
  // The names are equal apart from case, so neither sorts before the other.
  EXPECT_FALSE(LessIgnoringCase("ABC.PKT", "abc.pkt"));
  EXPECT_TRUE(LessIgnoringCase("AB", "abc"));
  EXPECT_TRUE(LessIgnoringCase("Z", "\x81"));  // bytes above 7Fh sort after letters
  EXPECT_TRUE(LessIgnoringCase("_", "a"));     // as "_" < "a", though "A" < "_"
}

// A "?" needs exactly one character, so five of them do not match the four in "fbfabcd". The
// pattern has to cover the whole name, and "*.*" also matches a name without a dot.
TEST(DosPatternTest, WildcardsMatchWithoutRegardToCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.PKT", "0000abcd.pkt", true},
      {"*.PKT", "a.pkt.bak", false},
      {"*.PKT", "pkt", false},
      {"*.PKT", ".PKT", true},
      {"FBF?????.PKT", "fbfabcde.PKT", true},
      {"FBF?????.PKT", "fbfabcd.pkt", false},
      {"*.*", "README", true},
      {"*", "mail.in", true},
      {"a*b*c", "AxbYbzC", true},
      {"a*b", "abc", false},
      {"MAIL.IN", "mail.in", true},
      {"MAIL.IN", "mail.inn", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
