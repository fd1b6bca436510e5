/*
 * Converts between raw index bytes and VODTaskIndexRecord values, and loads the index file.
 * Decoding leaves out unusable records instead of failing the whole index. Encoding pads each
 * record with zeros and cuts names short so that every name stays NUL-terminated.
 */
#include "VODTaskIndexRecords.h"

#include "WholeFile.h"

#include <algorithm>
#include <cstring>

bool fn_bValidStateName(const std::string& name) {
    // Refusing '/', "." and ".." keeps a state name from naming a path outside the media folder.
    return !name.empty() && name.size() < VOD_INDEX_NAME_SIZE && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<VODTaskIndexRecord> fn_vDecodeIndexRecords(const uint8_t* data, size_t size) {
    std::vector<VODTaskIndexRecord> records;
    // at never exceeds size, so size - at cannot wrap; a trailing partial record ends the loop.
    for (size_t at = 0; size - at >= VOD_INDEX_RECORD_SIZE; at += VOD_INDEX_RECORD_SIZE) {
        const uint8_t* record = data + at;
        const char* name = reinterpret_cast<const char*>(record + 20);
        size_t length = strnlen(name, VOD_INDEX_NAME_SIZE);
        // No NUL within the 256 name bytes means the name is unterminated, so the record is
        // skipped.
        if (length == VOD_INDEX_NAME_SIZE)
            continue;
        VODTaskIndexRecord decoded;
        std::memcpy(decoded.aInfoHash, record, 20);
        decoded.sStateName.assign(name, length);
        if (fn_bValidStateName(decoded.sStateName))
            records.push_back(std::move(decoded));
    }
    return records;
}

std::vector<uint8_t> fn_vEncodeIndexRecords(const std::vector<VODTaskIndexRecord>& records) {
    // Zero fill supplies the NUL terminator and padding after each name.
    std::vector<uint8_t> bytes(records.size() * VOD_INDEX_RECORD_SIZE, 0);
    uint8_t* at = bytes.data();
    for (const VODTaskIndexRecord& record : records) {
        std::memcpy(at, record.aInfoHash, 20);
        std::memcpy(at + 20, record.sStateName.data(),
                    std::min(record.sStateName.size(), VOD_INDEX_NAME_SIZE - 1));
        at += VOD_INDEX_RECORD_SIZE;
    }
    return bytes;
}

bool fn_bReadIndexFile(const std::string& path, std::vector<VODTaskIndexRecord>& records) {
    records.clear();
    std::vector<uint8_t> bytes;
    switch (fn_eReadWholeFile(path, VOD_INDEX_MAX_SIZE, bytes)) {
    case FILE_READ_OK:
        records = fn_vDecodeIndexRecords(bytes.data(), bytes.size());
        return true;
    case FILE_READ_MISSING:
        // A missing index is not an error; it reads as an empty list.
        return true;
    case FILE_READ_UNOPENED:
    case FILE_READ_TOO_LARGE:
    case FILE_READ_FAILED:
        break;
    }
    return false;
}
