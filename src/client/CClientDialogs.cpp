/*
 * Turns each dialog request into a Qt call parented to the widget given at construction, and hands
 * notifications to a pop-up notifier that this object owns.
 */
#include "CClientDialogs.h"

#include "CPopupNotifier.h"

#include <QFileDialog>
#include <QMessageBox>

CClientDialogs::CClientDialogs(QWidget* parent)
    : m_pParent(parent), m_pNotifier(std::make_unique<CPopupNotifier>()) {}

CClientDialogs::~CClientDialogs() = default;

void CClientDialogs::fn_vNotify(const std::string& text) {
    m_pNotifier->fn_vShow(QString::fromStdString(text));
}

void CClientDialogs::fn_vShowMessage(const std::string& text) {
    QMessageBox::information(m_pParent, QString(), QString::fromStdString(text));
}

bool CClientDialogs::fn_bConfirm(const std::string& text) {
    // Only the Ok button counts as consent; any other answer returns false.
    return QMessageBox::question(m_pParent, QString(), QString::fromStdString(text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<std::string> CClientDialogs::fn_oChooseFolder(const std::string& title) {
    const QString folder =
        QFileDialog::getExistingDirectory(m_pParent, QString::fromStdString(title));
    // An empty path means the browser was cancelled, and it is returned as nothing.
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}
