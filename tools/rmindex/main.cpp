// larkspur-rmindex [--interval MS] INPUT OUTPUT
// Writes OUTPUT: the RealMedia file INPUT with a seek index (entries every MS
// milliseconds of each stream, on keyframes; 5000 by default).
#include "RmIndexer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
constexpr std::streamoff MAX_INPUT = std::streamoff{1} << 30;

int fn_nUsage() {
    std::fprintf(stderr, "usage: larkspur-rmindex [--interval MS] INPUT OUTPUT\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    uint32_t interval = 5000;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--interval") == 0) {
        char* end = nullptr;
        unsigned long value = std::strtoul(argv[arg + 1], &end, 10);
        if (!*argv[arg + 1] || *end || value == 0 || value > 3600000)
            return fn_nUsage();
        interval = static_cast<uint32_t>(value);
        arg += 2;
    }
    if (argc - arg != 2)
        return fn_nUsage();

    std::ifstream input(argv[arg], std::ios::binary | std::ios::ate);
    if (!input || input.tellg() > MAX_INPUT) {
        std::fprintf(stderr, "larkspur-rmindex: cannot read %s (missing or over 1 GiB)\n",
                     argv[arg]);
        return 1;
    }
    input.seekg(0);
    std::vector<uint8_t> in((std::istreambuf_iterator<char>(input)),
                            std::istreambuf_iterator<char>());
    std::vector<uint8_t> out;
    std::string error;
    if (!fn_bAddRealMediaIndex(in, interval, out, error)) {
        std::fprintf(stderr, "larkspur-rmindex: %s: %s\n", argv[arg], error.c_str());
        return 1;
    }
    std::ofstream output(argv[arg + 1], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(out.data()),
                 static_cast<std::streamsize>(out.size()));
    output.close();
    if (!output) {
        std::fprintf(stderr, "larkspur-rmindex: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
