#include "CFdHolder.h"
#include "CFileHolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// A descriptor number nothing else uses while the test looks at it.
int openNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}
} // namespace

TEST(FdHolder, ClosesItsDescriptorExactlyOnce) {
    int fd = openNull();
    ASSERT_GE(fd, 0);
    {
        CFdHolder holder(fd);
        EXPECT_TRUE(holder.fn_bIsOpen());
        EXPECT_EQ(holder.fn_nGet(), fd);
    }
    EXPECT_FALSE(isOpen(fd));

    // Moved: the new holder owns it, the old one closes nothing.
    fd = openNull();
    CFdHolder moved;
    {
        CFdHolder first(fd);
        moved = std::move(first);
        EXPECT_FALSE(first.fn_bIsOpen());
    }
    EXPECT_TRUE(isOpen(fd));
    moved.fn_vReset();
    EXPECT_FALSE(isOpen(fd));
    EXPECT_FALSE(moved.fn_bIsOpen());
}

TEST(FdHolder, ReleaseHandsTheDescriptorOnAndResetClosesTheOldOne) {
    const int first = openNull();
    const int second = openNull();
    CFdHolder holder(first);
    holder.fn_vReset(second);
    EXPECT_FALSE(isOpen(first));
    EXPECT_TRUE(isOpen(second));
    // Resetting to the descriptor already held keeps it open.
    holder.fn_vReset(second);
    EXPECT_TRUE(isOpen(second));
    const int released = holder.fn_nRelease();
    EXPECT_EQ(released, second);
    EXPECT_FALSE(holder.fn_bIsOpen());
    EXPECT_TRUE(isOpen(second));
    EXPECT_TRUE(CFdHolder(released).fn_bClose());
    EXPECT_FALSE(isOpen(second));
    EXPECT_TRUE(CFdHolder().fn_bClose());
}

TEST(FileHolder, ClosesItsStreamAndReportsAFailedFlush) {
    CFileHolder none;
    EXPECT_FALSE(none.fn_bIsOpen());
    EXPECT_TRUE(none.fn_bClose());

    // /dev/full takes the buffered bytes only when the stream is flushed: the close
    // is where the loss shows.
    CFileHolder full(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(full.fn_bIsOpen());
    EXPECT_EQ(std::fwrite("data", 1, 4, full.fn_pGet()), 4u);
    EXPECT_FALSE(full.fn_bClose());
    EXPECT_FALSE(full.fn_bIsOpen());

    CFileHolder null(std::fopen("/dev/null", "wb"));
    const int fd = fileno(null.fn_pGet());
    CFileHolder moved(std::move(null));
    EXPECT_FALSE(null.fn_bIsOpen());
    EXPECT_TRUE(isOpen(fd));
    EXPECT_EQ(std::fwrite("data", 1, 4, moved.fn_pGet()), 4u);
    EXPECT_TRUE(moved.fn_bClose());
    EXPECT_FALSE(isOpen(fd));
}
