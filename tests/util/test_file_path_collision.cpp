/*
 * Checks that a set of file paths counts as distinct unless one path repeats or a path is also a
 * folder of another, and that the reason text names the clashing paths.
 */
#include "FilePathCollision.h"

#include <gtest/gtest.h>

namespace {
struct CollisionCase {
    std::vector<std::string> paths;
    bool distinct;
    const char* reason; // expected reason when not distinct
};
} // namespace

TEST(FilePathCollision, SamePathTwiceOrAFileUsedAsFolderCollide) {
    const CollisionCase cases[] = {
        {{"a.rm"}, true, ""},
        {{"a.rm", "b.rm", "dir/a.rm", "dir/sub/a.rm"}, true, ""},
        {{"a", "a-c", "a.b", "ab/c"}, true, ""},
        {{"dir/x", "dir/y", "dirx/z"}, true, ""},
        {{"a.rm", "b.rm", "a.rm"}, false, "the file path \"a.rm\" is used twice"},
        {{"d/x", "d/x"}, false, "the file path \"d/x\" is used twice"},
        {{"a", "a/b"}, false, "the file path \"a\" is also a folder of \"a/b\""},
        // The folder sorts after paths that share its first letters.
        {{"a/b/c", "a-c", "a/b"}, false, "the file path \"a/b\" is also a folder of \"a/b/c\""},
        {{"x/y/z", "x"}, false, "the file path \"x\" is also a folder of \"x/y/z\""},
    };
    // The reason starts empty and must stay empty whenever the paths are distinct.
    for (const CollisionCase& c : cases) {
        std::string reason;
        EXPECT_EQ(fn_bPathsDistinct(c.paths, &reason), c.distinct)
            << testing::PrintToString(c.paths);
        EXPECT_EQ(reason, c.reason) << testing::PrintToString(c.paths);
    }
    // An empty list counts as distinct, and the reason pointer may be left out.
    EXPECT_TRUE(fn_bPathsDistinct({}));
}
