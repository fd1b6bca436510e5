// Publishing the media files of a folder: every plain "*.rmvb" file in directory
// order, then every "*.rm" file, each offered in the name dialog.
#pragma once

#include "CIntfTaskTable.h"
#include "CIntfTransferDialogs.h"

#include <string>
#include <vector>

inline constexpr const char* PUBLISH_FOLDER_TITLE = "选择资源所在文件夹";
inline constexpr const char* PUBLISH_DONE_TEXT = "发布成功";
inline constexpr const char* PUBLISH_DONE_TITLE = "成功";

// The plain files of `folder` whose extension is `extension` (without the dot,
// any case), in directory order. A folder that cannot be read gives none.
[[nodiscard]] std::vector<std::string> fn_vFilesWithExtension(const std::string& folder,
                                                              const std::string& extension);

// Offers the folder's .rmvb files, then its .rm files; "取消" ends the files of the
// current extension only. Returns how many were published.
[[nodiscard]] int fn_nPublishFolder(const std::string& folder, CIntfTaskTable& tasks,
                                    CIntfTransferDialogs& dialogs);

// "共发布了%d项资源。"
[[nodiscard]] std::string fn_sPublishedCountText(int count);
