// larkspur-node info TORRENT, run as a program.
#include "CTorrentInfo.h"
#include "TestCommand.h"
#include "TestTempDir.h"
#include "TorrentBuilder.h"

#include <gtest/gtest.h>
#include <regex>

using namespace tt;

namespace {
// What larkspur-node printed on one of its streams, and its exit status.
std::string run(const std::string& line, int& status) {
    // Runs the line through the shell with a 60-second limit. It returns only what reaches the
    // captured stream and hands the exit status back through the reference.
    const TestCommandResult result = fn_cRunShell(line, 60);
    status = result.nStatus;
    return result.sOutput;
}

std::string node(const std::string& arguments, int& status) {
    return run(std::string(LARKSPUR_NODE) + " " + arguments + " 2>/dev/null", status);
}

// The redirection order matters: 2>&1 first points stderr at the captured stream, then >/dev/null
// moves only stdout away, so the result holds the error text alone.
std::string nodeErrors(const std::string& arguments, int& status) {
    return run(std::string(LARKSPUR_NODE) + " " + arguments + " 2>&1 >/dev/null", status);
}
} // namespace

// The hash printed on the first line is checked against transmission-show's, an independent reader
// of the same file. 600000 bytes at a 262144-byte piece length make three pieces, since two cover
// only 524288.
TEST(NodeInfo, PrintsTheTorrentAsLoaded) {
    ASSERT_TRUE(fn_bProgramInstalled("transmission-show"))
        << "transmission-show is missing (scripts/deps)";
    CTestTempDir dir;
    const std::string media = dir.fn_sWrite("clip.rm", std::string(600000, 'c'));
    CTorrentInfo maker;
    ASSERT_TRUE(maker.fn_bMakeTorrent(media, "The Clip", dir.fn_sFile("clip.torrent"),
                                      "http://127.0.0.1:6969/announce"));
    int status = -1;
    const std::string shown =
        fn_cRunCommand({"transmission-show", dir.fn_sFile("clip.torrent")}, 60).sOutput;
    std::smatch hash;
    ASSERT_TRUE(std::regex_search(shown, hash, std::regex("Hash: ([0-9a-f]{40})"))) << shown;

    const std::string printed = node("info " + dir.fn_sFile("clip.torrent"), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, hash[1].str() + "\n"
                                       "name: The Clip\n"
                                       "piece length: 262144\n"
                                       "pieces: 3\n"
                                       "total length: 600000\n"
                                       "file: 600000 clip.rm\n"
                                       "tracker: http://127.0.0.1:6969/announce\n");
}

// Every failure, from an unopenable file to a wrong number of arguments, must exit with status 2
// and write exactly one line to stderr containing the given phrase. The large torrent declares
// 2^31 bytes, and the broken one stops inside its first dictionary.
TEST(NodeInfo, TorrentsThatCannotBeLoadedExitWithTwo) {
    CTestTempDir dir;
    const std::string large = dir.fn_sWrite(
        "large.torrent", torrent(singleInfo("big", int64_t{1} << 31, int64_t{1} << 22)));
    const std::string broken = dir.fn_sWrite("broken.torrent", "d4:info");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"info " + dir.fn_sFile("missing.torrent"), "cannot open"},
        {"info " + large, "2 GiB"},
        {"info " + broken, "not bencoded"},
        {"info", "one TORRENT"},
        {"info a b", "one TORRENT"},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string errors = nodeErrors(c.arguments, status);
        EXPECT_EQ(status, 2) << c.arguments;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << ": " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}
