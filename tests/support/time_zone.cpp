#include "support/time_zone.h"

#include <time.h>

#include <cstdlib>

namespace {

void SetZone(const char* zone) {
  if (zone == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", zone, 1);
  }
  tzset();
}

// Before any test, and before any child process is started.
const bool kTestZoneSet = (SetZone(kTestTimeZone), true);

}  // namespace

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* current = std::getenv("TZ")) previous_ = current;
  SetZone(zone);
}

ScopedTimeZone::~ScopedTimeZone() {
  SetZone(previous_ ? previous_->c_str() : nullptr);
}
