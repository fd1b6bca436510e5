// The one way functions report why they failed: an optional `std::string* error`
// out-parameter (null when the caller does not care), set only on failure.
#pragma once

#include <string>
#include <string_view>

// Stores `reason` in `*error` when given and returns false, so that a function that
// returns bool can end with `return fn_bSetError(error, "...");`.
inline bool fn_bSetError(std::string* error, std::string_view reason) {
    if (error)
        error->assign(reason);
    return false;
}
