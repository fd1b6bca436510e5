/*
 * Shows a local HTML page in a fixed-size, frameless text browser without scroll bars.
 */
#include "CAdWebView.h"

#include "WholeFile.h"

#include <QUrl>

#include <cstdint>
#include <vector>

CAdWebView::CAdWebView(const std::string& programFolder, QWidget* parent)
    : QTextBrowser(parent), m_sPagePath(QString::fromStdString(programFolder + AD_PAGE_NAME)) {
    setObjectName("adView");
    setFixedSize(AD_VIEW_WIDTH, AD_VIEW_HEIGHT);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Link clicks are not followed by the browser itself.
    setOpenLinks(false);
    std::vector<uint8_t> page;
    // If the page cannot be read, the view stays empty and no base URL is set.
    if (fn_eReadWholeFile(m_sPagePath.toStdString(), AD_PAGE_MAX_BYTES, page) != FILE_READ_OK)
        return;
    // Relative pictures of the page are found beside it.
    document()->setBaseUrl(QUrl::fromLocalFile(m_sPagePath));
    setHtml(QString::fromUtf8(reinterpret_cast<const char*>(page.data()),
                              static_cast<qsizetype>(page.size())));
}
