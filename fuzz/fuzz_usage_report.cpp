// Reads any text as a usage report and checks every record the server would store:
// each part within its bound and clean, field lines of the form name=value.
#include "FuzzCheck.h"
#include "ServerLimits.h"
#include "ServerText.h"
#include "UsageReportParser.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<UsageRecord> records = fn_vParseUsageReport(text);
    // Every record takes at least its opening and its closing line.
    check(records.size() <=
          static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) / 2 + 1);
    for (const UsageRecord& record : records) {
        check(!record.sKind.empty() && record.sKind.size() <= USAGE_KIND_MAX);
        check(fn_sCleanText(record.sKind, USAGE_KIND_MAX) == record.sKind);
        check(record.sTime.size() <= USAGE_TIME_MAX);
        check(fn_sCleanText(record.sTime, USAGE_TIME_MAX) == record.sTime);
        check(record.sFields.size() <= USAGE_FIELDS_MAX);
        std::string_view fields = record.sFields;
        while (!fields.empty()) {
            const size_t end = fields.find('\n');
            check(end != std::string_view::npos);
            const std::string_view line = fields.substr(0, end);
            const size_t equals = line.find('=');
            check(equals != std::string_view::npos && equals > 0 && equals <= USAGE_FIELD_NAME_MAX);
            const std::string_view value = line.substr(equals + 1);
            check(value.size() <= USAGE_FIELD_VALUE_MAX);
            check(fn_sCleanText(value, USAGE_FIELD_VALUE_MAX) == value);
            fields.remove_prefix(end + 1);
        }
    }
    return 0;
}
