/*
 * Typed reads of result-row columns that never fail: a column past the row's end, a null, or a
 * value of another kind yields 0 or a shared empty string.
 */
#include "Database.h"

namespace {
const std::string EMPTY;
}

int64_t fn_nDbInt(const DbRow& row, size_t column) {
    const auto* value = column < row.size() ? std::get_if<int64_t>(&row[column]) : nullptr;
    return value ? *value : 0;
}

const std::string& fn_sDbText(const DbRow& row, size_t column) {
    const auto* value = column < row.size() ? std::get_if<std::string>(&row[column]) : nullptr;
    return value ? *value : EMPTY;
}

const std::string& fn_sDbBytes(const DbRow& row, size_t column) {
    const auto* value = column < row.size() ? std::get_if<DbBytes>(&row[column]) : nullptr;
    return value ? value->sBytes : EMPTY;
}
