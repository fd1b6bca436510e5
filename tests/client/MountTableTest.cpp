// Which mounts a whole-disk search scans and which it never enters.
#include "MountTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Each mountinfo line gives the mount point as its fifth field and the filesystem type and source
// after "-". "\040" in a mount point is decoded to a space. Only /, /home and /mnt/my disk become
// roots; /srv/again shares device 8:17 with /home and is fenced rather than scanned twice. Both
// kept mount points also appear among the fences, while the garbage and short lines yield nothing.
TEST(MountTable, LocalBlockDevicesAreRootsAndEverythingElseIsFenced) {
    const std::string info =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
        "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
        "25 22 0:20 / /run rw - tmpfs tmpfs rw\n"
        "26 22 8:17 / /home rw - ext4 /dev/sdb1 rw\n"
        "27 22 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
        "28 22 8:33 / /mnt/my\\040disk rw shared:7 master:2 - xfs /dev/sdc1 rw\n"
        "29 22 8:17 / /srv/again rw - ext4 /dev/sdb1 rw\n"
        "30 22 8:1 /etc/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
        "31 22 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
        "32 22 0:50 / /var/lib/docker/x rw - overlay overlay rw\n"
        "33 22 8:49 / /mnt/odd\\012name rw - ext4 /dev/sdd1 rw\n"
        "garbage line\n"
        "34 22 8:65 / /mnt/short -\n";
    // The predicate receives mount paths with a trailing '/'. Returning false for /etc/hosts/
    // keeps that mount from becoming a root.
    const MountTable table =
        fn_cParseMountInfo(info, [](const std::string& path) { return path != "/etc/hosts/"; });
    EXPECT_EQ(table.vRoots, (std::vector<std::string>{"/", "/home/", "/mnt/my disk/"}));
    for (const char* fenced : {"/proc/", "/sys/", "/run/", "/home/", "/mnt/nas/", "/srv/again/",
                               "/snap/core/", "/var/lib/docker/x/", "/mnt/my disk/"})
        EXPECT_EQ(table.sFences.count(fenced), 1u) << fenced;
}

// Even an empty table fences /proc/ and /sys/, while giving no roots.
TEST(MountTable, ProcAndSysAreFencedWithoutAMountTable) {
    const MountTable table = fn_cParseMountInfo("", [](const std::string&) { return true; });
    EXPECT_TRUE(table.vRoots.empty());
    EXPECT_EQ(table.sFences.count("/proc/"), 1u);
    EXPECT_EQ(table.sFences.count("/sys/"), 1u);
}

// Reads the machine's real table, so only a property that holds on any host is checked: rfind with
// position 0 tests whether a root starts with a fence.
TEST(MountTable, TheSystemTableHasNoRootInsideAFence) {
    const MountTable table = fn_cReadMountTable();
    for (const std::string& root : table.vRoots) {
        EXPECT_NE(root.rfind("/proc/", 0), 0u) << root;
        EXPECT_NE(root.rfind("/sys/", 0), 0u) << root;
    }
}
} // namespace
