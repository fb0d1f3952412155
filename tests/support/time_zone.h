// The time zone the tests read the clock in. The whole test program runs in
// a zone one hour ahead of UTC without summer time, the zone of the
// documented routing-line examples, whatever the machine's own zone is.
#pragma once

#include <optional>
#include <string>

// POSIX TZ value of that zone.
inline constexpr char kTestTimeZone[] = "<+01>-1";

// Sets TZ for its lifetime and puts the previous value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};
