// The speed console of the transfers page: sliders for the local-network mask, the
// upload and download limits and the local/wide-area split, and the automatic
// optimisation box. Each change goes into the settings record and its module
// variable at once.
#pragma once

#include "LarkspurSettings.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <vector>

class CModuleVarRegistry;
class QCheckBox;
class QSlider;

class CVODConsole : public QWidget {
    Q_OBJECT
public:
    struct TextLine {
        QPoint cAt; // top left
        QString sText;
    };

    // Brings the settings into their ranges and sets the controls from them.
    CVODConsole(LarkspurSettings& settings, CModuleVarRegistry& registry,
                QWidget* parent = nullptr);

    [[nodiscard]] QSlider* fn_pMaskSlider() const { return m_pMask; }
    [[nodiscard]] QSlider* fn_pUploadSlider() const { return m_pUpload; }
    [[nodiscard]] QSlider* fn_pDownloadSlider() const { return m_pDownload; }
    [[nodiscard]] QSlider* fn_pSplitSlider() const { return m_pSplit; }
    [[nodiscard]] QCheckBox* fn_pAutoBox() const { return m_pAuto; }
    // The texts the console draws, where it draws them.
    [[nodiscard]] std::vector<TextLine> fn_vTextLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fn_vWrite(const char* key, int32_t value);
    void fn_vShowSplit();

    LarkspurSettings& m_rSettings;
    CModuleVarRegistry& m_rRegistry;
    QSlider* m_pMask;
    QSlider* m_pUpload;
    QSlider* m_pDownload;
    QSlider* m_pSplit;
    QCheckBox* m_pAuto;
};

// The mask of `bits` prefix bits in dotted form ("255.255.0.0" for 16).
[[nodiscard]] QString fn_qsDottedMask(int32_t bits);
