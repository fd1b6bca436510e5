/*
 * Lists a folder's regular files by extension with std::filesystem and passes each one through the
 * name dialog. Accepted files are published through the task table, and successful publications
 * are counted.
 */
#include "PublishFolder.h"

#include "TextFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    // Each byte is folded with std::tolower, so "RMVB" matches "rmvb".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::vector<std::string> fn_vFilesWithExtension(const std::string& folder,
                                                const std::string& extension) {
    std::vector<std::string> files;
    std::error_code failed;
    std::filesystem::directory_iterator entries(folder, failed);
    // An error while opening or advancing ends the listing; the files found before it are kept.
    for (; !failed && entries != std::filesystem::directory_iterator(); entries.increment(failed)) {
        const std::filesystem::path& path = entries->path();
        std::error_code notPlain;
        // is_regular_file follows symbolic links. Entries whose type cannot be read are skipped,
        // as are folders.
        if (!entries->is_regular_file(notPlain) || notPlain)
            continue;
        // extension() includes the dot, which is dropped before comparing. By std::filesystem
        // rules a name such as ".rm" has no extension.
        const std::string dotted = path.extension().string();
        if (dotted.size() > 1 && sameIgnoringCase(dotted.substr(1), extension))
            files.push_back(path.string());
    }
    return files;
}

int fn_nPublishFolder(const std::string& folder, CIntfTaskTable& tasks,
                      CIntfTransferDialogs& dialogs) {
    int published = 0;
    for (const char* extension : {"rmvb", "rm"}) {
        for (const std::string& path : fn_vFilesWithExtension(folder, extension)) {
            std::string name = std::filesystem::path(path).filename().string();
            // The dialog may edit name. An emptied name skips the file, just as Skip does.
            const EPublishChoice choice = dialogs.fn_eAskPublishName(path, name);
            if (choice == EPublishChoice::Cancel)
                break;
            if (choice == EPublishChoice::Skip || name.empty())
                continue;
            // Each successful publication shows a box and is counted; any other result is silent.
            if (tasks.PublishMediaFile(path, name) == PublishResult::Published) {
                dialogs.fn_vShowBox(PUBLISH_DONE_TEXT, PUBLISH_DONE_TITLE);
                ++published;
            }
        }
    }
    return published;
}

std::string fn_sPublishedCountText(int count) {
    return fn_sFormat("共发布了%d项资源。", count);
}
