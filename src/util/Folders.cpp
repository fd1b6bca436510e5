/*
 * Creates a chain of folders one prefix at a time with mkdir, treats a prefix that already exists
 * as a folder as done, and confirms the final result with stat.
 */
#include "Folders.h"

#include "ErrorOut.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {
bool isFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

bool fn_bMakeFolders(const std::string& folder, std::string* error) {
    std::string path = folder;
    // Trailing slashes are dropped, but a lone "/" is kept, so it is not taken for an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty()) {
        return fn_bSetError(error, "no folder given");
    }
    // Each prefix that ends before a '/', then the whole path; a prefix that exists
    // already (or is made by another thread meanwhile) is fine.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0) {
            const int cause = errno;
            if (cause != EEXIST && !isFolder(prefix)) {
                return fn_bSetError(error, "cannot create " + prefix + ": " + std::strerror(cause));
            }
        }
        if (slash == std::string::npos)
            break;
    }
    // mkdir also reports EEXIST for a plain file, so the whole path is confirmed here.
    if (!isFolder(path)) {
        return fn_bSetError(error, path + " exists and is not a folder");
    }
    return true;
}

bool fn_bMakeParentFolders(const std::string& filePath, std::string* error) {
    const size_t slash = filePath.rfind('/');
    // "name" and "/name" have no folder that needs making.
    if (slash == std::string::npos || slash == 0)
        return true;
    return fn_bMakeFolders(filePath.substr(0, slash), error);
}
