// Found paths collected for the record: handed on in batches of FLUSH_SIZE, and the
// rest once more when the scan of a root ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CFoundBatch {
public:
    static constexpr size_t FLUSH_SIZE = 20;
    // Writes one batch; false when it could not be written.
    using Flush = std::function<bool(const std::vector<std::string>& batch)>;

    explicit CFoundBatch(Flush flush) : m_fnFlush(std::move(flush)) {}

    // False when the flush this addition caused failed.
    [[nodiscard]] bool fn_bAdd(std::string path);
    // Flushes what is left (nothing when empty).
    [[nodiscard]] bool fn_bFinish();

private:
    Flush m_fnFlush;
    std::vector<std::string> m_vPaths;
};
