/*
 * Implements the transfer dialogs with Qt: message boxes for questions and notices, the open-file
 * dialog for torrent files and a hand-built dialog for the publish name. Each one uses m_pParent
 * as its parent and blocks until it is answered.
 */
#include "CTransferDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

EBoxAnswer CTransferDialogs::fn_eAsk(const std::string& text, const std::string& title,
                                     EBoxButtons buttons) {
    // Yes and No are always offered; YesNoCancel adds Cancel.
    QMessageBox::StandardButtons offered = QMessageBox::Yes | QMessageBox::No;
    if (buttons == EBoxButtons::YesNoCancel)
        offered |= QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        m_pParent, QString::fromStdString(title), QString::fromStdString(text), offered);
    switch (answer) {
    case QMessageBox::Yes:
        return EBoxAnswer::Yes;
    case QMessageBox::No:
        return EBoxAnswer::No;
    default:
        // Closing a Yes/No box counts as No, closing the other as Cancel.
        return buttons == EBoxButtons::YesNo ? EBoxAnswer::No : EBoxAnswer::Cancel;
    }
}

void CTransferDialogs::fn_vShowBox(const std::string& text, const std::string& title) {
    QMessageBox::information(m_pParent, QString::fromStdString(title),
                             QString::fromStdString(text));
}

std::optional<std::string> CTransferDialogs::fn_oChooseTorrentFile() {
    // Qt's dialog leaves the process's current folder as it was.
    const QString path =
        QFileDialog::getOpenFileName(m_pParent, QString(), QString(), "TORRENT文件(*.torrent)");
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

EPublishChoice CTransferDialogs::fn_eAskPublishName(const std::string& path, std::string& name) {
    // The dialog lives on the stack, and the layout parents every widget to it, so the widgets go
    // with it.
    QDialog dialog(m_pParent);
    dialog.setWindowTitle(PUBLISH_NAME_CAPTION);
    auto* layout = new QVBoxLayout(&dialog);
    // Only the first PUBLISH_PATH_SHOWN_MAX characters of the path are shown.
    auto* shown = new QLabel(QString::fromStdString(path).left(int(PUBLISH_PATH_SHOWN_MAX)));
    shown->setWordWrap(true);
    layout->addWidget(shown);
    auto* edit = new QLineEdit;
    edit->setMaxLength(int(PUBLISH_NAME_MAX));
    edit->setText(QString::fromStdString(name));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox;
    QPushButton* publish = buttons->addButton("发布", QDialogButtonBox::AcceptRole);
    QPushButton* skip = buttons->addButton("跳过", QDialogButtonBox::RejectRole);
    buttons->addButton("取消", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Publish is enabled only while the name is not empty, and the name is checked again after
    // exec.
    publish->setEnabled(!edit->text().isEmpty());
    QObject::connect(edit, &QLineEdit::textChanged, publish,
                     [publish](const QString& text) { publish->setEnabled(!text.isEmpty()); });
    QAbstractButton* pressed = nullptr;
    // Any button ends the dialog and records which one was pressed, because Skip and Cancel share
    // the reject role and the result code cannot tell them apart.
    QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog,
                     [&pressed, &dialog](QAbstractButton* button) {
                         pressed = button;
                         dialog.done(0);
                     });
    dialog.exec();
    // `name` changes only on Publish. Closing the window leaves pressed null, which counts as
    // Cancel.
    if (pressed == publish && !edit->text().isEmpty()) {
        name = edit->text().toStdString();
        return EPublishChoice::Publish;
    }
    return pressed == skip ? EPublishChoice::Skip : EPublishChoice::Cancel;
}
