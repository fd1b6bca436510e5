// larkspur-rmindex [--interval MS] INPUT OUTPUT
// Writes OUTPUT: the RealMedia file INPUT with a seek index (entries every MS
// milliseconds of each stream, on keyframes; 5000 by default).
#include "Diagnostics.h"
#include "RmIndexer.h"
#include "WholeFile.h"

#include <cstdlib>
#include <cstring>

namespace {
// Size limit, 1 << 30 bytes, passed to the whole-file reader.
constexpr size_t MAX_INPUT = size_t{1} << 30;

int fn_nUsage() {
    fn_vPrintDiag(DIAG_FRONT_END, "usage: larkspur-rmindex [--interval MS] INPUT OUTPUT\n");
    // Exit status 2 marks bad arguments; read, index and write failures return 1.
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    uint32_t interval = 5000;
    int arg = 1;
    // --interval is recognised only as the first argument.
    if (arg + 1 < argc && std::strcmp(argv[arg], "--interval") == 0) {
        char* end = nullptr;
        unsigned long value = std::strtoul(argv[arg + 1], &end, 10);
        // Rejects an empty value, trailing characters, zero and anything above 3600000.
        if (!*argv[arg + 1] || *end || value == 0 || value > 3600000)
            return fn_nUsage();
        interval = static_cast<uint32_t>(value);
        arg += 2;
    }
    // Exactly INPUT and OUTPUT must remain after the option.
    if (argc - arg != 2)
        return fn_nUsage();

    std::vector<uint8_t> in;
    std::string error;
    if (fn_eReadWholeFile(argv[arg], MAX_INPUT, in, &error) != FILE_READ_OK) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-rmindex: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    // Indexing errors are reported with the input path in front of them.
    if (!fn_bAddRealMediaIndex(in, interval, out, &error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-rmindex: %s: %s\n", argv[arg], error.c_str());
        return 1;
    }
    if (!fn_bWriteFileAtomically(argv[arg + 1], out, &error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-rmindex: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
