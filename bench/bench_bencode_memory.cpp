// Peak memory of decoding 1 MiB hostile bencode bodies (streams of the smallest
// values) and of 1 MiB real shapes, each decoded in a child process of its own.
// Prints the peak growth of the resident set and its ratio to the input's length.
#include "BencodeDecoder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr size_t INPUT_SIZE = 1024 * 1024;

std::string repeated(const std::string& open, const std::string& item) {
    std::string text = open;
    while (text.size() + item.size() < INPUT_SIZE)
        text += item;
    return text + "e";
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

// Decodes in a child; the growth of the peak resident set in KiB, or -1.
long peakGrowthKiB(const std::string& input, bool& decoded) {
    int result[2];
    if (pipe(result) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        // The decoder's failure line is no figure.
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(1);
        const long before = statusKiB("VmRSS:");
        long report[2] = {0, 0};
        {
            auto root =
                fn_pDecodeBencode(reinterpret_cast<const uint8_t*>(input.data()), input.size());
            report[1] = root != nullptr;
        }
        report[0] = statusKiB("VmHWM:") - before;
        _exit(write(result[1], report, sizeof(report)) == sizeof(report) ? 0 : 1);
    }
    close(result[1]);
    long report[2] = {-1, 0};
    const bool read = ::read(result[0], report, sizeof(report)) == sizeof(report);
    close(result[0]);
    waitpid(child, nullptr, 0);
    decoded = report[1] != 0;
    return read ? report[0] : -1;
}
} // namespace

int main() {
    const struct {
        const char* what;
        std::string input;
    } cases[] = {
        {"empty strings", repeated("l", "0:")},
        {"empty lists", repeated("l", "le")},
        {"small integers", repeated("l", "i0e")},
        {"empty keys", repeated("d", "0:le")},
        {"tracker peer dictionaries",
         "d8:intervali1800e5:peers" +
             repeated("l", "d2:ip9:192.0.2.74:porti51413e7:peer id20:-XX0001-abcdefghijkle") + "e"},
        {"torrent file list",
         "d5:files" + repeated("l", "d6:lengthi123456789e4:pathl5:Disc110:film01.mkvee") + "e"},
    };
    int status = 0;
    for (const auto& c : cases) {
        bool decoded = false;
        const long kib = peakGrowthKiB(c.input, decoded);
        if (kib < 0) {
            std::printf("bencode memory: %s: no measurement\n", c.what);
            status = 1;
            continue;
        }
        std::printf("bencode memory: %-26s %7zu bytes: peak +%6.1f MiB (%5.1f x input), %s\n",
                    c.what, c.input.size(), kib / 1024.0, kib * 1024.0 / c.input.size(),
                    decoded ? "decoded" : "refused");
    }
    return status;
}
