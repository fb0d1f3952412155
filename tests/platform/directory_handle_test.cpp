#include "platform/directory_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/run_error.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The directory's own name is a setting's and is found in any case; the
// names in it are the ones read from it or made up by the run, taken as
// they are spelt.
TEST(DirectoryHandleTest, TheDirectoryInAnyCaseItsFilesAsSpelt) {
  ScopedWorkDir dir;
  dir.WriteFile("fido/in/b.pkt", "b");
  dir.WriteFile("fido/in/A.PKT", "a");
  dir.WriteFile("fido/in/notes.txt", "n");
  dir.MakeDir("fido/in/sub.pkt");
  DirectoryHandle inbound("FIDO\\IN");
  ASSERT_TRUE(inbound.IsOpen());
  EXPECT_EQ(inbound.PathOf("b.pkt"), "fido/in/b.pkt");
  EXPECT_EQ(inbound.FindFiles("*.PKT"), (Names{"A.PKT", "b.pkt"}));
  EXPECT_TRUE(inbound.Holds("b.pkt"));
  EXPECT_FALSE(inbound.Holds("B.PKT"));
  EXPECT_FALSE(inbound.Holds("b.bad"));

  ByteReader reader;
  EXPECT_FALSE(reader.TryOpen(inbound, "a.pkt")) << "no search in another case";
  ASSERT_TRUE(reader.TryOpen(inbound, "A.PKT"));
  EXPECT_EQ(reader.ReadByte(), 'a');
  reader.Close();

  inbound.Rename("b.pkt", "b.bad");
  EXPECT_EQ(dir.ReadFile("fido/in/b.bad"), "b");
  EXPECT_FALSE(dir.Exists("fido/in/b.pkt"));
  inbound.Sync();
  inbound.Delete("b.bad");
  EXPECT_FALSE(dir.Exists("fido/in/b.bad"));
}

// Like DOS, a rename never replaces a file, and a failure names what is
// missing; nothing is lost either way.
TEST(DirectoryHandleTest, RenameNeverReplacesAndFailuresRaiseTheDosError) {
  ScopedWorkDir dir;
  dir.WriteFile("in/x.pkt", "new");
  dir.WriteFile("in/x.bad", "old");
  DirectoryHandle inbound("IN");
  EXPECT_EQ(RunErrorCodeOf([&] { inbound.Rename("x.pkt", "x.bad"); }), kFileAccessDenied);
  EXPECT_EQ(dir.ReadFile("in/x.pkt"), "new");
  EXPECT_EQ(dir.ReadFile("in/x.bad"), "old");
  EXPECT_EQ(RunErrorCodeOf([&] { inbound.Rename("gone.pkt", "gone.bad"); }), kFileNotFound);
  EXPECT_EQ(RunErrorCodeOf([&] { inbound.Delete("gone.pkt"); }), kFileNotFound);
}

// What cannot be a directory of files holds none and changes nothing.
TEST(DirectoryHandleTest, AMissingDirectoryOrAFileHoldsNoFiles) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", "x");
  for (const char* name : {"MISSING", "IN.TXT"}) {
    SCOPED_TRACE(name);
    DirectoryHandle handle(name);
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.FindFiles("*"), Names{});
    EXPECT_FALSE(handle.Holds("x"));
    EXPECT_FALSE(handle.CanDelete("x"));
    ByteReader reader;
    EXPECT_FALSE(reader.TryOpen(handle, "x"));
    EXPECT_EQ(RunErrorCodeOf([&] { handle.Delete("x"); }), kPathNotFound);
  }
}

// A link or a FIFO in a packet's place is listed, for the open to refuse,
// as every open does.
TEST(DirectoryHandleTest, OpensOnlyRegularFilesUnderTheirOwnName) {
  ScopedWorkDir dir;
  dir.WriteFile("in/real.pkt", "r");
  fs::create_symlink("real.pkt", dir.path() / "in/link.pkt");
  ASSERT_EQ(mkfifo((dir.path() / "in/fifo.pkt").c_str(), 0644), 0);
  DirectoryHandle inbound("IN");
  EXPECT_EQ(inbound.FindFiles("*.PKT"), (Names{"fifo.pkt", "link.pkt", "real.pkt"}));
  ByteReader reader;
  EXPECT_FALSE(reader.TryOpen(inbound, "link.pkt"));
  EXPECT_FALSE(reader.TryOpen(inbound, "fifo.pkt"));
  EXPECT_TRUE(reader.TryOpen(inbound, "real.pkt"));
  EXPECT_TRUE(inbound.CanDelete("link.pkt"));
}

}  // namespace
