// The local media search over a generated tree of 100 000 files in 10 000 folders
// (half of them media files), against find(1) with the same name patterns over the
// same tree in the same run, alternating, best of three each. Also the time to list
// the children of a folder of 5 000 files, as expanding it in the tree does.
#include "CMediaRecord.h"
#include "CMediaSearch.h"
#include "MediaExtensions.h"
#include "TestCommand.h"
#include "TestTempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {
// Every top folder holds files of its own (s == 0 below) plus SUB_FOLDERS sub-folders, so each one
// stands for 100 folders of files.
constexpr int TOP_FOLDERS = 100;
constexpr int SUB_FOLDERS = 99; // 100 + 100 * 99 = 10 000 folders
constexpr int FILES_PER_FOLDER = 10;
constexpr int BIG_FOLDER_FILES = 5000;
constexpr int ROUNDS = 3;
// File f of each folder is named f followed by NAMES[f], as in "2c.AVI", so no name repeats within
// a folder; find matches the upper-case "AVI" only because it uses -iname.
const char* const NAMES[] = {"a.rmvb", "b.txt", "c.AVI", "d.jpg", "e.mp3",
                             "f.doc",  "g.wmv", "h.srt", "i.rm",  "j.nfo"};

// Wall-clock seconds since `since`, measured on the steady clock so clock changes cannot skew a
// round.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Creates an empty file, or opens an existing one without truncating it; true only when both the
// open and the close succeed.
bool touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// Stops at the first failure, and fails if any folder already exists, because mkdir refuses
// existing paths; root must exist and end in "/". For example, 100 top folders × 100 folders with
// files × 10 files gives 100 000 files, plus 5 000 in "big".
bool makeTree(const std::string& root) {
    for (int t = 0; t < TOP_FOLDERS; ++t) {
        const std::string top = root + "t" + std::to_string(t) + "/";
        if (::mkdir(top.c_str(), 0755) != 0)
            return false;
        for (int s = 0; s <= SUB_FOLDERS; ++s) {
            // s == 0 writes into the top folder itself, so no mkdir is needed for it.
            const std::string folder = s == 0 ? top : top + "s" + std::to_string(s) + "/";
            if (s > 0 && ::mkdir(folder.c_str(), 0755) != 0)
                return false;
            for (int f = 0; f < FILES_PER_FOLDER; ++f)
                if (!touch(folder + std::to_string(f) + NAMES[f]))
                    return false;
        }
    }
    const std::string big = root + "big/";
    if (::mkdir(big.c_str(), 0755) != 0)
        return false;
    for (int f = 0; f < BIG_FOLDER_FILES; ++f)
        if (!touch(big + "film" + std::to_string(f) + ".rmvb"))
            return false;
    return true;
}

// Turns the search's end callback into a blocking wait; the start and roots events are ignored.
class CEndWaiter : public CIntfSearchEvents {
public:
    void fn_vOnSearchStarted(SearchKind) override {}
    void fn_vOnRootsChanged() override {}
    // The end is kept under the mutex, so an end that arrives before fn_eWait is called is not
    // lost.
    void fn_vOnSearchEnded(SearchKind, SearchEnd end, const std::string&) override {
        std::lock_guard lock(m_mx);
        m_oEnd = end;
        m_cv.notify_all();
    }
    // Blocks until an end is recorded, then clears it so that the next search's wait cannot return
    // this end at once.
    SearchEnd fn_eWait() {
        std::unique_lock lock(m_mx);
        m_cv.wait(lock, [this] { return m_oEnd.has_value(); });
        const SearchEnd end = *m_oEnd;
        m_oEnd.reset();
        return end;
    }

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::optional<SearchEnd> m_oEnd;
};

// With extensions {"rmvb", "avi"} this gives: find 'root' -type f \( -iname '*.rmvb' -o -iname
// '*.avi' \) > 'out'.
std::string findCommand(const std::string& root, const std::vector<std::string>& extensions,
                        const std::string& out) {
    std::string command = "find '" + root + "' -type f \\(";
    for (size_t i = 0; i < extensions.size(); ++i)
        command += (i ? " -o -iname '*." : " -iname '*.") + extensions[i] + "'";
    return command + " \\) > '" + out + "'";
}
} // namespace

