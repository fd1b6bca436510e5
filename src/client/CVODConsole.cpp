/*
 * Builds the speed console. The settings are first clamped into range, and the sliders and the
 * check box are set from them. Each control change stores its value in the settings record and
 * writes its module variable through fn_vWrite, which also repaints. The labels are painted, not
 * widgets, and come from fn_vTextLines, so they always show the settings record.
 */
#include "CVODConsole.h"

#include "CModuleVarRegistry.h"
#include "Diagnostics.h"
#include "SettingsModuleVars.h"

#include <QCheckBox>
#include <QPainter>
#include <QSlider>

#include <algorithm>

namespace {
// Speeds are stored in bytes and shown in units of 1024, so the 100-400 range is 102400-409600
// bytes per second.
constexpr int KB = 1024;
constexpr int MASK_MIN = 8, MASK_MAX = 24;
constexpr int SPEED_MIN_KB = 100, SPEED_MAX_KB = 400;
constexpr int WIDTH = 200;

// Sliders sit at fixed positions, 5 pixels in from each side of the 200-pixel width.
QSlider* makeSlider(QWidget* parent, int min, int max, int value, int top) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setValue(value);
    slider->setGeometry(5, top, WIDTH - 10, 14);
    return slider;
}
} // namespace

QString fn_qsDottedMask(int32_t bits) {
    // The value is unsigned so the shifts fill with zeros; each shift and mask picks one octet,
    // highest first.
    const auto mask = static_cast<uint32_t>(fn_nLanMask(bits));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(mask >> 24)
        .arg((mask >> 16) & 0xFF)
        .arg((mask >> 8) & 0xFF)
        .arg(mask & 0xFF);
}

CVODConsole::CVODConsole(LarkspurSettings& settings, CModuleVarRegistry& registry, QWidget* parent)
    : QWidget(parent), m_rSettings(settings), m_rRegistry(registry) {
    LarkspurSettings& s = m_rSettings;
    // Clamping before the sliders exist keeps their first values in range. Because the connections
    // are made later, construction writes no module variables.
    s.nLocalMask = std::clamp(s.nLocalMask, MASK_MIN, MASK_MAX);
    // Example: a stored upload limit of 500000 bytes becomes 409600, and its slider starts at 400.
    s.nMaxUploadSpeed = std::clamp(s.nMaxUploadSpeed, SPEED_MIN_KB * KB, SPEED_MAX_KB * KB);
    s.nMaxDownloadSpeed = std::clamp(s.nMaxDownloadSpeed, SPEED_MIN_KB * KB, SPEED_MAX_KB * KB);
    s.nDownloadRate = std::clamp(s.nDownloadRate, 0, 100);

    m_pMask = makeSlider(this, MASK_MIN, MASK_MAX, s.nLocalMask, 38);
    m_pUpload = makeSlider(this, SPEED_MIN_KB, SPEED_MAX_KB, s.nMaxUploadSpeed / KB, 82);
    m_pDownload = makeSlider(this, SPEED_MIN_KB, SPEED_MAX_KB, s.nMaxDownloadSpeed / KB, 122);
    m_pSplit = makeSlider(this, 0, 100, s.nDownloadRate, 160);
    m_pAuto = new QCheckBox(this);
    m_pAuto->setGeometry(5, 172, 16, 16);
    m_pAuto->setChecked(s.bAutoAdjust);
    fn_vShowSplit();
    setMinimumSize(WIDTH, 195);

    connect(m_pMask, &QSlider::valueChanged, this, [this](int bits) {
        m_rSettings.nLocalMask = bits;
        // The registry gets the full mask from fn_nLanMask, while the record keeps the prefix
        // length.
        fn_vWrite("BTVOD:g_nLanMask", fn_nLanMask(bits));
    });
    connect(m_pUpload, &QSlider::valueChanged, this, [this](int kb) {
        m_rSettings.nMaxUploadSpeed = kb * KB;
        fn_vWrite("BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED", kb * KB);
    });
    connect(m_pDownload, &QSlider::valueChanged, this, [this](int kb) {
        m_rSettings.nMaxDownloadSpeed = kb * KB;
        fn_vWrite("BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED", kb * KB);
    });
    // The slider sets the local share, as the console shows it; the engine takes the
    // wide-area share in tenths, written the same way as at engine start.
    connect(m_pSplit, &QSlider::valueChanged, this, [this](int local) {
        m_rSettings.nDownloadRate = local;
        fn_vWrite("BTVOD:g_nBTVOD_DEF_OUT_DOWNRATE", fn_nWideAreaShareTenths(local));
    });
    connect(m_pAuto, &QCheckBox::toggled, this, [this](bool on) {
        m_rSettings.bAutoAdjust = on;
        // Turning automatic optimisation on hides and disables the split slider; turning it off
        // shows it again.
        fn_vShowSplit();
        fn_vWrite("BTVOD:g_bBTVOD_AUTO_OPTIM_SPEED", on ? 1 : 0);
    });
}

void CVODConsole::fn_vWrite(const char* key, int32_t value) {
    // A failed write goes only to the diagnostics; the record keeps the new value.
    if (!m_rRegistry.fn_bSetVar(key, std::to_string(value)))
        fn_vPrintDiag(DIAG_FRONT_END, "设置: 模块变量 %s 无法写入\n", key);
    update();
}

void CVODConsole::fn_vShowSplit() {
    m_pSplit->setEnabled(!m_rSettings.bAutoAdjust);
    m_pSplit->setVisible(!m_rSettings.bAutoAdjust);
    update();
}

std::vector<CVODConsole::TextLine> CVODConsole::fn_vTextLines() const {
    const LarkspurSettings& s = m_rSettings;
    std::vector<TextLine> lines{
        {{5, 7}, "内网掩码: "},
        {{5, 24}, QStringLiteral("%1 / %2").arg(fn_qsDottedMask(s.nLocalMask)).arg(s.nLocalMask)},
        {{5, 52}, "最大上传速度(KB/s)："},
        {{70, 67}, QString::number(s.nMaxUploadSpeed / KB)},
        {{5, 92}, "最大下载速度(KB/s)："},
        {{70, 107}, QString::number(s.nMaxDownloadSpeed / KB)},
    };
    // The split lines are drawn only without automatic optimisation; a rate of 30 shows "内30 :
    // 外70".
    if (!s.bAutoAdjust) {
        lines.push_back({{5, 132}, "内外网下载速度分配："});
        lines.push_back(
            {{50, 147},
             QStringLiteral("内%1 : 外%2").arg(s.nDownloadRate).arg(100 - s.nDownloadRate)});
    }
    lines.push_back({{25, 172}, "自动优化下载"});
    return lines;
}

void CVODConsole::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QFontMetrics metrics = painter.fontMetrics();
    // drawText takes a baseline, so the ascent is added to turn each top-left point into one.
    for (const TextLine& line : fn_vTextLines())
        painter.drawText(line.cAt + QPoint(0, metrics.ascent()), line.sText);
}
