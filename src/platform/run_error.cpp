/*
 * Raises run-time errors and keeps what the fatal report needs after the throw. The Raise
 * functions end in RaiseRunError or RaiseRunErrorOn, which store the errno value and the file
 * before throwing a RunError that carries the code and the source location. GetExtendedError later
 * derives its answer from the stored errno value alone, so a RecordOsError call in between changes
 * the result.
 */
#include "platform/run_error.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "source_ids.inc"

namespace {

int last_os_error = 0;
std::string last_error_file;

std::string_view RelativeToSourceRoot(std::string_view file) {
  constexpr std::string_view kRoot = TARNBRIDGE_SOURCE_ROOT;
  if (file.starts_with(kRoot)) file.remove_prefix(kRoot.size());
  return file;
}

}  // namespace

std::uint16_t SegmentOfSourceFile(std::string_view file_name) {
  const std::string_view relative = RelativeToSourceRoot(file_name);
  // Numbers follow the order of kSourceFiles: a match on its third entry gives 3, and reordering
  // the list renumbers the locations. Only an exact match of the whole relative path counts.
  std::uint16_t segment = 1;
  for (const char* known : kSourceFiles) {
    if (relative == known) return segment;
    ++segment;
  }
  return 0;
}

ErrorLocation LocationOf(const std::source_location& where) {
  return ErrorLocation{SegmentOfSourceFile(where.file_name()),
                       static_cast<std::uint16_t>(where.line())};
}

int DosCodeForErrno(int os_error, int fallback) {
  switch (os_error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kFileAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWriteError;
    default:
      // EIO, for example, gives 100 when the caller passes the read code and 101 when it passes
      // the write code, while ENOSPC gives 101 whatever the fallback.
      return fallback;
  }
}

void RecordOsError(int os_error) {
  last_os_error = os_error;
}

int LastOsError() {
  return last_os_error;
}

void RecordErrorFile(std::string_view path) {
  last_error_file = path;
}

// The reference follows later changes: the next error raised overwrites or clears the text, so
// copy it to keep it.
const std::string& LastErrorFile() {
  return last_error_file;
}

void RaiseRunError(int code, int os_error, std::source_location where) {
  // Without this the report would name the file of an earlier error.
  last_error_file.clear();
  RecordOsError(os_error);
  throw RunError(code, LocationOf(where), os_error);
}

void RaiseRunErrorOn(const std::string& path, int code, int os_error, std::source_location where) {
  last_error_file = path;
  RecordOsError(os_error);
  throw RunError(code, LocationOf(where), os_error);
}

void RaiseFileError(const std::string& path, int os_error, int fallback,
                    std::source_location where) {
  // Passing `where` on keeps the location of the original caller; left out, the default argument
  // would record this line instead.
  RaiseRunErrorOn(path, DosCodeForErrno(os_error, fallback), os_error, where);
}

void RaiseOsError(int os_error, int fallback, std::source_location where) {
  RaiseRunError(DosCodeForErrno(os_error, fallback), os_error, where);
}

namespace {

// DOS error classes, suggested actions and loci (interrupt 21h function 59h).
enum : std::uint8_t {
  kClassOutOfResource = 1,
  kClassTemporary = 2,
  kClassAuthorization = 3,
  kClassHardware = 5,
  kClassApplication = 7,
  kClassNotFound = 8,
  kClassMedia = 11,
  kClassAlreadyExists = 12,
  kClassUnknown = 13,
};
enum : std::uint8_t {
  kActionDelayRetry = 2,
  kActionUser = 3,
  kActionAbort = 4,
  kActionRetryAfterAction = 7,
};
enum : std::uint8_t {
  kLocusUnknown = 1,
  kLocusBlockDevice = 2,
  kLocusMemory = 5,
};

}  // namespace

ExtendedErrorInfo GetExtendedError() {
  switch (last_os_error) {
    // No error recorded: class, action and locus are all 0.
    case 0:
      return {};
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENODEV:
    case ENXIO:
      return {kClassNotFound, kActionUser, kLocusBlockDevice};
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return {kClassAuthorization, kActionUser, kLocusBlockDevice};
    // Grouped apart from EACCES here, though DosCodeForErrno gives both the same code, 5.
    case EROFS:
      return {kClassMedia, kActionRetryAfterAction, kLocusBlockDevice};
    case EEXIST:
    case ENOTEMPTY:
      return {kClassAlreadyExists, kActionUser, kLocusBlockDevice};
    case EMFILE:
    case ENFILE:
      return {kClassOutOfResource, kActionAbort, kLocusUnknown};
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      // A full disk thus reports class 1, action 4, locus 2; running out of memory differs only in
      // its locus, 5.
      return {kClassOutOfResource, kActionAbort, kLocusBlockDevice};
    case ENOMEM:
      return {kClassOutOfResource, kActionAbort, kLocusMemory};
    case EIO:
      return {kClassHardware, kActionAbort, kLocusBlockDevice};
    case EAGAIN:
    case EBUSY:
    case EINTR:
      return {kClassTemporary, kActionDelayRetry, kLocusUnknown};
    case EBADF:
    case EINVAL:
    case EXDEV:
      return {kClassApplication, kActionAbort, kLocusUnknown};
    default:
      return {kClassUnknown, kActionAbort, kLocusUnknown};
  }
}
