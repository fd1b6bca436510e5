// Where a whole-disk search looks: the mounted local block-device file systems (the
// roots), and every mount point a scan must not enter (proc, sys, tmpfs, network and
// overlay mounts, and the other roots, which are scanned on their own).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct MountTable {
    std::vector<std::string> vRoots;         // mount points ending with '/', file order
    std::unordered_set<std::string> sFences; // folders ending with '/' never entered
};

// Reads the lines of /proc/self/mountinfo. `isFolder` tells whether a mount point is
// a folder (bind-mounted files are no roots).
[[nodiscard]] MountTable
fn_cParseMountInfo(std::string_view text, const std::function<bool(const std::string&)>& isFolder);
// The table of this process's mounts; /proc and /sys are fenced even when it cannot be read.
[[nodiscard]] MountTable fn_cReadMountTable();
