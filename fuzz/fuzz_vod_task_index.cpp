// The task-index reader over arbitrary file contents: whole 276-byte records only,
// names that stay inside the media folder, and a stable re-encoding.
#include "FuzzMemFile.h"
#include "VODTaskIndexRecords.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<VODTaskIndexRecord> records;
    if (!fn_bReadIndexFile(fn_sFuzzMemFile(std::vector<uint8_t>(data, data + size)), records))
        std::abort();
    if (records.size() > size / VOD_INDEX_RECORD_SIZE)
        std::abort();
    for (const VODTaskIndexRecord& record : records)
        if (!fn_bValidStateName(record.sStateName))
            std::abort();
    const std::vector<uint8_t> encoded = fn_vEncodeIndexRecords(records);
    const std::vector<VODTaskIndexRecord> again =
        fn_vDecodeIndexRecords(encoded.data(), encoded.size());
    if (again.size() != records.size())
        std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].sStateName != records[i].sStateName ||
            std::memcmp(again[i].aInfoHash, records[i].aInfoHash, 20) != 0)
            std::abort();
    return 0;
}
