// Replays a fuzz target without libFuzzer: every file named on the command line,
// then a fixed, seeded series of generated inputs (random bytes, and runs of
// repeated bytes that reach length and count fields). Used by the test suite.
#include "Diagnostics.h"
#include "WholeFile.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {
// Corpus files are small; a larger one is a mistake worth hearing about.
constexpr size_t MAX_CORPUS_FILE = 64u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (fn_eReadWholeFile(argv[i], MAX_CORPUS_FILE, bytes, &error) != FILE_READ_OK) {
            fn_vPrintDiag(DIAG_FRONT_END, "replay: %s\n", error.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::mt19937 rng(20261216);
    std::vector<uint8_t> input;
    for (int round = 0; round < 6000; ++round) {
        size_t size = rng() % (round < 3000 ? 64 : 1024);
        input.resize(size);
        if (round % 3 == 0) {
            uint8_t fill = static_cast<uint8_t>(rng());
            for (auto& b : input)
                b = (rng() % 8 == 0) ? static_cast<uint8_t>(rng()) : fill;
        } else {
            for (auto& b : input)
                b = static_cast<uint8_t>(rng());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
