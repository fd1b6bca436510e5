// The desktop's answers to the pages: Qt message boxes, the folder browser and the
// pop-up notifier.
#pragma once

#include "CIntfClientDialogs.h"

#include <memory>

class CPopupNotifier;
class QWidget;

class CClientDialogs : public CIntfClientDialogs {
public:
    // `parent` (may be null) is the boxes' parent.
    explicit CClientDialogs(QWidget* parent);
    ~CClientDialogs() override;

    void fn_vNotify(const std::string& text) override;
    void fn_vShowMessage(const std::string& text) override;
    [[nodiscard]] bool fn_bConfirm(const std::string& text) override;
    [[nodiscard]] std::optional<std::string> fn_oChooseFolder(const std::string& title) override;

private:
    QWidget* m_pParent;
    std::unique_ptr<CPopupNotifier> m_pNotifier; // a window of its own
};
