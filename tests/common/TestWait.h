// Bounded waits for tests: a guard against hanging, never a timing.
#pragma once

#include <functional>

// Polls the condition every millisecond until it holds or the time limit passes;
// false when the limit passed.
bool fn_bWaitFor(const std::function<bool()>& condition, int timeoutMs = 20000);
