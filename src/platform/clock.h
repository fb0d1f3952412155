// The machine's clock: local date and time, millisecond delays and the wait
// for the display's vertical retrace. Tests install a virtual clock on which
// delays advance virtual time and are recorded instead of waited for.
#pragma once

#include <cstdint>
#include <vector>

struct DateTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

DateTime GetDateTime();
// The same moment in UTC, through the machine's time zone (TZ).
DateTime GetUtcDateTime();
// Milliseconds since an arbitrary start; real or virtual. Seeds generators.
std::uint64_t ClockMilliseconds();

// Presents the screen (the program waits), then pauses.
void Delay(unsigned milliseconds);
// Waits for the start of the next vertical retrace: one frame, about 14 ms.
void WaitRetrace();

constexpr unsigned kRetraceMilliseconds = 14;

// Test support: a virtual clock that starts at `start` and advances only by
// Delay and WaitRetrace.
void UseVirtualClock(const DateTime& start);
void SetVirtualDateTime(const DateTime& now);
void UseRealClock();
// Delays made on the virtual clock, in order, and the number of retrace waits.
const std::vector<unsigned>& RecordedDelays();
int RetraceWaitCount();
void ClearClockRecord();
