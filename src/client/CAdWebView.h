// The small advertisement view in the panel's bottom-right corner: shows the
// program folder's "html/adsample.htm" (read with a size cap; a missing or
// oversized page leaves the view empty). Links in it open nothing.
#pragma once

#include <QTextBrowser>

#include <string>

inline constexpr int AD_VIEW_WIDTH = 196;
inline constexpr int AD_VIEW_HEIGHT = 50;
inline constexpr size_t AD_PAGE_MAX_BYTES = 256 * 1024;
inline constexpr const char* AD_PAGE_NAME = "html/adsample.htm";

class CAdWebView : public QTextBrowser {
    Q_OBJECT
public:
    // `programFolder` ends with '/'.
    CAdWebView(const std::string& programFolder, QWidget* parent);

    [[nodiscard]] const QString& fn_sPagePath() const { return m_sPagePath; }

private:
    QString m_sPagePath;
};
