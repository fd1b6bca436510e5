// Video-on-demand benchmarks: runs the driver bench/vod_bench.py, which times
// larkspur-node against aria2c on loopback and prints the figures and ratios.
// Arguments (bulk, uncapped, startup) choose some of them.
#include <cstdio>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::vector<const char*> args = {"/usr/bin/python3", LARKSPUR_VOD_BENCH, LARKSPUR_NODE,
                                     LARKSPUR_MAKE_RM_FIXTURE, LARKSPUR_RMINDEX};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(stdout);
    execv(args[0], const_cast<char* const*>(args.data()));
    std::perror("bench_vod: cannot run /usr/bin/python3");
    return 1;
}
