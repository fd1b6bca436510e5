/*
 * Splits a usage report into lines and feeds them, one at a time, to a reader that tracks whether
 * it is inside a record. A tag name may hold only ASCII letters, digits and underscores. An
 * element's closing tag must match its opening tag and end the line. A record is kept only when a
 * closing line with its own name arrives.
 */
#include "UsageReportParser.h"

#include "ServerLimits.h"
#include "ServerText.h"

#include <optional>

namespace {
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name of a tag "<name>" (closing: "</name>") standing at the front of `line`,
// and the rest of the line after it.
std::optional<std::string_view> readTag(std::string_view line, bool closing,
                                        std::string_view& rest) {
    const std::string_view open = closing ? "</" : "<";
    if (!line.starts_with(open))
        return std::nullopt;
    const size_t end = line.find('>');
    // The first '>' ends the tag, so "<a>b</a>" gives the name "a" and the rest "b</a>". An empty
    // name such as "<>" is refused.
    if (end == std::string_view::npos || end == open.size())
        return std::nullopt;
    const std::string_view name = line.substr(open.size(), end - open.size());
    for (char c : name) {
        if (!isNameCharacter(c))
            return std::nullopt;
    }
    rest = line.substr(end + 1);
    return name;
}

// An element line "<name>value</name>".
bool readElement(std::string_view line, std::string_view& name, std::string_view& value) {
    std::string_view rest;
    const auto open = readTag(line, false, rest);
    if (!open)
        return false;
    // rfind takes the last "</", so "<a>x</y</a>" still closes at "</a>", with the value "x</y".
    const size_t close = rest.rfind("</");
    if (close == std::string_view::npos)
        return false;
    std::string_view after;
    const auto closeName = readTag(rest.substr(close), true, after);
    if (!closeName || *closeName != *open || !after.empty())
        return false;
    name = *open;
    value = rest.substr(0, close);
    return true;
}

class ReportReader {
public:
    void fn_vLine(std::string_view line) {
        // Lines ending in CR LF parse the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view rest;
        // Only a line that is nothing but an opening tag starts a record; "<a>x</a>" is not one
        // because text follows the tag.
        if (const auto opening = readTag(line, false, rest); opening && rest.empty()) {
            // An opening line inside a record means the record lost its end.
            m_sOpenName = std::string(*opening);
            m_cRecord = UsageRecord{};
            m_cRecord.sKind = fn_sCleanText(*opening, USAGE_KIND_MAX);
            m_bInRecord = true;
            m_bHaveTime = false;
            return;
        }
        if (!m_bInRecord)
            return;
        if (const auto closing = readTag(line, true, rest); closing && rest.empty()) {
            // A closing tag of another name, such as "</b>" inside "<a>", is ignored, and the
            // record stays open.
            if (*closing == m_sOpenName) {
                m_vRecords.push_back(std::move(m_cRecord));
                m_bInRecord = false;
            }
            return;
        }
        std::string_view name;
        std::string_view value;
        if (!readElement(line, name, value))
            return;
        // Only the first time element fills sTime. A repeated one falls through and is stored as
        // an ordinary field.
        if (name == "time" && !m_bHaveTime) {
            m_cRecord.sTime = fn_sCleanText(value, USAGE_TIME_MAX);
            m_bHaveTime = true;
            return;
        }
        std::string field = fn_sCleanText(name, USAGE_FIELD_NAME_MAX);
        field += '=';
        field += fn_sCleanText(value, USAGE_FIELD_VALUE_MAX);
        field += '\n';
        // A field that would take the fields past USAGE_FIELDS_MAX is dropped whole. A later,
        // shorter field may still fit.
        if (m_cRecord.sFields.size() + field.size() <= USAGE_FIELDS_MAX)
            m_cRecord.sFields += field;
    }
    // A record still open when the text ends is not included.
    std::vector<UsageRecord> fn_vTake() { return std::move(m_vRecords); }

private:
    std::vector<UsageRecord> m_vRecords;
    UsageRecord m_cRecord;
    std::string m_sOpenName;
    bool m_bInRecord = false;
    bool m_bHaveTime = false;
};
} // namespace

std::vector<UsageRecord> fn_vParseUsageReport(std::string_view text) {
    ReportReader reader;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        reader.fn_vLine(text.substr(0, end));
        // With no newline left, the whole remainder is the last line, so text without a final
        // newline still has that line read.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return reader.fn_vTake();
}
