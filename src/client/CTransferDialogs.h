// The transfers page's questions on the desktop: Qt message boxes, the file dialog
// for torrent files and the name dialog of a file to publish.
#pragma once

#include "CIntfTransferDialogs.h"

class QWidget;

class CTransferDialogs : public CIntfTransferDialogs {
public:
    // `parent` (may be null) is the dialogs' parent.
    explicit CTransferDialogs(QWidget* parent) : m_pParent(parent) {}

    [[nodiscard]] EBoxAnswer fn_eAsk(const std::string& text, const std::string& title,
                                     EBoxButtons buttons) override;
    void fn_vShowBox(const std::string& text, const std::string& title) override;
    [[nodiscard]] std::optional<std::string> fn_oChooseTorrentFile() override;
    [[nodiscard]] EPublishChoice fn_eAskPublishName(const std::string& path,
                                                    std::string& name) override;

private:
    QWidget* m_pParent;
};
