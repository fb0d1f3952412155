/*
 * Tells the time and makes the program wait, from the system or from one file-level virtual clock
 * whose in_use flag is checked on each call. Calendar dates become day counts and back by plain
 * arithmetic, without the zone rules. On the virtual clock a wait adds to the stored milliseconds
 * and returns without sleeping, so the next time read shows it. UseVirtualClock has to come first,
 * because SetVirtualDateTime alone leaves real time in force.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/screen_hooks.h"
#include "platform/stop_signals.h"

namespace {

struct VirtualClock {
  bool in_use = false;
  std::int64_t milliseconds = 0;  // since 1970-01-01 00:00, read as local time
  std::vector<unsigned> delays;
  int retrace_waits = 0;
};

VirtualClock virtual_clock;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that a leap day falls at the year's end: January 2024 belongs
  // to year 2023.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is shifted first to round down: year -1
  // gives era -1 and year_of_era 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // With March as month 0, the fraction gives the days before the month: for April, (153 + 2) / 5
  // = 31.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

DateTime CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // The leap days are taken out before dividing by 365. Day 1460, the 29 February that ends the
  // fourth year, gives (1460 - 1) / 365 = 3 and so stays in that year.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Day 306 gives mp = 1532 / 153 = 10, hence January, and the day of the month is 306 - 306 + 1 =
  // 1.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  DateTime date;
  date.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year =
      static_cast<int>(static_cast<std::int64_t>(year_of_era) + era * 400 + (date.month <= 2));
  return date;
}

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

std::int64_t MillisecondsOf(const DateTime& when) {
  const std::int64_t days =
      DaysFromCivil(when.year, static_cast<unsigned>(when.month), static_cast<unsigned>(when.day));
  const std::int64_t seconds = when.hour * 3600 + when.minute * 60 + when.second;
  return days * kMillisecondsPerDay + seconds * 1000;
}

DateTime DateTimeOf(std::int64_t milliseconds) {
  std::int64_t days = milliseconds / kMillisecondsPerDay;
  std::int64_t rest = milliseconds % kMillisecondsPerDay;
  // Moments before 1970 leave a negative remainder, which borrows a day: -1000 ms becomes day -1
  // with 86399000 ms left, that is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kMillisecondsPerDay;
    --days;
  }
  DateTime when = CivilFromDays(days);
  const std::int64_t seconds = rest / 1000;
  when.hour = static_cast<int>(seconds / 3600);
  when.minute = static_cast<int>(seconds / 60 % 60);
  when.second = static_cast<int>(seconds % 60);
  return when;
}

void SleepMilliseconds(unsigned milliseconds) {
  // The split keeps the nanoseconds below one second, as nanosleep requires: 1500 ms is 1 s and
  // 500000000 ns. An interrupted sleep writes the unslept time back here, so the loop waits only
  // for the rest.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) StopIfSignalled();
}

DateTime FromFields(const tm& fields) {
  return DateTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                  fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

// The virtual clock keeps local time; the zone rules say which moment it is.
time_t MomentOfLocal(const DateTime& local) {
  tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  // A negative value makes mktime work out from the zone rules whether daylight saving time
  // applies.
  fields.tm_isdst = -1;
  return mktime(&fields);
}

// The local fields of the last second asked for: the zone's rules cost
// more than the rest of a message's header, and the export stamps every
// message. The zone tzset() read last is part of the key, so that a zone
// set anew is never answered from the one before.
struct LocalSecond {
  time_t moment = -1;
  long zone_offset = 0;
  const char* zone_names[2] = {nullptr, nullptr};
  DateTime fields;

  // The zone names are compared as pointers, not as text.
  bool Holds(time_t now) const {
    return now == moment && zone_offset == timezone && zone_names[0] == tzname[0] &&
           zone_names[1] == tzname[1];
  }
};

LocalSecond last_local_second;

}  // namespace

DateTime GetDateTime() {
  if (virtual_clock.in_use) return DateTimeOf(virtual_clock.milliseconds);
  const time_t now = time(nullptr);
  LocalSecond& last = last_local_second;
  if (!last.Holds(now)) {
    tm local{};
    localtime_r(&now, &local);
    last = {now, timezone, {tzname[0], tzname[1]}, FromFields(local)};
  }
  return last.fields;
}

// UTC needs no zone rules: the moment's calendar fields are arithmetic.
DateTime GetUtcDateTime() {
  // Virtual time is local, so it goes through mktime to find the moment before being split into
  // UTC fields.
  const time_t now = virtual_clock.in_use ? MomentOfLocal(GetDateTime()) : time(nullptr);
  return DateTimeOf(static_cast<std::int64_t>(now) * 1000);
}

std::uint64_t ClockMilliseconds() {
  if (virtual_clock.in_use) return static_cast<std::uint64_t>(virtual_clock.milliseconds);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1'000'000);
}

// The screen is presented and a pending stop signal handled before the wait, on either clock. A
// delay of 0 is recorded too.
void Delay(unsigned milliseconds) {
  PresentScreen();
  StopIfSignalled();
  if (!virtual_clock.in_use) {
    SleepMilliseconds(milliseconds);
    return;
  }
  virtual_clock.milliseconds += milliseconds;
  virtual_clock.delays.push_back(milliseconds);
}

// Counted apart from the delays: a virtual wait adds 14 ms but no entry to RecordedDelays.
void WaitRetrace() {
  PresentScreen();
  if (!virtual_clock.in_use) {
    SleepMilliseconds(kRetraceMilliseconds);
    return;
  }
  virtual_clock.milliseconds += kRetraceMilliseconds;
  ++virtual_clock.retrace_waits;
}

void UseVirtualClock(const DateTime& start) {
  virtual_clock = VirtualClock{};
  virtual_clock.in_use = true;
  virtual_clock.milliseconds = MillisecondsOf(start);
}

// Moves the time only; the recorded delays and the retrace count stay.
void SetVirtualDateTime(const DateTime& now) {
  virtual_clock.milliseconds = MillisecondsOf(now);
}

void UseRealClock() {
  virtual_clock = VirtualClock{};
}

// The reference is to the live list, so later delays, ClearClockRecord and a change of clock show
// through it.
const std::vector<unsigned>& RecordedDelays() {
  return virtual_clock.delays;
}

int RetraceWaitCount() {
  return virtual_clock.retrace_waits;
}

void ClearClockRecord() {
  virtual_clock.delays.clear();
  virtual_clock.retrace_waits = 0;
}
