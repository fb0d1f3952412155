// Run-time errors of the DOS machine. Every checked operation of the platform
// layer that fails raises one: the DOS error code, the place of the failing
// call in the gateway's source, and the operating system's error, which the
// fatal error report reads back as the extended error information.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

// DOS and run-time error codes that the platform raises.
enum DosErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kInvalidNumericFormat = 106,
  kRangeCheckError = 201,
  kHeapOverflowError = 203,
  kInvalidPointerOperation = 204,
};

// Printed as segment:offset: the number of the source file in the build and
// the line of the failing call.
struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

ErrorLocation LocationOf(const std::source_location& where);
// The segment of a source file: its position in the build's list of library
// sources, counted from 1; 0 for a file outside the library (a test, a header).
std::uint16_t SegmentOfSourceFile(std::string_view file_name);

class RunError : public std::exception {
 public:
  RunError(int code, ErrorLocation where, int os_error)
      : code_(code), where_(where), os_error_(os_error) {}
  int code() const { return code_; }
  ErrorLocation where() const { return where_; }
  int os_error() const { return os_error_; }
  const char* what() const noexcept override { return "run-time error"; }

 private:
  int code_;
  ErrorLocation where_;
  int os_error_;
};

// The DOS code for an errno value: ENOENT 2; ENOTDIR, ENAMETOOLONG and ELOOP
// 3; EMFILE and ENFILE 4; EACCES, EPERM, EROFS, EISDIR and ETXTBSY 5; ENOSPC,
// EFBIG and EDQUOT 101; any other value gives `fallback`, the code for the
// kind of operation (100 for a read, 101 for a write). A missing directory
// on open is told apart by the file services, since POSIX says ENOENT.
int DosCodeForErrno(int os_error, int fallback);

// Remembers os_error as the last OS error and throws RunError.
[[noreturn]] void RaiseRunError(int code, int os_error,
                                std::source_location where = std::source_location::current());
// The same with the code derived from errno (fallback for unmapped values).
[[noreturn]] void RaiseOsError(int os_error, int fallback,
                               std::source_location where = std::source_location::current());
// The same for an operation on a named file (its Linux path), which the
// fatal error report then names; the two above name no file.
[[noreturn]] void RaiseRunErrorOn(const std::string& path, int code, int os_error,
                                  std::source_location where = std::source_location::current());
[[noreturn]] void RaiseFileError(const std::string& path, int os_error, int fallback,
                                 std::source_location where = std::source_location::current());

// The last OS error seen by the platform (errno value, 0 when none). Kept so
// that the fatal error report describes the failing operation.
void RecordOsError(int os_error);
int LastOsError();

// The file (its Linux path) of the last run-time error raised, kept for the
// fatal report; empty when the error concerns no file.
void RecordErrorFile(std::string_view path);
const std::string& LastErrorFile();

// Get Extended Error Information: class, suggested action and locus, the DOS
// values for the condition of the last OS error (0 where DOS has none).
struct ExtendedErrorInfo {
  std::uint8_t error_class = 0;
  std::uint8_t action = 0;
  std::uint8_t locus = 0;
};
ExtendedErrorInfo GetExtendedError();
