/*
 * Maps a torrent-open result to the text of its message box. A copy failure, no engines, and any
 * value outside the enumerators all share the generic error text.
 */
#include "CIntfClientEngine.h"

const char* fn_sTorrentOpenText(ETorrentOpen result) {
    switch (result) {
    case ETorrentOpen::Added:
        return "种子成功打开，\n已被添加到任务列表中";
    case ETorrentOpen::NotATorrent:
        return "种子文件格式不正确";
    case ETorrentOpen::AlreadyListed:
        return "种子已在任务列表中";
    case ETorrentOpen::CopyFailed:
    case ETorrentOpen::NoEngines:
        break;
    }
    return "打开种子时发生未知原因的错误";
}
