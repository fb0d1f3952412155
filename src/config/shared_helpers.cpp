#include "config/shared_helpers.h"

#include <array>

#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// DOS looks a directory up by its name cut to this length.
constexpr std::size_t kMaxDirName = 67;

// Puts the last two decimal digits of each value at its place in `text`.
template <std::size_t kCount>
void PutTwoDigits(std::string& text, const int (&values)[kCount],
                  const std::size_t (&places)[kCount]) {
  for (std::size_t i = 0; i < kCount; ++i) {
    const int value = values[i] % 100;
    text[places[i]] = static_cast<char>('0' + value / 10);
    text[places[i] + 1] = static_cast<char>('0' + value % 10);
  }
}

}  // namespace

// Both stamps are written for every converted message, so they are put
// together in place.
std::string FidoDateStamp() {
  const DateTime now = GetDateTime();
  std::string stamp = "dd MMM yy  hh:mm:ss";
  stamp.replace(3, 3, kMonthNames[now.month - 1]);
  PutTwoDigits(stamp, {now.day, now.year, now.hour, now.minute, now.second}, {0, 7, 11, 14, 17});
  return stamp;
}

std::string RouteStamp() {
  const DateTime utc = GetUtcDateTime();
  std::string stamp = "yymmdd/hhmmZ";
  PutTwoDigits(stamp, {utc.year, utc.month, utc.day, utc.hour, utc.minute}, {0, 2, 4, 7, 9});
  return stamp;
}

bool FileExists(std::string_view name) {
  return !name.empty() && CanOpenReadWrite(name);
}

// DOS appends "." to find a directory named with or without a trailing
// backslash; the name mapping ignores a trailing separator to the same end.
bool DirExists(std::string_view name) {
  name = name.substr(0, kMaxDirName);
  if (name.empty()) return false;
  return IsDirectoryPath(name).value_or(false);
}

namespace {

std::size_t TrimmedLength(std::string_view text) {
  for (std::size_t end = text.size(); end > 0; --end) {
    const auto code = static_cast<unsigned char>(text[end - 1]);
    if (code >= 33 && code <= 122) return end;
  }
  return 0;
}

}  // namespace

std::string TrimTail(std::string_view text) {
  return std::string(text.substr(0, TrimmedLength(text)));
}

void TrimTailInPlace(std::string& text) {
  text.resize(TrimmedLength(text));
}
