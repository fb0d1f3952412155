/*
 * Exercises reading, writing, replacing, finding, renaming and deleting files under DOS-style
 * names in a real directory. Tests put files into a ScopedWorkDir, act on them through upper-case
 * or backslash names and then compare the bytes on disk, so the lookup without regard to case is
 * tested along the way. Failures are checked as RunError codes, with LastOsError and LastErrorFile
 * telling more about the cause. What would change the test process itself, such as giving up root,
 * a file size limit or being killed, runs in a forked child whose exit status carries the result.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/own_files.h"
#include "platform/run_error.h"
#include "support/run_error_code.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

// Expects `statement` to raise run-time error `expected` located at the line
// of the statement (macro expansion keeps it on the caller's line).
#define EXPECT_RUN_ERROR(statement, expected)                       \
  do {                                                              \
    const unsigned expected_line = __LINE__;                        \
    try {                                                           \
      statement;                                                    \
      ADD_FAILURE() << "no run-time error from " #statement;        \
    } catch (const RunError& error) {                               \
      EXPECT_EQ(error.code(), expected) << #statement;              \
      EXPECT_EQ(error.where().offset, expected_line) << #statement; \
    }                                                               \
  } while (false)

// Runs `check` in a child process; its result (0..255) is the exit status.
// For what must not touch this process: dropped privileges, resource limits.
int InChild(const std::function<int()>& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    int result = 254;
    try {
      result = check();
    } catch (const RunError& error) {
      // An escaped run-time error becomes the exit status, so callers can compare it directly with
      // a code such as kDiskWriteError. 253 marks any other exception; the checks themselves use
      // 252 for a setup that failed and 251 for an unexpected errno.
      result = error.code();
    } catch (...) {
      result = 253;
    }
    // _exit skips the exit handlers and the stdio buffers copied from the parent. As the child
    // also never returns from here, the objects on the parent's stack are not destroyed a second
    // time.
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Root may write any file; to see "access denied" the child gives up root.
bool DropPrivileges() {
  // The group goes first: once the user is no longer root, the process may not change its group
  // any more. A process that is not root has nothing to give up and counts as done.
  return getuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
}

// Puts each line in brackets so that empty lines and cuts can be seen, and notes in `positions`,
// if given, the offset after each line.
std::string ReadAllLines(std::string_view bytes, std::vector<std::int64_t>* positions = nullptr) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", bytes);
  TextReader reader;
  reader.Open("IN.TXT");
  std::string lines;
  // Filled beforehand so that a ReadLine that added to the string, or left it alone for an empty
  // line, would be noticed.
  std::string line = "left from before";
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    lines += "[" + line + "]";
    if (positions != nullptr) positions->push_back(reader.Position());
  }
  // Reading on at the end gives an empty line and raises nothing.
  EXPECT_EQ(reader.ReadLine(), "");
  reader.Close();
  return lines;
}

// CR, LF and CR LF each end one line, and the last line needs no end. In the first case the reader
// stands at 2 after "a" and CR, at 4 after "b" and LF, at 7 after "c" and CR LF, and at 8 after
// "d". A line over 255 characters is cut but still consumed whole: 300 letters with CR LF leave
// the position at 302.
TEST(TextReaderTest, LineEndsAndEndOfFile) {
  const struct {
    std::string bytes;
    std::string lines;
    std::vector<std::int64_t> positions;
  } cases[] = {
      {"a\rb\nc\r\nd", "[a][b][c][d]", {2, 4, 7, 8}},
      {"a\n\rb", "[a][][b]", {2, 3, 4}},  // LF CR is two line ends
      {"\r\n\r\n", "[][]", {2, 4}},
      {"one\x1Atwo\r\n", "[one]", {3}},  // 1Ah ends the file and stays unread
      {"one\r\n\x1A", "[one]", {5}},
      {"\x1A", "", {}},
      {"", "", {}},
      {std::string("a\0b\r\n", 5), std::string("[a\0b]", 5), {5}},
      {std::string(300, 'x') + "\r\ny", "[" + std::string(255, 'x') + "][y]", {302, 303}},
      {std::string(300, 'x') + "\x1Ay", "[" + std::string(255, 'x') + "]", {300}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> positions;
    EXPECT_EQ(ReadAllLines(c.bytes, &positions), c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(positions, c.positions) << testing::PrintToString(c.bytes);
  }
}

// Opened with SubByte::kReadAsBlank, a 1Ah ends neither the file nor a
// line: every line, piece and character reads it as a blank. Only one as
// the very last byte is the DOS end mark.
TEST(TextReaderTest, SubReadAsBlankIsAnOrdinaryByte) {
  ScopedWorkDir dir;
  const std::string long_line = std::string(300, 'x') + "\x1A" + "y";
  const std::string bytes =
      "\x1A"
      "one\x1Atwo\r\n" +
      long_line + "\r\n\x1A\r\nc\x1A\x1A";
  dir.WriteFile("in.txt", bytes);
  TextReader reader;
  reader.Open("in.txt", SubByte::kReadAsBlank);
  // The file's first byte is a 1Ah, which would otherwise make the file look empty.
  EXPECT_EQ(reader.PeekChar(), ' ');
  EXPECT_EQ(reader.ReadLine(), " one two");
  std::string piece;
  // ReadLinePiece adds to the string, and its limit holds for one call. The line has 302
  // characters, so the first call takes the 300 letters and answers false; the second adds the
  // blank and "y", meets the line end and answers true.
  EXPECT_FALSE(reader.ReadLinePiece(piece, 300));
  EXPECT_TRUE(reader.ReadLinePiece(piece, 300));
  EXPECT_EQ(piece, std::string(300, 'x') + " y");
  EXPECT_EQ(reader.ReadLine(), " ");
  EXPECT_EQ(reader.ReadChar(), 'c');
  // Two 1Ah bytes are left after the "c". The first is not the file's last byte and reads as a
  // blank; the second is the end mark, which stays unread, so the position stops one short of the
  // size.
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadChar(), ' ');
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(bytes.size()) - 1);
}

TEST(TextReaderTest, LineEndsAcrossBufferBoundaries) {
  // CR as the buffer's last byte and LF as the next buffer's first.
  std::string bytes(kFileBufferSize - 1, 'x');
  bytes += "\r\nnext\r\n";
  std::vector<std::int64_t> positions;
  EXPECT_EQ(ReadAllLines(bytes, &positions), "[" + std::string(255, 'x') + "][next]");
  // kFileBufferSize - 1 letters with CR LF end at kFileBufferSize + 1, and "next" with its line
  // end adds 6. An LF taken as a line end of its own would show up as an empty line between the
  // two.
  const auto first_end = static_cast<std::int64_t>(kFileBufferSize + 1);
  EXPECT_EQ(positions, (std::vector<std::int64_t>{first_end, first_end + 6}));
}

TEST(TextReaderTest, VeryLongLineIsCutAndSkipped) {
  // The cut falls in the first buffer while the line end is three buffers further on, so skipping
  // the rest has to go on through several refills.
  std::string bytes = "head\n" + std::string(3 * kFileBufferSize + 17, 'y') + "\nlast";
  std::vector<std::int64_t> positions;
  EXPECT_EQ(ReadAllLines(bytes, &positions), "[head][" + std::string(255, 'y') + "][last]");
  EXPECT_EQ(positions.back(), static_cast<std::int64_t>(bytes.size()));
}

// Pieces of at most `most` characters, each in brackets, "|" after a piece
// that completes its line.
std::string ReadAllPieces(std::string_view bytes, std::size_t most) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", bytes);
  TextReader reader;
  reader.Open("IN.TXT");
  std::string pieces;
  while (!reader.AtEnd()) {
    // A new string for each piece, because ReadLinePiece adds to what the string already holds.
    std::string piece;
    const bool whole = reader.ReadLinePiece(piece, most);
    pieces += "[" + piece + "]" + (whole ? "|" : "");
  }
  return pieces;
}

TEST(TextReaderTest, LineInPiecesKeepsEveryCharacterAndTheLineRule) {
  const std::string full(kFileBufferSize, 'y');
  // The limit and the line end can meet: "abcdef" with a limit of 3 gives two pieces, and the
  // second already completes the line, so no empty piece follows. In the last case kFileBufferSize
  // + 2 letters are read with a limit of kFileBufferSize - 1, which leaves 3 for the second piece.
  // The literal with the 1Ah is split because "ef" would otherwise be read as more hexadecimal
  // digits of the escape.
  const struct {
    std::string bytes;
    std::size_t most;
    std::string pieces;
  } cases[] = {
      {"abcdefg\r\nhi", 3, "[abc][def][g]|[hi]|"},
      {"abcdef\nx", 3, "[abc][def]|[x]|"},  // a piece that ends at the line end completes it
      {"ab\r\r\n", 2, "[ab]|[]|"},
      {"abcd\x1A"
       "ef",
       2, "[ab][cd]|"},
      {full + "\r\nz", kFileBufferSize, "[" + full + "]|[z]|"},
      {full + "yy\n", kFileBufferSize - 1, "[" + full.substr(1) + "][yyy]|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllPieces(c.bytes, c.most), c.pieces)
        << testing::PrintToString(c.bytes.substr(0, 20));
  }
}

TEST(TextReaderTest, SeekReadsTheSameLinesAgain) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", "one\r\n" + std::string(kFileBufferSize, 'x') + "\ntwo\nthree\x1A");
  TextReader reader;
  reader.Open("in.txt");
  reader.ReadLine();
  // Position counts the bytes handed out, not those read ahead into the buffer, so its value can
  // be given back to Seek.
  const std::int64_t after_one = reader.Position();
  reader.ReadLine();
  const std::int64_t after_long = reader.Position();
  while (!reader.AtEnd()) reader.ReadLine();
  // The reader has met the 1Ah by now; a seek back has to make it read again instead of staying at
  // the end.
  reader.Seek(after_long);
  EXPECT_EQ(reader.ReadLine(), "two");
  reader.Seek(after_one);
  // This line is longer than a buffer. Only 255 characters come back, yet the position is again
  // that of the first pass.
  EXPECT_EQ(reader.ReadLine(), std::string(255, 'x'));
  EXPECT_EQ(reader.Position(), after_long);
  EXPECT_EQ(reader.ReadLine(), "two");
  EXPECT_EQ(reader.ReadLine(), "three");
  EXPECT_TRUE(reader.AtEnd());
}

// A seek from anywhere to anywhere, back into the buffer or out of it,
// reads on exactly the file's bytes from there to its end.
TEST(TextReaderTest, SeekFromAnyPlaceReadsOnFromTheOffset) {
  ScopedWorkDir dir;
  std::string content;
  // Long enough for two full buffers and a little more, with CR LF after every third line so that
  // both kinds of line end fall among the bytes compared.
  for (std::size_t i = 0; content.size() < 2 * kFileBufferSize + 100; ++i)
    content += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  dir.WriteFile("in.txt", content);
  const std::int64_t size = static_cast<std::int64_t>(content.size());
  const std::int64_t buffer = static_cast<std::int64_t>(kFileBufferSize);
  // The offsets lie at the file's two ends and on both sides of the first buffer boundary. Each of
  // the 8 is paired with each, which makes 64 seeks, among them seeks to the current place and to
  // the end, where nothing is left to read.
  const std::int64_t places[] = {0, 7, buffer - 1, buffer, buffer + 1, 2 * buffer, size - 1, size};
  for (const std::int64_t read_to : places) {
    for (const std::int64_t seek_to : places) {
      // A fresh reader for each pair, so that what its buffer holds depends on this pair alone.
      TextReader reader;
      reader.Open("in.txt");
      while (reader.Position() < read_to) reader.ReadChar();
      reader.Seek(seek_to);
      std::string rest;
      // The result is kept as an int, since -1 marks the end and has to differ from every byte
      // value.
      for (int c = reader.ReadChar(); c >= 0; c = reader.ReadChar()) rest += static_cast<char>(c);
      EXPECT_EQ(rest, content.substr(static_cast<std::size_t>(seek_to)))
          << "read to " << read_to << ", seek to " << seek_to;
    }
  }
}

// A seek back into the buffer after the end was met still reads what was
// appended since.
TEST(TextReaderTest, SeekBackAfterTheEndReadsWhatWasAppended) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", "one\r\n");
  TextReader reader;
  reader.Open("in.txt");
  EXPECT_EQ(reader.ReadLine(), "one");
  // Asked before the file grows, so that the reader has really met the old end.
  EXPECT_TRUE(reader.AtEnd());
  // The whole file is written again with the same first five bytes, which to the reader looks like
  // an append.
  dir.WriteFile("in.txt", "one\r\ntwo\r\n");
  reader.Seek(0);
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_EQ(reader.ReadLine(), "two");
  EXPECT_TRUE(reader.AtEnd());
}

// Bytes appended by another process after the reader met the end are read
// once it looks again; a 1Ah still ends the file.
TEST(TextReaderTest, GrewPastEndReadsWhatWasAppendedSince) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", "one\r\n");
  TextReader reader;
  reader.Open("in.txt");
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.GrewPastEnd());
  dir.WriteFile("in.txt", "one\r\ntwo\r\n\x1Athree");
  // AtEnd keeps its answer although the file is longer now; only GrewPastEnd makes the reader look
  // again.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.GrewPastEnd());
  EXPECT_EQ(reader.ReadLine(), "two");
  // Bytes do follow, but the next one is the 1Ah at offset 10, five bytes for each of the two
  // lines, and it counts as the end.
  EXPECT_FALSE(reader.GrewPastEnd());
  EXPECT_EQ(reader.Position(), 10);
}

TEST(TextReaderTest, CharactersIncludeLineEnds) {
  ScopedWorkDir dir;
  dir.WriteFile("in.txt", "ab\r\nc\x1A");
  TextReader reader;
  reader.Open("in.txt");
  EXPECT_EQ(reader.PeekChar(), 'a');
  EXPECT_EQ(reader.ReadChar(), 'a');
  // ReadLine goes on where ReadChar stopped, so the two can be mixed on one reader.
  EXPECT_EQ(reader.ReadLine(), "b");
  EXPECT_EQ(reader.ReadChar(), 'c');
  // At the 1Ah both calls answer -1 and consume nothing, so the position stays at 5: "ab", CR LF
  // and "c".
  EXPECT_EQ(reader.PeekChar(), -1);
  EXPECT_EQ(reader.ReadChar(), -1);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Position(), 5);
}

TEST(FileErrorTest, OpenFailuresRaiseDosCodesAtTheCall) {
  ScopedWorkDir dir;
  dir.MakeDir("sub");
  // The same objects are used again after each failure. A failed Open leaves them closed and ready
  // for another try, which is why the ReadLine further down finds no open file.
  TextReader text;
  ByteReader bytes;
  TextWriter writer;
  EXPECT_RUN_ERROR(text.Open("MISSING.TXT"), kFileNotFound);
  // A missing directory on the way is told apart from a missing file in a directory that exists.
  EXPECT_RUN_ERROR(bytes.Open("NODIR\\FILE.BIN"), kPathNotFound);
  EXPECT_RUN_ERROR(writer.Create("NODIR\\FILE.TXT"), kPathNotFound);
  EXPECT_RUN_ERROR(writer.Append("MISSING.TXT"), kFileNotFound);
  EXPECT_RUN_ERROR(text.Open("SUB"), kFileAccessDenied);
  EXPECT_RUN_ERROR(writer.Create("SUB"), kFileAccessDenied);
  EXPECT_RUN_ERROR(text.Open(""), kFileNotFound);
  EXPECT_RUN_ERROR(FileSize("MISSING.TXT"), kFileNotFound);
  EXPECT_RUN_ERROR(DeleteFile("MISSING.TXT"), kFileNotFound);
  EXPECT_RUN_ERROR(text.ReadLine(), kFileNotOpen);
  EXPECT_EQ(LastOsError(), 0);  // "not open" is no OS error
  // A failure that comes from the system records its errno again, after the one before had set it
  // to 0.
  EXPECT_RUN_ERROR(text.Open("MISSING.TXT"), kFileNotFound);
  EXPECT_EQ(LastOsError(), ENOENT);
}

TEST(FileErrorTest, ShortRecordIsAReadError) {
  ScopedWorkDir dir;
  dir.WriteFile("gate_usr.cfg", "12345");
  EXPECT_EQ(ReadRecords("GATE_USR.CFG", 5), (std::vector<std::uint8_t>{'1', '2', '3', '4', '5'}));
  EXPECT_EQ(ReadRecords("GATE_USR.CFG", 2), (std::vector<std::uint8_t>{'1', '2'}));
  // A file longer than asked for is fine and gives its first bytes, but 5 bytes cannot fill 6. The
  // read itself did not fail, so there is a run-time error without an errno.
  EXPECT_RUN_ERROR(ReadRecords("GATE_USR.CFG", 6), kDiskReadError);
  EXPECT_EQ(LastOsError(), 0);
}

TEST(FileErrorTest, WriteProtectionDeniesAccess) {
  ScopedWorkDir dir;
  // The child that gave up root runs as another user and has to get through this directory.
  // Without these bits it would be refused here, and the cases would not show what the files' own
  // permissions do.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec |
                                  fs::perms::others_exec | fs::perms::group_read |
                                  fs::perms::others_read);
  dir.WriteFile("locked.txt", "old");
  fs::permissions(dir.path() / "locked.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dir.WriteFile("secret.txt", "s");
  fs::permissions(dir.path() / "secret.txt", fs::perms::none);
  dir.MakeDir("ro");
  dir.WriteFile("ro/gate_bbs.cfg", "old");
  // Replacing or deleting an entry needs write permission on the directory, not on the file. With
  // mode 0755 a child that gave up root can read this directory but not change it.
  fs::permissions(dir.path() / "ro", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  const struct {
    const char* what;
    std::function<void()> action;
  } cases[] = {
      {"create", [] { TextWriter().Create("LOCKED.TXT"); }},
      {"append", [] { TextWriter().Append("LOCKED.TXT"); }},
      {"read", [] { TextReader().Open("SECRET.TXT"); }},
      {"replace in a read-only directory",
       [] { ReplaceFileAtomically("RO\\GATE_BBS.CFG", "new"); }},
      {"delete in a read-only directory", [] { DeleteFile("RO\\GATE_BBS.CFG"); }},
  };
  for (const auto& c : cases) {
    // 252 means that the child could not give up root; it differs from the expected code, so such
    // a run fails instead of passing for the wrong reason.
    const int code = InChild([&] { return DropPrivileges() ? RunErrorCodeOf(c.action) : 252; });
    EXPECT_EQ(code, kFileAccessDenied) << c.what;
  }
  EXPECT_EQ(dir.ReadFile("locked.txt"), "old");
  EXPECT_EQ(dir.ReadFile("ro/gate_bbs.cfg"), "old");
  EXPECT_FALSE(CanOpenReadWrite("LOCKED.TXT"));  // even for root: the file is write-protected
  // The refused replacement left no file of its own behind in the listing.
  EXPECT_EQ(FindFiles("RO", "*.*"), std::vector<std::string>{"gate_bbs.cfg"});
}

TEST(FileErrorTest, FullFileSystemIsAWriteErrorAndReplacementKeepsTheOldFile) {
  ScopedWorkDir dir;
  dir.WriteFile("Gate_Bid.Bin", "41");
  const std::string big(5000, '7');
  // Runs the action in a child whose files cannot grow beyond 1000 bytes. At the limit the kernel
  // also sends SIGXFSZ, which by default kills the process, and InChild would then answer -1; the
  // expected code thus also shows that the write returned with an error.
  const auto with_limit = [](const std::function<void()>& action) {
    return InChild([&] {
      const rlimit limit{1000, 1000};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 252;
      try {
        action();
      } catch (const RunError& error) {
        // The code counts only if it came from the size limit; a write error for another reason
        // gives 251.
        return error.os_error() == EFBIG ? error.code() : 251;
      }
      return 0;
    });
  };
  EXPECT_EQ(with_limit([&] { ReplaceFileAtomically("GATE_BID.BIN", big); }), kDiskWriteError);
  EXPECT_EQ(with_limit([&] {
              TextWriter writer;
              writer.Create("BIG.TXT");
              writer.Write(big);
              writer.Close();
            }),
            kDiskWriteError);
  // Whole buffers went out before the write that crosses the limit fails.
  EXPECT_EQ(with_limit([&] {
              TextWriter writer;
              writer.Create("LARGE.TXT");
              // Raising a hard limit takes privilege. Without it the 1000 bytes stay in force, and
              // the checks of this case hold for either limit, as 40 buffers go beyond both.
              const rlimit limit{3 * kFileBufferSize + 100, 3 * kFileBufferSize + 100};
              setrlimit(RLIMIT_FSIZE, &limit);
              for (int i = 0; i < 40; ++i) writer.Write(std::string(kFileBufferSize, 'x'));
              writer.Close();
            }),
            kDiskWriteError);
  // A file written directly keeps the part that got out before the error, while the replaced one
  // still has its old contents.
  EXPECT_LE(dir.ReadFile("large.txt").size(), 3 * kFileBufferSize + 100);
  EXPECT_EQ(dir.ReadFile("Gate_Bid.Bin"), "41");
  EXPECT_EQ(FindFiles("", "*.*"),
            (std::vector<std::string>{"big.txt", "Gate_Bid.Bin", "large.txt"}));
  EXPECT_FALSE(dir.Exists(".Gate_Bid.Bin.tmp"));
}

// The temporary file is created exclusively under a name of this
// installation and process: a file of the old shared name, another
// gateway's or a crashed process's of the same number is never written.
TEST(ReplaceFileTest, WritesNoFileItDidNotCreate) {
  ScopedWorkDir dir;
  // This name has the form that this very process uses, with its own mark and process id. Being
  // taken, it must make the replacement choose another name rather than fail or write into it.
  const std::string own_first =
      ".gate_bid.bin." + OwnMark() + "." + std::to_string(getpid()) + "-0.tmp";
  const std::vector<std::string> others = {".gate_bid.bin.tmp", ".gate_bid.bin.tb1.2.7-0.tmp",
                                           own_first};
  for (const std::string& name : others) dir.WriteFile(name, "not this run's");
  ReplaceFileAtomically("GATE_BID.BIN", "42");
  EXPECT_EQ(dir.ReadFile("gate_bid.bin"), "42");
  for (const std::string& name : others) EXPECT_EQ(dir.ReadFile(name), "not this run's") << name;
  const auto entries = std::filesystem::directory_iterator(dir.path());
  // The iterator also lists names with a leading dot. Three files of others and the new one make
  // 4, so the replacement's own temporary file is gone.
  EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)),
            static_cast<long>(others.size() + 1));
}

// Contents written piece by piece, more than a buffer of them, are the
// pieces in order; a writer that raises leaves the old file and no other.
TEST(ReplaceFileTest, ContentsWrittenInPieces) {
  ScopedWorkDir dir;
  dir.WriteFile("gate_rpl.dat", "old\r\n");
  std::string expected;
  // The callback writes the new contents; the name gets them only after it has returned.
  ReplaceFileAtomically("GATE_RPL.DAT", [&](ReplacementFile& file) {
    for (int i = 0; expected.size() < 3 * kFileBufferSize; ++i) {
      const std::string line = "line " + std::to_string(i);
      file.WriteLine(line);
      expected += line + "\r\n";
    }
    // A single write larger than the buffer has to keep its place behind the many small ones
    // before it.
    const std::string whole_buffer(kFileBufferSize + 1, 'x');
    file.Write(whole_buffer);
    expected += whole_buffer;
  });
  EXPECT_EQ(dir.ReadFile("gate_rpl.dat"), expected);

  EXPECT_RUN_ERROR(ReplaceFileAtomically("GATE_RPL.DAT",
                                         [](ReplacementFile& file) {
                                           // More than the buffer holds is written before the
                                           // error, so there is a started file to clear away. The
                                           // callback's own code reaches the caller unchanged.
                                           file.Write(std::string(2 * kFileBufferSize, 'y'));
                                           RaiseRunError(kDiskReadError, 0);
                                         }),
                   kDiskReadError);
  EXPECT_EQ(dir.ReadFile("gate_rpl.dat"), expected);
  EXPECT_EQ(FindFiles("", "*"), (std::vector<std::string>{"gate_rpl.dat"}));
}

TEST(ReplaceFileTest, ReplacesUnderTheExistingSpellingAndKeepsPermissions) {
  ScopedWorkDir dir;
  dir.WriteFile("Gate_Bid.Bin", "41");
  // The replacement is a new file renamed onto the old name, so it has the old mode only if that
  // was carried over. 0600 makes this visible.
  fs::permissions(dir.path() / "Gate_Bid.Bin", fs::perms::owner_read | fs::perms::owner_write);
  ReplaceFileAtomically("GATE_BID.BIN", "42");
  // A name that is not there yet is created in lower case. The length is given because the
  // contents begin with a zero byte.
  ReplaceFileAtomically("GATE_ARP.CFG", std::string("\0\1", 2));
  EXPECT_EQ(dir.ReadFile("Gate_Bid.Bin"), "42");
  EXPECT_EQ(dir.ReadFile("gate_arp.cfg"), std::string("\0\1", 2));
  EXPECT_EQ(fs::status(dir.path() / "Gate_Bid.Bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FindFiles("", "*"), (std::vector<std::string>{"gate_arp.cfg", "Gate_Bid.Bin"}));
}

TEST(ReplaceFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
  ScopedWorkDir dir;
  dir.WriteFile("shared/gate_bbs.cfg", "old");
  dir.MakeDir("cfg");
  // The link's text is relative to the directory it lies in, not to the current one. A rename onto
  // the link itself would put a regular file in its place and leave the shared file old, so the
  // link has to be followed first.
  fs::create_symlink("../shared/gate_bbs.cfg", dir.path() / "cfg/GATE_BBS.CFG");
  ReplaceFileAtomically("CFG\\GATE_BBS.CFG", "new");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "cfg/GATE_BBS.CFG"));
  EXPECT_EQ(dir.ReadFile("shared/gate_bbs.cfg"), "new");
  EXPECT_EQ(FindFiles("CFG", "*"), std::vector<std::string>{"GATE_BBS.CFG"});
  EXPECT_EQ(FindFiles("SHARED", "*"), std::vector<std::string>{"gate_bbs.cfg"});
}

// Entries in place of a file that another program delivers or collects.
class RegularOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("target.txt", "keep");
    dir_.WriteFile("ro.txt", "read only");
    fs::permissions(dir_.path() / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    dir_.WriteFile("sub/file.txt", "below a linked directory");
    fs::create_symlink("target.txt", dir_.path() / "link.txt");
    // Nothing named gone.txt exists, so this link has no target.
    fs::create_symlink("gone.txt", dir_.path() / "dangling.txt");
    fs::create_symlink("sub", dir_.path() / "dirlink");
    ASSERT_EQ(mkfifo((dir_.path() / "fifo.txt").c_str(), 0600), 0);
  }

  ScopedWorkDir dir_;
};

TEST_F(RegularOnlyTest, RefusedEntriesRaiseAccessDeniedAndStayAsTheyAre) {
  TextReader text;
  ByteReader bytes;
  TextWriter writer;
  EXPECT_RUN_ERROR(text.Open("LINK.TXT"), kFileAccessDenied);
  // The record has the name as it is on disk, not the upper-case one that was asked for.
  EXPECT_TRUE(LastErrorFile().ends_with("link.txt")) << LastErrorFile();
  // A plain open of a FIFO for reading waits until somebody writes to it, so it has to be refused
  // without waiting.
  EXPECT_RUN_ERROR(bytes.Open("FIFO.TXT"), kFileAccessDenied);
  EXPECT_RUN_ERROR(bytes.Open("SUB"), kFileAccessDenied);
  EXPECT_RUN_ERROR(writer.Append("LINK.TXT"), kFileAccessDenied);
  EXPECT_RUN_ERROR(writer.Create("LINK.TXT"), kFileAccessDenied);
  // An ordinary create would follow the link and make gone.txt, which is checked further down.
  EXPECT_RUN_ERROR(writer.Create("DANGLING.TXT"), kFileAccessDenied);
  // Root could open a file without write bits, so when the tests run as root only a look at the
  // mode gives this error.
  EXPECT_RUN_ERROR(writer.Append("RO.TXT"), kFileAccessDenied);
  EXPECT_TRUE(LastErrorFile().ends_with("ro.txt")) << LastErrorFile();
  EXPECT_RUN_ERROR(text.Open("MISSING.TXT"), kFileNotFound);
  EXPECT_EQ(dir_.ReadFile("target.txt"), "keep");
  EXPECT_EQ(dir_.ReadFile("ro.txt"), "read only");
  EXPECT_FALSE(dir_.Exists("gone.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.txt"));
}

TEST_F(RegularOnlyTest, RegularFilesOpenAlsoBelowALinkedDirectory) {
  TextReader text;
  // Only the last part of the path must not be a link; a linked directory on the way is followed.
  text.Open("DIRLINK\\FILE.TXT");
  EXPECT_EQ(text.ReadLine(), "below a linked directory");
  // Opened again without a Close in between: the reader lets go of the first file and starts on
  // the next.
  text.Open("RO.TXT");  // reading needs no write permission
  EXPECT_EQ(text.ReadLine(), "read only");
  TextWriter writer;
  writer.Append("TARGET.TXT");
  writer.Write("!");
  writer.Close();
  writer.Create("NEW.TXT");
  writer.Close();
  EXPECT_EQ(dir_.ReadFile("target.txt"), "keep!");
  EXPECT_TRUE(dir_.Exists("new.txt"));
}

TEST_F(RegularOnlyTest, TryOpenTellsWithoutRaising) {
  const struct {
    const char* name;
    bool opens;
  } cases[] = {
      {"TARGET.TXT", true}, {"RO.TXT", true}, {"LINK.TXT", false},    {"DANGLING.TXT", false},
      {"FIFO.TXT", false},  {"SUB", false},   {"MISSING.TXT", false}, {"DIRLINK\\FILE.TXT", true},
  };
  for (const auto& c : cases) {
    ByteReader reader;
    EXPECT_EQ(reader.TryOpen(c.name), c.opens) << c.name;
    // After a refusal the reader is closed, so IsOpen agrees with the answer of TryOpen.
    EXPECT_EQ(reader.IsOpen(), c.opens) << c.name;
  }
  // Run by another user, a file this one may not read.
  fs::permissions(dir_.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir_.path() / "target.txt", fs::perms::owner_read | fs::perms::owner_write);
  // The expected 0 is the false from TryOpen as an exit status; 1 would mean that the file was
  // opened.
  EXPECT_EQ(InChild([] { return DropPrivileges() ? ByteReader().TryOpen("TARGET.TXT") : 252; }), 0);
}

TEST_F(RegularOnlyTest, PresentButRefusedIsNotMissing) {
  const struct {
    const char* name;
    const char* on_disk;
    FileEntry entry;
    int writable_exists;  // 1 true, 0 false, else the run-time error
  } cases[] = {
      {"MISSING.TXT", "", FileEntry::kMissing, 0},
      {"TARGET.TXT", "", FileEntry::kWritable, 1},
      {"RO.TXT", "ro.txt", FileEntry::kReadOnly, kFileAccessDenied},
      {"LINK.TXT", "link.txt", FileEntry::kOther, kFileAccessDenied},
      {"DANGLING.TXT", "dangling.txt", FileEntry::kOther, kFileAccessDenied},
      {"FIFO.TXT", "fifo.txt", FileEntry::kOther, kFileAccessDenied},
      {"SUB", "sub", FileEntry::kOther, kFileAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EntryOf(c.name), c.entry);
    // Set back first, so that the name found afterwards cannot be the one from the case before.
    RecordErrorFile("");
    int result = 0;
    try {
      // There are three outcomes: true for a writable regular file, false for a name that is not
      // there, and an error for anything else. A caller that creates the file on false thus cannot
      // do so over an entry that is merely refused.
      result = WritableFileExists(c.name) ? 1 : 0;
    } catch (const RunError& error) {
      result = error.code();
    }
    EXPECT_EQ(result, c.writable_exists);
    EXPECT_TRUE(LastErrorFile().ends_with(c.on_disk)) << LastErrorFile();
    EXPECT_EQ(LastErrorFile().empty(), *c.on_disk == 0);
  }
}

TEST(TextWriterTest, WritesBufferedLinesAndAppends) {
  ScopedWorkDir dir;
  TextWriter writer;
  writer.Create("MAIL.IN");
  writer.WriteLine("SP SYSOP");
  writer.Write("text");
  // Size includes what is still in the buffer: 8 characters, CR LF and 4 more make 14, while the
  // file on disk is empty.
  EXPECT_EQ(writer.Size(), 14);
  EXPECT_EQ(writer.Path(), "mail.in");
  EXPECT_EQ(dir.ReadFile("mail.in"), "");  // still in the buffer
  writer.Close();
  writer.Append("MAIL.IN");
  // After Append the size starts from the bytes already in the file. The next line joins "text"
  // directly, since Write adds no line end.
  EXPECT_EQ(writer.Size(), 14);
  writer.WriteLine("/EX");
  writer.Close(Here::current(), true);
  EXPECT_EQ(dir.ReadFile("mail.in"), "SP SYSOP\r\ntext/EX\r\n");
}

TEST(TextWriterTest, TruncateCutsAndLaterWritesFollowTheCut) {
  ScopedWorkDir dir;
  TextWriter writer;
  writer.Create("mail.in");
  writer.Write("complete\r\n");
  // Puts the first 10 bytes on disk, so that the cut below falls exactly between what is written
  // and what is only buffered.
  writer.Sync();
  writer.Write("half a mess");
  writer.Truncate(10);
  EXPECT_EQ(writer.Size(), 10);
  // Has to land at offset 10. Had the writer kept counting from 21, where the cut-off text ended,
  // the file would have a gap.
  writer.Write("next\r\n");
  writer.Close();
  EXPECT_EQ(dir.ReadFile("mail.in"), "complete\r\nnext\r\n");
}

TEST(TextWriterTest, AbandonedWriterDropsWhatWasNotSynced) {
  ScopedWorkDir dir;
  {
    // A writer destroyed without Close throws its buffer away, so a half-finished line does not
    // reach the file. Callers have to call Close or Sync for all they want to keep.
    TextWriter writer;
    writer.Create("mail.in");
    writer.WriteLine("durable");
    writer.Sync();
    writer.WriteLine("half");
  }
  EXPECT_EQ(dir.ReadFile("mail.in"), "durable\r\n");
}

TEST(ByteStreamTest, LargeAndSmallWritesReadBackExactly) {
  ScopedWorkDir dir;
  std::string expected;
  ByteWriter writer;
  writer.Create("FBFABCDE.PKT");
  for (int i = 0; i < 3; ++i) {
    // The sizes are one buffer, then 7 and 14 bytes more. With the single byte after each block,
    // the later blocks start off the buffer boundary.
    const std::string block(kFileBufferSize + 7 * i, static_cast<char>('a' + i));
    writer.Write(block);
    writer.WriteByte(static_cast<std::uint8_t>(i));
    expected += block;
    expected += static_cast<char>(i);
  }
  writer.Close(Here::current(), true);
  ASSERT_EQ(dir.ReadFile("fbfabcde.pkt"), expected);

  ByteReader reader;
  reader.Open("fbfabcde.pkt");
  EXPECT_EQ(reader.Size(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(reader.ReadByte(), 'a');
  // One byte has been read already, so the space is one larger than what is left. Read then
  // answers with the smaller count and raises nothing.
  std::vector<std::uint8_t> rest(expected.size());
  EXPECT_EQ(reader.Read(rest), expected.size() - 1);
  EXPECT_TRUE(std::equal(expected.begin() + 1, expected.end(), rest.begin()));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadByte(), -1);
  EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(expected.size()));
}

// Megabytes in pieces smaller and larger than the buffer, across its
// boundaries: every byte, size and position must be what plain I/O gives.
TEST(ByteStreamTest, LargeFileInPiecesOfEverySizeReadsBackExactly) {
  ScopedWorkDir dir;
  std::string expected;
  TextWriter writer;
  writer.Create("LARGE.PKT");
  const std::size_t pieces[] = {1, 17, 4096, 300 * 1024, kFileBufferSize, 3, 1024 * 1024 + 5};
  for (int round = 0; expected.size() < 6 * 1024 * 1024; ++round) {
    for (std::size_t size : pieces) {
      std::string piece(size, '\0');
      // The value goes up by 7 from byte to byte and changes with the round, so a shift by one
      // byte or a piece from another round shows in the comparison.
      for (std::size_t i = 0; i < size; ++i)
        piece[i] = static_cast<char>((expected.size() + i) * 7 + round);
      writer.Write(piece);
      expected += piece;
      // Holds after every piece, whether it is still buffered or already written out. ASSERT stops
      // at the first wrong size instead of repeating the failure for all that follow.
      ASSERT_EQ(writer.Size(), static_cast<std::int64_t>(expected.size()));
    }
  }
  writer.Close(Here::current(), true);
  ASSERT_EQ(dir.ReadFile("large.pkt"), expected);

  ByteReader reader;
  reader.Open("LARGE.PKT");
  std::size_t at = 0;
  std::vector<std::uint8_t> chunk(100 * 1000);
  while (at < expected.size()) {
    ASSERT_EQ(reader.Position(), static_cast<std::int64_t>(at));
    // One byte and then a chunk of 100000 move the start on by 100001 each time, so the reads meet
    // the buffer boundaries at changing places.
    ASSERT_EQ(reader.ReadByte(), static_cast<std::uint8_t>(expected[at]));
    const std::size_t got = reader.Read(chunk);
    // The last chunk is short: it holds what is left after the single byte, which may be nothing
    // at all.
    ASSERT_EQ(got, std::min(chunk.size(), expected.size() - at - 1));
    ASSERT_EQ(std::memcmp(chunk.data(), expected.data() + at + 1, got), 0) << "after " << at;
    at += 1 + got;
  }
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(expected.size()));
  reader.Close();
}

TEST(TextReaderTest, ZeroBytesAreTextOfTheirLine) {
  const std::string long_tail = std::string(300, 'x');
  // The lengths are spelled out because a string made from a plain literal would stop at the first
  // zero. "a", zero, "b" and CR LF are 5 bytes, and the line is the first 3 of them. In the last
  // case the zero lies beyond the longest line and is cut off with the rest.
  const struct {
    std::string bytes;
    std::string line;
  } cases[] = {
      {std::string("a\0b\r\n", 5), std::string("a\0b", 3)},
      {std::string("\0\r\n", 3), std::string("\0", 1)},
      {std::string("ab\0\n", 4), std::string("ab\0", 3)},
      {"ab\r\n" + std::string("\0", 1), "ab"},  // the zero is the next line's
      {long_tail + std::string("\0\r\nnext", 7), long_tail.substr(0, kMaxTextLine)},
  };
  for (const auto& c : cases) {
    ScopedWorkDir dir;
    dir.WriteFile("in.txt", c.bytes);
    TextReader reader;
    reader.Open("IN.TXT");
    EXPECT_EQ(reader.ReadLine(), c.line);
    reader.Close();
  }
}

TEST(TextReaderTest, LargeFileReadAheadGivesTheSameLines) {
  std::string bytes;
  std::string expected;
  for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) {
    // The lengths run from 0 to 299 in mixed order, so there are empty lines as well as lines that
    // get cut.
    const std::string line(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26));
    // The order of the line ends matters. A line ended by a lone CR is followed by one ended by CR
    // LF, so even when that one is empty, as for i = 300, the bytes are CR CR LF and make two line
    // ends. An empty line ended by LF in that place would melt into the CR before it.
    bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    expected += "[" + line.substr(0, kMaxTextLine) + "]";
  }
  std::vector<std::int64_t> positions;
  EXPECT_EQ(ReadAllLines(bytes, &positions), expected);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), static_cast<std::int64_t>(bytes.size()));
}

TEST(FindFilesTest, FilesByPatternSortedWithoutRegardToCase) {
  ScopedWorkDir dir;
  // The last name holds a backslash, which is an ordinary character on disk but separates
  // directories in the names used here. It is left out of every result below.
  for (const char* name :
       {"b.PKT", "a.PKT", "c.pkt", "A.pkt", "notes.txt", "xpkt", "FBFABCDE.PKT", "..\\up.pkt"}) {
    dir.WriteFile(fs::path("inbound") / name, "");
  }
  dir.MakeDir("inbound/d.pkt");
  fs::create_symlink("c.pkt", dir.path() / "inbound/link.pkt");
  fs::create_symlink("missing", dir.path() / "inbound/dangling.pkt");
  fs::create_symlink("d.pkt", dir.path() / "inbound/dirlink.pkt");
  ASSERT_EQ(mkfifo((dir.path() / "inbound/fifo.pkt").c_str(), 0600), 0);
  using Names = std::vector<std::string>;
  // A link to a file, a dangling link and a FIFO are listed; a directory and a link to one are
  // not. Names that differ only in case are both kept, with the capital letter first.
  EXPECT_EQ(FindFiles("INBOUND", "*.PKT"),
            (Names{"A.pkt", "a.PKT", "b.PKT", "c.pkt", "dangling.pkt", "FBFABCDE.PKT", "fifo.pkt",
                   "link.pkt"}));
  EXPECT_EQ(FindFiles("inbound\\", "fbf?????.pkt"), Names{"FBFABCDE.PKT"});
  EXPECT_EQ(FindFiles("INBOUND", "?.pkt"), (Names{"A.pkt", "a.PKT", "b.PKT", "c.pkt"}));
  // Here "*.*" also matches a name without a dot: the eight from above, notes.txt and xpkt make
  // 10.
  EXPECT_EQ(FindFiles("INBOUND", "*.*").size(), 10u);
  EXPECT_EQ(FindFiles("INBOUND", "*").size(), 10u);
  // A missing directory, or a file in its place, gives an empty list and no error.
  EXPECT_EQ(FindFiles("MISSING", "*.PKT"), Names{});
  EXPECT_EQ(FindFiles("INBOUND\\NOTES.TXT", "*"), Names{});
}

TEST(FileQueryTest, ExistenceSizeAndAccess) {
  ScopedWorkDir dir;
  dir.WriteFile("Data.Txt", "12345");
  dir.MakeDir("Sub");
  // An errno is planted here and looked for after the loop: the three queries must leave the
  // record of an earlier failure alone, even for names that do not exist.
  RecordOsError(EACCES);
  const struct {
    const char* name;
    bool read_write;
    // Empty when there is nothing under the name, so that a missing entry is told apart from one
    // that is no directory.
    std::optional<bool> directory;
    bool exists;
  } cases[] = {
      {"DATA.TXT", true, false, true},
      {"SUB", false, true, true},
      {"SUB\\", false, true, true},
      {"NUL", true, false, true},
      {"MISSING", false, std::nullopt, false},
      {"", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanOpenReadWrite(c.name), c.read_write) << c.name;
    EXPECT_EQ(IsDirectoryPath(c.name), c.directory) << c.name;
    EXPECT_EQ(PathExists(c.name), c.exists) << c.name;
  }
  EXPECT_EQ(LastOsError(), EACCES);
  EXPECT_EQ(FileSize("data.txt"), 5);
  // NUL is there, can be read and written, and has no bytes.
  EXPECT_EQ(FileSize("NUL"), 0);
}

TEST(FileRenameTest, RenameAndDeleteNeverTouchOtherFiles) {
  ScopedWorkDir dir;
  dir.WriteFile("outbound/.fbfabcde.new", "packet");
  dir.WriteFile("outbound/taken.pkt", "older");
  RenameFile("OUTBOUND\\.fbfabcde.new", "OUTBOUND\\FBFABCDE.PKT");
  EXPECT_EQ(dir.ReadFile("outbound/fbfabcde.pkt"), "packet");
  // A plain rename would silently replace the target; here a taken name is an error, and both
  // files keep their contents.
  EXPECT_RUN_ERROR(RenameFile("OUTBOUND\\FBFABCDE.PKT", "OUTBOUND\\TAKEN.PKT"), kFileAccessDenied);
  EXPECT_EQ(dir.ReadFile("outbound/taken.pkt"), "older");
  EXPECT_EQ(dir.ReadFile("outbound/fbfabcde.pkt"), "packet");
  EXPECT_RUN_ERROR(RenameFile("OUTBOUND\\GONE.PKT", "OUTBOUND\\X.PKT"), kFileNotFound);
  DeleteFile("OUTBOUND\\TAKEN.PKT");
  EXPECT_FALSE(dir.Exists("outbound/taken.pkt"));
  // NUL leads to the device /dev/null, which root could really remove, so deleting it has to do
  // nothing.
  DeleteFile("NUL");
  EXPECT_TRUE(fs::exists("/dev/null"));
}

// Names that a shell would take apart or expand are just names; a name is
// found without regard to case, and what is no file is not deleted.
TEST(FileRenameTest, DeleteTakesExactlyTheNamedFile) {
  for (const char* name :
       {"my file.txt", "a;b", "$(touch pwned)", "*", "it's \"quoted\"", "`id`", "a&&b|c>d"}) {
    ScopedWorkDir dir;
    dir.WriteFile(name, "x");
    // These two would be hit if a name were expanded or split: "*" would take keep.txt, and "my
    // file.txt" cut at the blank would take my.
    dir.WriteFile("keep.txt", "x");
    dir.WriteFile("my", "x");
    DeleteFile(name);
    EXPECT_FALSE(dir.Exists(name)) << name;
    EXPECT_TRUE(dir.Exists("keep.txt") && dir.Exists("my")) << name;
  }
  ScopedWorkDir dir;
  dir.WriteFile("inbound/abc.pkt", "x");
  dir.WriteFile("inbound/sub/keep", "x");
  DeleteFile("INBOUND\\ABC.PKT");
  EXPECT_FALSE(dir.Exists("inbound/abc.pkt"));
  EXPECT_RUN_ERROR(DeleteFile("INBOUND\\SUB"), kFileAccessDenied);
  EXPECT_TRUE(dir.Exists("inbound/sub/keep"));
}

// Run only as the child of the crash test below, in that test's directory.
TEST(CrashHookChild, DISABLED_ReplaceBidFile) {
  ReplaceFileAtomically("GATE_BID.BIN", "42");
}

// Runs the test above in a fresh process that stops before its k-th change
// to the file system; returns its exit status, or -signal.
int RunCrashingChild(int k) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string limit = std::to_string(k);
    // The limit goes through the environment because it has to survive the exec below.
    setenv("TARNBRIDGE_CRASH_AFTER", limit.c_str(), 1);
    // Keeps the child's own test report out of this one's output.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Starts this same program afresh, so that nothing counted so far carries over. The current
    // directory does carry over, and so the child works on this test's file. The flag is needed
    // because the test's name begins with DISABLED_, and the filter keeps every other test from
    // running.
    execl("/proc/self/exe", "tests", "--gtest_also_run_disabled_tests",
          "--gtest_filter=CrashHookChild.DISABLED_ReplaceBidFile", static_cast<char*>(nullptr));
    // Reached only if the exec failed; 127 matches none of the expected results.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The minus sign keeps signals apart from exit statuses: SIGKILL gives -9, while a normal end
  // gives 0 or more.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(CrashHookTest, ReplacementInterruptedAnywhereLeavesOldOrNewFile) {
  // The replacement's changes: create the temporary file, write, sync, rename, sync the directory.
  const struct {
    int crash_before;
    int status;
    const char* content;
  } cases[] = {{1, -SIGKILL, "41"}, {2, -SIGKILL, "41"}, {3, -SIGKILL, "41"},
               {4, -SIGKILL, "41"}, {5, -SIGKILL, "42"}, {6, 0, "42"}};
  // The rename is the fourth change. A stop before it leaves the old contents, a stop before the
  // fifth finds the new ones in place, and with a limit of 6 the child gets through all five
  // changes and ends normally.
  for (const auto& c : cases) {
    ScopedWorkDir dir;
    dir.WriteFile("Gate_Bid.Bin", "41");
    EXPECT_EQ(RunCrashingChild(c.crash_before), c.status) << c.crash_before;
    EXPECT_EQ(dir.ReadFile("Gate_Bid.Bin"), c.content) << c.crash_before;
    // A killed child cannot clear away its temporary file, but that name ends in .tmp and does not
    // match the pattern.
    EXPECT_EQ(FindFiles("", "*.BIN"), std::vector<std::string>{"Gate_Bid.Bin"}) << c.crash_before;
  }
}

}  // namespace
