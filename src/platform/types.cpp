/*
 * Passes a failed range check on as a run error, keeping the caller's location.
 */
#include "platform/types.h"

#include "platform/run_error.h"

void RaiseRangeError(std::source_location where) {
  RaiseRunError(kRangeCheckError, 0, where);
}
