// Cutting user and peer texts to a number of characters.
#pragma once

#include <QString>

#include <cstddef>

// The first `maxChars` characters of `text`; never splits a surrogate pair.
[[nodiscard]] QString fn_qsCutToChars(const QString& text, size_t maxChars);
