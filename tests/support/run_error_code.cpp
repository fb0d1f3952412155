/*
 * Runs an action and turns a thrown RunError into its code; other exceptions pass on to the
 * caller.
 */
#include "support/run_error_code.h"

#include "platform/run_error.h"

int RunErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.code();
  }
  return 0;
}
