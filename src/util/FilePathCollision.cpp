/*
 * Checks a task's relative paths in two passes: a hash set first catches exact duplicates, then
 * each prefix of a path that ends before a '/' is looked up in that set.
 */
#include "FilePathCollision.h"

#include "ErrorOut.h"

#include <unordered_set>

bool fn_bPathsDistinct(const std::vector<std::string>& paths, std::string* error) {
    std::unordered_set<std::string> seen;
    seen.reserve(paths.size());
    for (const std::string& path : paths)
        if (!seen.insert(path).second)
            return fn_bSetError(error, "the file path \"" + path + "\" is used twice");
    for (const std::string& path : paths) {
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // For "a/b/c" the prefixes tried are "a" and "a/b".
            const std::string folder = path.substr(0, slash);
            if (seen.count(folder))
                return fn_bSetError(error, "the file path \"" + folder +
                                               "\" is also a folder of \"" + path + "\"");
        }
    }
    return true;
}
