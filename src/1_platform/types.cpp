/*
 * Turns a failed range check into a run error reported at `where`.
 */
#include "1_platform/types.h"

#include "1_platform/run_error.h"

void RaiseRangeError(std::source_location where) {
  RaiseRunError(kRangeCheckError, 0, where);
}
