// Opening a saved command line: a program link plays, a torrent file becomes a
// task, any other readable file plays as a local file.
#include "CEngineBridge.h"
#include "CommandLineTarget.h"
#include "OpenTorrentNotice.h"

// CopyFailed and any value not listed fall through to the generic unknown-error notice.
std::string fn_sOpenTorrentNotice(OpenTorrentResult result) {
    switch (result) {
    case OpenTorrentResult::Added:
        return "种子成功打开，\n已被添加到任务列表中";
    case OpenTorrentResult::NotATorrent:
        return "种子文件格式不正确";
    case OpenTorrentResult::AlreadyListed:
        return "种子已在任务列表中";
    case OpenTorrentResult::CopyFailed:
        break;
    }
    return "打开种子时发生未知原因的错误";
}

void CEngineBridge::OpenCommandLine(std::string_view saved) {
    const CommandLineTarget target = fn_cParseSavedCommandLine(saved);
    switch (target.eKind) {
    case CommandLineTargetKind::Nothing:
        break;
    case CommandLineTargetKind::Link:
        // A refused link is reported, but the player page is still shown.
        if (PlayLink(target.cLink) == PlayLinkResult::Failed)
            m_rPanel.Notify(LINK_REFUSED_TEXT);
        m_rPanel.ShowPage(PanelPage::Player);
        break;
    case CommandLineTargetKind::TorrentFile:
        // The notice reports how adding the torrent file went; the transfers page is then shown in
        // every case.
        m_rPanel.Notify(fn_sOpenTorrentNotice(OpenTorrentFile(target.sPath)));
        m_rPanel.ShowPage(PanelPage::Transfers);
        break;
    case CommandLineTargetKind::MediaFile:
        // The page is shown before playback starts.
        m_rPanel.ShowPage(PanelPage::Player);
        PlayFile(target.sPath);
        break;
    }
}
