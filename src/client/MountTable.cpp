/*
 * Turns the text of /proc/self/mountinfo into search roots and fences. Each line is split on
 * blanks; the two fields after the "-" separator give the type and the source, and field 4, the
 * mount point, is unescaped and given a trailing '/'. A mount becomes a root only when its source
 * is under /dev/, its type is neither an image nor a network type, its path has no line feed, it
 * is a folder, and its device-and-root key is new. Every parsed mount point is fenced, including
 * the roots.
 */
#include "MountTable.h"

#include "CFileHolder.h"

#include <sys/stat.h>

#include <array>
#include <sstream>

namespace {
constexpr size_t MAX_MOUNTINFO_BYTES = 4 * 1024 * 1024;

// File systems on block devices that are no user disks: read-only images and layers.
constexpr std::array IMAGE_TYPES{std::string_view("squashfs"), std::string_view("overlay"),
                                 std::string_view("iso9660"), std::string_view("udf")};
// Network file systems, even when their source looks like a device.
constexpr std::array NETWORK_TYPES{
    std::string_view("nfs"),  std::string_view("nfs4"),      std::string_view("cifs"),
    std::string_view("smb3"), std::string_view("smbfs"),     std::string_view("ncpfs"),
    std::string_view("afs"),  std::string_view("ceph"),      std::string_view("glusterfs"),
    std::string_view("9p"),   std::string_view("fuse.sshfs")};

template <size_t N> bool among(std::string_view type, const std::array<std::string_view, N>& set) {
    for (std::string_view t : set)
        if (t == type)
            return true;
    return false;
}

// Mount points escape blanks, tabs, line feeds and backslashes as \ooo.
std::string unescape(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded: "a\040b" becomes "a b". A
        // backslash with fewer digits after it is kept as is.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::string asFolder(std::string path) {
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

bool isFolderPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

MountTable fn_cParseMountInfo(std::string_view text,
                              const std::function<bool(const std::string&)>& isFolder) {
    MountTable table;
    // These fences are set before parsing, so they remain even when the text is empty.
    table.sFences = {"/proc/", "/sys/"};
    std::unordered_set<std::string> sources;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields(line);
        std::vector<std::string> f;
        // At most 64 fields are kept per line; if the separator lies beyond them, the line is
        // skipped.
        for (std::string word; fields >> word && f.size() < 64;)
            f.push_back(word);
        // The search for the dash starts at field 6, after the six fixed fields, because optional
        // fields may sit between them and the "-".
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        // Lines too short to hold a mount point, or with no type and source after the dash, are
        // ignored.
        if (f.size() < 5 || dash + 2 >= f.size())
            continue;
        const std::string point = asFolder(unescape(f[4]));
        const std::string& type = f[dash + 1];
        const std::string& source = f[dash + 2];
        const bool local = source.rfind("/dev/", 0) == 0 && !among(type, IMAGE_TYPES) &&
                           !among(type, NETWORK_TYPES);
        const bool recordable = point.find('\n') == std::string::npos;
        // The key joins major:minor with the mount's root inside its file system, so a second
        // mount of the same subtree adds no root. The folder test runs before the insert, so a
        // bind-mounted file never takes a key.
        if (local && recordable && isFolder(point) && sources.insert(f[2] + " " + f[3]).second)
            table.vRoots.push_back(point);
        // Fencing every root lets a scan of "/" stop at "/home/", which is then scanned as its own
        // root.
        table.sFences.insert(point);
    }
    return table;
}

MountTable fn_cReadMountTable() {
    // /proc files report size 0, so they are read block by block up to a cap.
    std::string text;
    CFileHolder file(std::fopen("/proc/self/mountinfo", "rb"));
    if (file.fn_bIsOpen()) {
        char block[8192];
        // The cap is checked before each block, so up to one block past 4 MiB may be kept. If the
        // file does not open, the text is empty and only the two fixed fences result.
        for (size_t got; text.size() < MAX_MOUNTINFO_BYTES &&
                         (got = std::fread(block, 1, sizeof block, file.fn_pGet())) > 0;)
            text.append(block, got);
    }
    return fn_cParseMountInfo(text, isFolderPath);
}
