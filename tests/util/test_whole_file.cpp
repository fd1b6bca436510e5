#include "WholeFile.h"

#include "TestFiles.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {
// Names in the folder, so that a test sees every temporary file left behind.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(WholeFile, ReadsFilesUpToTheCap) {
    CTestTempDir dir;
    const std::string small = dir.fn_sWrite("small", "hello");
    const std::string empty = dir.fn_sWrite("empty", "");
    ::mkdir(dir.fn_sFile("folder").c_str(), 0755);
    // A missing path, even below a missing folder, counts as missing; a folder, or a path below a
    // file, counts as unopened.
    const struct {
        const char* what;
        std::string path;
        size_t cap;
        FileReadResult result;
        std::string content;
    } cases[] = {
        {"under the cap", small, 100, FILE_READ_OK, "hello"},
        {"exactly the cap", small, 5, FILE_READ_OK, "hello"},
        {"one byte over the cap", small, 4, FILE_READ_TOO_LARGE, ""},
        {"empty file", empty, 0, FILE_READ_OK, ""},
        {"missing file", dir.fn_sFile("absent"), 100, FILE_READ_MISSING, ""},
        {"missing folder", dir.fn_sFile("absent/x"), 100, FILE_READ_MISSING, ""},
        {"a folder", dir.fn_sFile("folder"), 100, FILE_READ_UNOPENED, ""},
        {"below a file", small + "/x", 100, FILE_READ_UNOPENED, ""},
    };
    for (const auto& c : cases) {
        // Seeded with two bytes, so every result, failures included, must replace the output
        // rather than append to it.
        std::vector<uint8_t> bytes{9, 9};
        std::string error;
        EXPECT_EQ(fn_eReadWholeFile(c.path, c.cap, bytes, &error), c.result) << c.what;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.what;
        // The error text must be filled exactly when the result is not FILE_READ_OK.
        EXPECT_EQ(error.empty(), c.result == FILE_READ_OK) << c.what << ": " << error;
    }
}

TEST(WholeFile, TheSinkGetsTheSizeAndATooLargeFileIsNeverOffered) {
    CTestTempDir dir;
    const std::string path = dir.fn_sWrite("f", std::string(1000, 'x'));
    std::vector<size_t> offered;
    std::string room(1000, '\0');
    // Records each size the reader asks room for and hands back a 1000-byte buffer.
    auto sink = [&](size_t size) {
        offered.push_back(size);
        return reinterpret_cast<uint8_t*>(room.data());
    };
    // The cap is checked before the sink is called: a cap of 999 on a 1000-byte file fails with
    // nothing offered.
    EXPECT_EQ(fn_eReadWholeFile(path, 999, sink), FILE_READ_TOO_LARGE);
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(fn_eReadWholeFile(path, 1000, sink), FILE_READ_OK);
    EXPECT_EQ(offered, std::vector<size_t>{1000});
    EXPECT_EQ(room, std::string(1000, 'x'));
    // A sink without room fails the read.
    EXPECT_EQ(fn_eReadWholeFile(path, 1000, [](size_t) -> uint8_t* { return nullptr; }),
              FILE_READ_FAILED);
}

TEST(WholeFile, AnAtomicWriteCreatesOrReplacesTheWholeFileAndLeavesNothingElse) {
    CTestTempDir dir;
    const std::string path = dir.fn_sFile("state");
    std::string error;
    // Writing 100000 bytes, then three, then none checks that each write leaves exactly the new
    // content and nothing of the longer old one.
    ASSERT_TRUE(fn_bWriteFileAtomically(path, std::string(100000, 'a'), &error)) << error;
    EXPECT_EQ(fn_sReadFile(path), std::string(100000, 'a'));
    ASSERT_TRUE(fn_bWriteFileAtomically(path, std::vector<uint8_t>{1, 2, 3}, &error)) << error;
    EXPECT_EQ(fn_sReadFile(path), std::string("\1\2\3"));
    ASSERT_TRUE(fn_bWriteFileAtomically(path, "", &error)) << error;
    EXPECT_EQ(fn_sReadFile(path), "");
    EXPECT_EQ(namesIn(dir.fn_sPath()), std::vector<std::string>{"state"});
    // The new file's permissions follow the umask, not the temporary file's.
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The umask can only be read by setting it, so it is set to 022 and restored at once to the
    // value returned.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With a umask of 022, the expected mode is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST(WholeFile, AFailedAtomicWriteKeepsTheOldFileAndRemovesItsTemporary) {
    CTestTempDir dir;
    const std::string kept = dir.fn_sWrite("kept", "old");
    ::mkdir(dir.fn_sFile("folder").c_str(), 0755);
    dir.fn_sWrite("folder/inside", "x");
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"the target is a folder", dir.fn_sFile("folder")},
        {"the folder is missing", dir.fn_sFile("absent/state")},
        {"the folder is a file", kept + "/state"},
    };
    // Every failed write must also give an error message.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(fn_bWriteFileAtomically(c.path, "new", &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_EQ(fn_sReadFile(kept), "old");
    // Only the two entries made before the writes remain, so no failed write left a temporary
    // file.
    EXPECT_EQ(namesIn(dir.fn_sPath()), (std::vector<std::string>{"folder", "kept"}));
    EXPECT_EQ(namesIn(dir.fn_sFile("folder")), std::vector<std::string>{"inside"});
}
