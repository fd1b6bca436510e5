// The usage records of a report (the text of a type 104 message): records of one
// element per line, "<kind>", "<name>value</name>" lines, "</kind>". Each record
// comes out as its kind, its time element and its other elements as field lines
// "name=value\n" in their order; every part is cut to its bound.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct UsageRecord {
    std::string sKind;
    std::string sTime;
    std::string sFields;
    bool operator==(const UsageRecord&) const = default;
};

// Records are kept in report order once their closing line is read. A record that
// another opening line interrupts, or that the text ends inside, is dropped; lines
// outside records and lines that are no element are skipped.
std::vector<UsageRecord> fn_vParseUsageReport(std::string_view text);
