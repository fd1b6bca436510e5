/*
 * Checks folder creation: every missing level of a path is made, and trailing slashes, existing
 * folders and the root all succeed. A regular file in the way fails with a message, and the
 * parent-folder call makes only the folders before the final name.
 */
#include "Folders.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Both a missing path and a plain file give false; only a directory passes S_ISDIR.
bool isFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

TEST(Folders, MakesEveryMissingFolderOfAPath) {
    CTestTempDir dir;
    const struct {
        const char* what;
        std::string folder;
        std::string made;
    } cases[] = {
        {"one level", dir.fn_sFile("a"), dir.fn_sFile("a")},
        {"several levels", dir.fn_sFile("b/c/d"), dir.fn_sFile("b/c/d")},
        {"trailing slashes", dir.fn_sFile("e/f//"), dir.fn_sFile("e/f")},
        {"existing already", dir.fn_sFile("b/c"), dir.fn_sFile("b/c")},
        {"the root", "/", "/"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The error text is streamed so that a failure shows why.
        EXPECT_TRUE(fn_bMakeFolders(c.folder, &error)) << c.what << ": " << error;
        EXPECT_TRUE(isFolder(c.made)) << c.what;
    }
}

TEST(Folders, AFileInTheWayFailsWithAReason) {
    CTestTempDir dir;
    dir.fn_sWrite("file", "x");
    for (const std::string& folder : {dir.fn_sFile("file"), dir.fn_sFile("file/below")}) {
        std::string error;
        EXPECT_FALSE(fn_bMakeFolders(folder, &error)) << folder;
        EXPECT_FALSE(error.empty()) << folder;
    }
    // An empty path fails, and the error pointer may be omitted.
    EXPECT_FALSE(fn_bMakeFolders(""));
}

TEST(Folders, ParentFoldersOfAFilePathStopBeforeItsName) {
    CTestTempDir dir;
    EXPECT_TRUE(fn_bMakeParentFolders(dir.fn_sFile("x/y/name.bin")));
    EXPECT_TRUE(isFolder(dir.fn_sFile("x/y")));
    EXPECT_FALSE(isFolder(dir.fn_sFile("x/y/name.bin")));
    // A bare name has no folder part.
    EXPECT_TRUE(fn_bMakeParentFolders("name.bin"));
    EXPECT_FALSE(isFolder("name.bin"));
}