int main() {
    if (!fn_bProgramInstalled("find")) {
        std::fprintf(stderr, "bench_local_search: find is missing\n");
        return 1;
    }
    const CTestTempDir dir;
    // The record's data folder lies outside root, so its files never appear in the searched tree.
    const std::string root = dir.fn_sPath() + "disk/";
    const std::string data = dir.fn_sPath() + "data/";
    if (::mkdir(root.c_str(), 0755) != 0 || ::mkdir(data.c_str(), 0755) != 0 || !makeTree(root)) {
        std::fprintf(stderr, "bench_local_search: cannot make the tree\n");
        return 1;
    }
    LarkspurSettings settings;
    settings.bRMVB = settings.bAVI = settings.bMP3 = settings.bWMV = settings.bRM = true;
    settings.bJPG = settings.bMPG = settings.bASF = true;
    const std::vector<std::string> extensions = fn_vSearchExtensions(settings);

    CMediaRecord record(data);
    if (record.fn_eStart() != RecordStatus::Ok)
        return 1;
    CEndWaiter waiter;
    // The search takes this fixed mount table, built around root, instead of the machine's.
    CMediaSearch search(record, waiter, [&] { return MountTable{{root}, {"/proc/", "/sys/"}}; });

    double bestAll = 1e9, bestFolder = 1e9, bestFind = 1e9;
    // Each round runs all three searches in turn, so a change in system load hits them alike; the
    // best of ROUNDS is kept for each.
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        // A search that does not start, or that ends in anything but Done, ends the run with
        // status 1 and no message.
        if (search.fn_eSearchAll(extensions) != SearchStart::Started ||
            waiter.fn_eWait() != SearchEnd::Done)
            return 1;
        bestAll = std::min(bestAll, seconds(start));

        start = std::chrono::steady_clock::now();
        if (search.fn_eSearchFolder(root, extensions) != SearchStart::Started ||
            waiter.fn_eWait() != SearchEnd::Done)
            return 1;
        bestFolder = std::min(bestFolder, seconds(start));

        start = std::chrono::steady_clock::now();
        const TestCommandResult find =
            fn_cRunShell(findCommand(root, extensions, dir.fn_sFile("find.txt")), 600);
        if (find.nStatus != 0)
            return 1;
        bestFind = std::min(bestFind, seconds(start));
    }

    // Children are listed from the record rather than from the disk, and the count must match
    // BIG_FOLDER_FILES exactly for a round to count.
    std::vector<TreeChild> children;
    double bestExpand = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (record.fn_eListChildren(root + "big/", children) != ChildList::Ok ||
            children.size() != BIG_FOLDER_FILES)
            return 1;
        bestExpand = std::min(bestExpand, seconds(start));
    }

    // The count is read after all rounds, so it is whatever the search progress holds after the
    // last folder search.
    const uint64_t found = search.fn_rProgress().nFiles.load();
    // This gives 100 × 100 + 1 = 10 001 folders (counting "big") and 100 × 100 × 10 + 5 000 = 105
    // 000 files.
    std::printf("tree: %d folders, %d files (%d in one folder); %llu media files found\n",
                TOP_FOLDERS * (SUB_FOLDERS + 1) + 1,
                TOP_FOLDERS * (SUB_FOLDERS + 1) * FILES_PER_FOLDER + BIG_FOLDER_FILES,
                BIG_FOLDER_FILES, static_cast<unsigned long long>(found));
    // A ratio below 1 means our search beat find.
    std::printf("whole-disk search  %.3f s   ratio to find %.2f\n", bestAll, bestAll / bestFind);
    std::printf("folder search      %.3f s   ratio to find %.2f (goal <= 2)\n", bestFolder,
                bestFolder / bestFind);
    std::printf("find               %.3f s\n", bestFind);
    std::printf("expand 5000-file folder %.1f ms\n", bestExpand * 1000);
    return 0;
}
