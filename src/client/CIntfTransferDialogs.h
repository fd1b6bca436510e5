// The questions the transfers page asks besides the pages' common dialogs: the
// Yes/No and Yes/No/Cancel boxes, the message box with a title, the torrent file
// chooser and the name dialog of a file to publish. CTransferDialogs asks them on
// the desktop; tests answer with their own.
#pragma once

#include <optional>
#include <string>

enum class EBoxButtons {
    YesNo,
    YesNoCancel,
};

enum class EBoxAnswer {
    Yes,
    No,
    Cancel,
};

// The name dialog's buttons "发布", "跳过" and "取消".
enum class EPublishChoice {
    Publish,
    Skip,
    Cancel,
};

inline constexpr const char* PUBLISH_NAME_CAPTION = "请输入要发布的媒体文件的名称";
inline constexpr size_t PUBLISH_PATH_SHOWN_MAX = 300;
inline constexpr size_t PUBLISH_NAME_MAX = 100;

class CIntfTransferDialogs {
public:
    virtual ~CIntfTransferDialogs() = default;
    [[nodiscard]] virtual EBoxAnswer fn_eAsk(const std::string& text, const std::string& title,
                                             EBoxButtons buttons) = 0;
    virtual void fn_vShowBox(const std::string& text, const std::string& title) = 0;
    // A torrent file to open; nothing when cancelled. The process's current
    // folder stays as it was.
    [[nodiscard]] virtual std::optional<std::string> fn_oChooseTorrentFile() = 0;
    // Shows `path` and lets the user edit `name` (at most PUBLISH_NAME_MAX
    // characters); Publish only with a name that is not empty.
    [[nodiscard]] virtual EPublishChoice fn_eAskPublishName(const std::string& path,
                                                            std::string& name) = 0;
};
