/*
 * Checks how run-time errors get their code and their place. An OS error is mapped to a DOS code,
 * or to the caller's fallback, and thrown as a RunError whose segment is the source file's number
 * and whose offset is the line. The last OS error is kept in shared state, from which
 * GetExtendedError draws its description.
 */
#include "platform/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/types.h"

TEST(RunErrorTest, SourceFilesAreNumberedInBuildOrder) {
  const std::uint16_t files = SegmentOfSourceFile("src/platform/files.cpp");
  const std::uint16_t run_error = SegmentOfSourceFile("src/platform/run_error.cpp");
  EXPECT_GT(files, 0);
  EXPECT_LT(files, run_error);  // the list is sorted by path
  EXPECT_EQ(SegmentOfSourceFile(TARNBRIDGE_SOURCE_ROOT "src/platform/files.cpp"), files);
  EXPECT_EQ(SegmentOfSourceFile("src/platform/files.h"), 0);
  EXPECT_EQ(SegmentOfSourceFile("/elsewhere/src/platform/files.cpp"), 0);
}

TEST(RunErrorTest, RaisedErrorCarriesCodeLineAndOsError) {
  RecordOsError(0);
  // Two lines down is the RaiseOsError call; a line put in between breaks the check of the offset.
  const unsigned line = __LINE__ + 2;
  try {
    RaiseOsError(ENOTDIR, kDiskReadError);
    FAIL() << "no run-time error";
  } catch (const RunError& error) {
    // ENOTDIR has a code of its own, so the fallback kDiskReadError is not used.
    EXPECT_EQ(error.code(), kPathNotFound);
    EXPECT_EQ(error.where().offset, line);
    EXPECT_EQ(error.where().segment, 0);  // a test file is not part of the library
    EXPECT_EQ(error.os_error(), ENOTDIR);
  }
  EXPECT_EQ(LastOsError(), ENOTDIR);
}

TEST(RunErrorTest, ErrnoValuesMapToDosCodes) {
  const struct {
    int os_error;
    int code;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},   {EPERM, 5}, {EROFS, 5},
      {EISDIR, 5}, {ETXTBSY, 5}, {ENOSPC, 101}, {EFBIG, 101}, {EDQUOT, 101}, {EIO, 77},
  };
  // EIO has no code of its own here, so it gives back the fallback of 77.
  for (const auto& c : cases) {
    EXPECT_EQ(DosCodeForErrno(c.os_error, 77), c.code) << "errno " << c.os_error;
  }
}

TEST(RunErrorTest, ExtendedErrorDescribesLastOsError) {
  const struct {
    int os_error;
    ExtendedErrorInfo info;
  } cases[] = {
      {0, {0, 0, 0}},      {ENOENT, {8, 3, 2}}, {ENOTDIR, {8, 3, 2}},
      {EACCES, {3, 3, 2}}, {ENOSPC, {1, 4, 2}}, {EIO, {5, 4, 2}},
  };
  for (const auto& c : cases) {
    RecordOsError(c.os_error);
    const ExtendedErrorInfo info = GetExtendedError();
    EXPECT_EQ(info.error_class, c.info.error_class) << "errno " << c.os_error;
    EXPECT_EQ(info.action, c.info.action) << "errno " << c.os_error;
    EXPECT_EQ(info.locus, c.info.locus) << "errno " << c.os_error;
  }
  // Clears the shared state for the tests that follow.
  RecordOsError(0);
}

TEST(RunErrorTest, TableIndexOutOfRangeIsARangeErrorAtTheIndexingLine) {
  // Indexes run from 1 to 50: both ends work, while 0, 51 and -1 raise.
  Table<int, 50> table;
  table[1] = 7;
  table[50] = 8;
  EXPECT_EQ(table[1] + table[50], 15);
  for (const int index : {0, 51, -1}) {
    const unsigned line = __LINE__ + 2;
    try {
      table[index] = 1;
      ADD_FAILURE() << "no range error for " << index;
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kRangeCheckError);
      EXPECT_EQ(error.where().offset, line);
    }
  }
}
