#include "config/shared_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"
#include "support/time_zone.h"
#include "support/work_dir.h"

namespace {

class SharedHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    ClearTestTranscript();
  }
  void TearDown() override { UseRealClock(); }

  ScopedWorkDir dir_;
};

DateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
  return DateTime{year, month, day, hour, minute, second};
}

// Runs `check` in a child that has given up root, so that file permissions
// apply; the child's answer comes back as its exit status.
bool AsUnprivilegedUser(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(check() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop privileges";
  return WEXITSTATUS(status) == 1;
}

// The stamp is UTC. In a zone one hour ahead it is the local time an hour
// back, across day, month and year ends.
TEST_F(SharedHelpersTest, RouteStampIsOneHourBackInAZoneOneHourAhead) {
  struct Case {
    DateTime now;
    const char* stamp;
  };
  const Case cases[] = {
      {At(1996, 3, 1, 0, 30), "960229/2330Z"},    {At(1997, 1, 1, 0, 30), "961231/2330Z"},
      {At(1996, 3, 5, 14, 7), "960305/1307Z"},    {At(1997, 3, 1, 0, 30), "970228/2330Z"},
      {At(2000, 3, 1, 0, 5, 59), "000229/2305Z"}, {At(2100, 3, 1, 0, 0), "000228/2300Z"},
      {At(2001, 5, 1, 0, 0), "010430/2300Z"},     {At(2001, 5, 2, 1, 9), "010502/0009Z"},
  };
  const ScopedTimeZone zone(kTestTimeZone);
  for (const Case& c : cases) {
    UseVirtualClock(c.now);
    EXPECT_EQ(RouteStamp(), c.stamp);
  }
}

TEST_F(SharedHelpersTest, RouteStampIsUtcInUtcAndInCentralEuropeanSummerTime) {
  struct Case {
    const char* zone;
    DateTime now;
    const char* stamp;
  };
  constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
  const Case cases[] = {
      {"UTC0", At(2026, 3, 5, 7, 4), "260305/0704Z"},
      {"UTC0", At(2026, 1, 1, 0, 0), "260101/0000Z"},
      {kCentralEurope, At(2026, 7, 15, 9, 4), "260715/0704Z"},
      {kCentralEurope, At(2026, 8, 1, 1, 30), "260731/2330Z"},
      {kCentralEurope, At(2026, 12, 1, 9, 4), "261201/0804Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const ScopedTimeZone zone(c.zone);
    UseVirtualClock(c.now);
    EXPECT_EQ(RouteStamp(), c.stamp);
  }
}

TEST_F(SharedHelpersTest, FidoDateStampHasTwoDigitFieldsAndTwoBlanks) {
  UseVirtualClock(At(2001, 2, 3, 9, 5, 7));
  EXPECT_EQ(FidoDateStamp(), "03 Feb 01  09:05:07");
  UseVirtualClock(At(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(FidoDateStamp(), "31 Dec 99  23:59:58");
}

TEST_F(SharedHelpersTest, TrimTailCutsEverythingAfterTheLastCharacterInBangToZ) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"DB0ABC  ", "DB0ABC"},
      {"John Smith", "John Smith"},
      {"     ", ""},
      {"", ""},
      {"Name}", "Name"},
      {"M\x81ller \x81", "M\x81ller"},  // a final u-umlaut goes, an inner one stays
      {"tilde~~~", "tilde"},
      {"  lead", "  lead"},
      {"a\t\r\n\x7f\xff", "a"},
      {"{|}~", ""},
      {"!", "!"},
      {"z", "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimTail(c.text), c.trimmed) << c.text;
}

TEST_F(SharedHelpersTest, FileExistsOnlyForFilesThatOpenForReadingAndWriting) {
  dir_.WriteFile("plain.txt", "x");
  dir_.MakeDir("folder");
  EXPECT_TRUE(FileExists("plain.txt"));
  EXPECT_TRUE(FileExists("PLAIN.TXT"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("folder"));
  EXPECT_FALSE(FileExists("missing.txt"));
  EXPECT_FALSE(FileExists("nodir\\plain.txt"));
  EXPECT_TRUE(FileExists("NUL"));
  EXPECT_TRUE(FileExists("nul"));
}

TEST_F(SharedHelpersTest, WriteProtectedFileDoesNotExist) {
  dir_.WriteFile("locked.cfg", "x");
  dir_.WriteFile("open.cfg", "x");
  chmod(dir_.path().c_str(), 0777);
  chmod((dir_.path() / "locked.cfg").c_str(), 0444);
  chmod((dir_.path() / "open.cfg").c_str(), 0666);
  EXPECT_FALSE(AsUnprivilegedUser([] { return FileExists("locked.cfg"); }));
  EXPECT_TRUE(AsUnprivilegedUser([] { return FileExists("open.cfg"); }));
}

TEST_F(SharedHelpersTest, DirExistsWithOrWithoutTrailingBackslash) {
  dir_.MakeDir("sub/dir");
  dir_.WriteFile("sub/file.txt", "x");
  EXPECT_TRUE(DirExists("sub"));
  EXPECT_TRUE(DirExists("sub\\dir"));
  EXPECT_TRUE(DirExists("sub\\dir\\"));
  EXPECT_TRUE(DirExists("SUB\\DIR"));
  EXPECT_TRUE(DirExists((dir_.path() / "sub").string()));
  EXPECT_TRUE(DirExists("\\"));
  EXPECT_FALSE(DirExists(""));
  EXPECT_FALSE(DirExists("sub\\file.txt"));
  EXPECT_FALSE(DirExists("sub\\nothing"));
}

TEST_F(SharedHelpersTest, DirExistsLooksAtTheFirst67Characters) {
  const std::string name(67, 'd');
  dir_.MakeDir(name);
  EXPECT_TRUE(DirExists(name + "\\more"));
  EXPECT_FALSE(DirExists(name.substr(0, 66) + "\\more"));
}

}  // namespace
