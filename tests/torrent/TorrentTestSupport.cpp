/*
 * Writes bencode by hand: strings as length:bytes, integers as i<decimal>e, and lists and
 * dictionaries as already-encoded items between l or d and e. dict writes keys in the given order,
 * with no sorting or duplicate check.
 */
#include "TorrentTestSupport.h"

namespace tt {

std::string str(const std::string& bytes) {
    return std::to_string(bytes.size()) + ":" + bytes;
}

std::string num(int64_t value) {
    std::string text = "i";
    text += std::to_string(value);
    text += 'e';
    return text;
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "l";
    for (const std::string& item : items)
        out += item;
    return out + "e";
}

std::string list(std::initializer_list<std::string> items) {
    return list(std::vector<std::string>(items));
}

// Values must already be encoded; only the keys are encoded here.
std::string dict(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = "d";
    for (const auto& [key, value] : entries)
        out += str(key) + value;
    return out + "e";
}

std::string dict(std::initializer_list<std::pair<std::string, std::string>> entries) {
    return dict(std::vector<std::pair<std::string, std::string>>(entries));
}

} // namespace tt
