// Helpers for tests that handle torrents: bencoded text built by hand. Independent
// SHA-1 and hexadecimal texts come from tests/common.
#pragma once

#include "TestDigest.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tt {

// Bencoded texts, written without the code under test.
std::string str(const std::string& bytes);
std::string num(int64_t value);
std::string list(std::initializer_list<std::string> items);
std::string list(const std::vector<std::string>& items);
// Entries in the given order (not sorted).
std::string dict(std::initializer_list<std::pair<std::string, std::string>> entries);
std::string dict(const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace tt
