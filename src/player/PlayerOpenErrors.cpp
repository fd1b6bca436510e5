/*
 * Maps the library's error codes to status texts through a lookup table, and splits loading
 * failures by whether the path is a local file that exists.
 */
#include "PlayerOpenErrors.h"

#include <array>
#include <sys/stat.h>

namespace {

// mpv_error values (client.h); kept here so this table needs no media headers.
enum EMediaError : int {
    kNoMemory = -2,
    kInvalidParameter = -4,
    kLoadingFailed = -13,
    kAudioOutputFailed = -14,
    kVideoOutputFailed = -15,
    kNothingToPlay = -16,
    kUnknownFormat = -17,
    kUnsupported = -18,
};

struct OpenErrorText {
    int nError;
    const char* sText;
};

constexpr std::array<OpenErrorText, 7> kOpenErrorTexts{{
    {kNoMemory, "内存不足"},
    {kInvalidParameter, "非法参数"},
    {kAudioOutputFailed, "不能播放文件"},
    {kVideoOutputFailed, "不能播放文件"},
    {kNothingToPlay, "不能播放任何流"},
    {kUnknownFormat, "未知文件类型"},
    {kUnsupported, "不支持的流类型"},
}};

constexpr const char* kNotFound = "找不到文件";
constexpr const char* kCannotOpen = "不能打开文件";

} // namespace

std::string fn_sOpenErrorText(int mediaError, EOpenTarget target) {
    if (mediaError == kLoadingFailed)
        return target == EOpenTarget::PresentLocalFile ? kCannotOpen : kNotFound;
    for (const OpenErrorText& row : kOpenErrorTexts) {
        if (row.nError == mediaError)
            return row.sText;
    }
    // Any code not in the table gets the generic cannot-open text.
    return kCannotOpen;
}

EOpenTarget fn_eOpenTargetOf(const std::string& path) {
    size_t scheme = path.find("://");
    if (scheme != std::string::npos && scheme > 0 && path.find('/') > scheme)
        return EOpenTarget::NetworkAddress;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? EOpenTarget::PresentLocalFile
                                            : EOpenTarget::MissingLocalFile;
}

std::string fn_sOpenRequestRefusedText() {
    return "无法打开，非法参数";
}
