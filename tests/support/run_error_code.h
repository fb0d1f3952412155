// The code of the DOS run-time error that an action raises; 0 for none.
#pragma once

#include <functional>

int RunErrorCodeOf(const std::function<void()>& action);
