/*
 * Writes each message to the diagnostic output first, then shows it in an unparented message box.
 */
#include "CDesktopMessageSink.h"

#include "Diagnostics.h"

#include <QMessageBox>

void CDesktopMessageSink::fn_vShowMessage(const std::string& text) {
    fn_vPrintDiag(DIAG_FRONT_END, "%s\n", text.c_str());
    QMessageBox::information(nullptr, "Larkspur", QString::fromStdString(text));
}
