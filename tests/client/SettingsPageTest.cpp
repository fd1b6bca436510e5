// The settings page and the speed console on the offscreen platform: what a user's
// edits store in the settings record and write into the module variables.
#include "CModuleVarRegistry.h"
#include "CRecordingDialogs.h"
#include "CSettingDlg.h"
#include "CVODConsole.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "TestWait.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace {
// The host address is what the page falls back to when a typed IP address is rejected.
const SettingsContext CONTEXT{"10.0.0.5", "/data/"};

// A missing variable gives "<unset>", so a variable that was never written can be told apart from
// one written as an empty string.
std::string varOf(const std::string& key) {
    std::string value;
    if (!CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, value))
        return "<unset>";
    return value;
}

class SettingsPage : public ::testing::Test {
protected:
    // Each test gets a fresh registry (the process starts with one): the page holds
    // the one current when the fixture is made, and it goes when the test ends.
    void TearDown() override { CModuleVarRegistry::fn_vRelease(); }

    // The row of category `category` whose description or detail is `name`.
    int rowOf(CSettingDlg& page, int category, const char* name) {
        // Selecting the category first matters, because the table only holds the rows of the
        // selected category.
        page.fn_vSelectCategory(category);
        QTableWidget* table = page.fn_pTable();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, CSettingDlg::DESCRIPTION)->text() == QString::fromUtf8(name) ||
                table->item(r, CSettingDlg::DETAIL)->text() == QString::fromUtf8(name))
                return r;
        // When no row matches, the test is marked failed and row 0 is returned, so the caller goes
        // on with a valid index.
        ADD_FAILURE() << "no row " << name;
        return 0;
    }

    // Types into the value of a row and ends with `key`.
    void type(CSettingDlg& page, int row, const QString& text, Qt::Key key = Qt::Key_Return) {
        // A click on the value cell opens the line editor over the cell with the current value
        // selected, so inserting text replaces it.
        page.fn_vOnCellClicked(row, CSettingDlg::VALUE);
        QLineEdit* editor = page.fn_pEditor();
        ASSERT_TRUE(editor->isVisibleTo(&page));
        EXPECT_EQ(editor->height(), 19);
        EXPECT_EQ(editor->selectedText(), page.fn_pTable()->item(row, CSettingDlg::VALUE)->text());
        // Typing replaces the selected text (insert also takes non-ASCII text).
        editor->insert(text);
        // Return commits the edit and Escape cancels it; either way the editor must be hidden
        // afterwards.
        QTest::keyClick(editor, key);
        EXPECT_FALSE(editor->isVisibleTo(&page));
    }

    QString value(CSettingDlg& page, int row) {
        return page.fn_pTable()->item(row, CSettingDlg::VALUE)->text();
    }

    // The settings start from the defaults for CONTEXT.
    LarkspurSettings m_cSettings = fn_cDefaultSettings(CONTEXT);
    CRecordingDialogs m_cDialogs;
    CTestTempDir m_cInstall;
    // The page is declared last, so the settings, dialogs and install folder it takes are built
    // first. It takes the registry current at construction, which TearDown releases after each
    // test.
    CSettingDlg m_cPage{m_cSettings, *CModuleVarRegistry::fn_pGet(), m_cDialogs,
                        CONTEXT.sHostAddress, m_cInstall.fn_sPath()};
};

TEST_F(SettingsPage, TablesHaveTheirColumnsAndCategories) {
    QTableWidget* table = m_cPage.fn_pTable();
    const QStringList heads{"主项", "次项", "值", "最小", "最大", "种类", "定义"};
    const int widths[] = {250, 50, 250, 50, 50, 50, 50};
    // Headers and widths are checked for all seven columns, in column order.
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), heads[c]);
        EXPECT_EQ(table->columnWidth(c), widths[c]);
    }
    struct Case {
        int nCategory;
        const char* sName;
        int nRows;
        bool bUpdateTable;
    };
    for (const Case& c : {Case{0, "常规设置", 4, false}, Case{1, "点播下载", 2, false},
                          Case{2, "直播设置", 1, false}, Case{3, "本地播放", 20, false},
                          Case{4, "软件升级", 1, true}}) {
        // The category is carried in the upper 16 bits of the message, so category 3 arrives as 3
        // << 16.
        m_cPage.fn_vOnCategoryMessage(static_cast<uint32_t>(c.nCategory) << 16);
        EXPECT_EQ(m_cPage.fn_nCategory(), c.nCategory);
        EXPECT_EQ(m_cPage.fn_pCategories()->item(c.nCategory)->text(), QString::fromUtf8(c.sName));
        EXPECT_EQ(table->rowCount(), c.nRows) << c.sName;
        // Only the upgrade category shows the separate update table.
        EXPECT_EQ(!m_cPage.fn_pUpdateTable()->isHidden(), c.bUpdateTable) << c.sName;
    }
    // Category 5 lies past the last category and -1 lies before the first, so both leave the
    // selection at 4.
    m_cPage.fn_vOnCategoryMessage(5u << 16);
    EXPECT_EQ(m_cPage.fn_nCategory(), 4);
    m_cPage.fn_vSelectCategory(-1);
    EXPECT_EQ(m_cPage.fn_nCategory(), 4);

    // The port row shows its range, its kind and the variable it writes.
    const int port = rowOf(m_cPage, 0, "监听端口");
    EXPECT_EQ(table->item(port, CSettingDlg::MINIMUM)->text(), "1024");
    EXPECT_EQ(table->item(port, CSettingDlg::MAXIMUM)->text(), "65535");
    EXPECT_EQ(table->item(port, CSettingDlg::KIND)->text(), "数值");
    EXPECT_EQ(table->item(port, CSettingDlg::DEFINITION)->text(), "MAIN:g_nLISTEN_PORT");
}

TEST_F(SettingsPage, ListenPortIsClampedAndWrittenAtOnce) {
    const int row = rowOf(m_cPage, 0, "监听端口");
    struct Case {
        const char* sTyped;
        int32_t nStored;
    };
    // The cases trace the clamp to 1024..65535. 80 rises to 1024 and 65536 falls to 65535. "text"
    // and "-5" both end at 1024. The 14-digit number ends at 65535, so its overflow does not wrap
    // to a small value.
    for (const Case& c : {Case{"80", 1024}, Case{"65536", 65535}, Case{"text", 1024},
                          Case{"8080", 8080}, Case{"-5", 1024}, Case{"99999999999999", 65535}}) {
        type(m_cPage, row, c.sTyped);
        EXPECT_EQ(m_cSettings.nListenPort, c.nStored) << c.sTyped;
        EXPECT_EQ(value(m_cPage, row), QString::number(c.nStored)) << c.sTyped;
        // The variable is written on each commit, not only when the page closes.
        EXPECT_EQ(varOf("MAIN:g_nLISTEN_PORT"), std::to_string(c.nStored)) << c.sTyped;
    }
}

TEST_F(SettingsPage, EscapeCancelsAnEdit) {
    const int row = rowOf(m_cPage, 0, "节目服务器端口");
    const int32_t before = m_cSettings.nProgServPort;
    // Escape leaves the setting and the cell as they were, and the variable is never written, so
    // it reads "<unset>".
    type(m_cPage, row, "2000", Qt::Key_Escape);
    EXPECT_EQ(m_cSettings.nProgServPort, before);
    EXPECT_EQ(value(m_cPage, row), QString::number(before));
    EXPECT_EQ(varOf("PROGCLIENT:g_usPROGSERVER_PORT"), "<unset>");
}

TEST_F(SettingsPage, TextsAreCutTo200CharactersAndWritten) {
    const int row = rowOf(m_cPage, 1, "内网tracker地址");
    // The text is 250 copies of one non-ASCII character, and 200 of them survive. The limit
    // therefore counts characters, not UTF-8 bytes.
    const QString typed = QString(250, QChar(u'网'));
    type(m_cPage, row, typed);
    const QString expected = QString(200, QChar(u'网'));
    EXPECT_EQ(QString::fromStdString(m_cSettings.sLocalTracker), expected);
    EXPECT_EQ(value(m_cPage, row), expected);
    EXPECT_EQ(QString::fromStdString(varOf("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR")), expected);
}

TEST_F(SettingsPage, AnAddressThatDoesNotPrintBackIsReplacedByTheHostAddress) {
    const int row = rowOf(m_cPage, 0, "本机IP地址");
    EXPECT_EQ(m_cPage.fn_pTable()->item(row, CSettingDlg::DEFINITION)->text(), "MAIN:g_sLOCAL_IP");
    struct Case {
        const char* sTyped;
        const char* sStored;
        size_t nMessages;
    };
    for (const Case& c : {Case{"192.168.1.7", "192.168.1.7", 0}, Case{"1.2.3", "10.0.0.5", 1},
                          Case{"010.1.1.1", "10.0.0.5", 2}, Case{"host", "10.0.0.5", 3}}) {
        // The stored address is reset to another value first, so the replacement can only come
        // from the host address and not from the old value.
        m_cSettings.sLocalIP = "7.7.7.7";
        type(m_cPage, row, c.sTyped);
        EXPECT_EQ(m_cSettings.sLocalIP, c.sStored) << c.sTyped;
        EXPECT_EQ(value(m_cPage, row).toStdString(), c.sStored);
        ASSERT_EQ(m_cDialogs.vMessages.size(), c.nMessages) << c.sTyped;
    }
    EXPECT_EQ(m_cDialogs.vMessages.back(), "IP地址格式不正确，自动切换为默认IP地址");
    // In every case, including the valid one, the IP address is stored in the settings but the
    // module variable is never written.
    EXPECT_EQ(varOf("MAIN:g_sLOCAL_IP"), "<unset>");
}

TEST_F(SettingsPage, ChoicesCycleWithoutAnEditor) {
    const int loop = rowOf(m_cPage, 3, "循环播放当前搜索目录下的所有视音频文件");
    m_cPage.fn_vSelectCategory(3);
    // Each click moves one step along the three choices and wraps back to the first after the
    // third; the stored number follows the table below.
    EXPECT_EQ(value(m_cPage, loop), "顺序");
    const char* steps[] = {"随机", "不循环", "顺序"};
    const int32_t values[] = {12, 10, 11};
    for (int i = 0; i < 3; ++i) {
        // A choice row changes on the click itself and never opens the line editor.
        m_cPage.fn_vOnCellClicked(loop, CSettingDlg::VALUE);
        EXPECT_FALSE(m_cPage.fn_pEditor()->isVisibleTo(&m_cPage));
        EXPECT_EQ(value(m_cPage, loop), QString::fromUtf8(steps[i]));
        EXPECT_EQ(m_cSettings.nSearchLoop, values[i]);
    }
    // The row is found by its detail text, since the description is shared by the file-kind rows.
    const int avi = rowOf(m_cPage, 3, "*.avi");
    EXPECT_EQ(m_cPage.fn_pTable()->item(avi, CSettingDlg::DESCRIPTION)->text(),
              "本地搜索视音频文件的种类");
    m_cPage.fn_vOnCellClicked(avi, CSettingDlg::VALUE);
    EXPECT_FALSE(m_cSettings.bAVI);
    EXPECT_EQ(value(m_cPage, avi), "否");
    m_cPage.fn_vOnCellClicked(avi, CSettingDlg::VALUE);
    EXPECT_TRUE(m_cSettings.bAVI);
    EXPECT_EQ(value(m_cPage, avi), "是");
    // A click outside the value column changes nothing.
    m_cPage.fn_vOnCellClicked(avi, CSettingDlg::DESCRIPTION);
    EXPECT_TRUE(m_cSettings.bAVI);
}

TEST_F(SettingsPage, FolderRowsTakeTheChosenFolderWithASlash) {
    const int row = rowOf(m_cPage, 1, "存储下载的媒体文件的路径");
    const std::string before = m_cSettings.sLFSPath;
    // With no folder answer set, the folder dialog is still shown with its title but the setting
    // stays as it was.
    m_cPage.fn_vOnCellClicked(row, CSettingDlg::VALUE);
    EXPECT_EQ(m_cDialogs.vFolderTitles, std::vector<std::string>{"请选择指定的目录"});
    EXPECT_EQ(m_cSettings.sLFSPath, before);
    m_cDialogs.oFolderAnswer = "/srv/media";
    m_cPage.fn_vOnCellClicked(row, CSettingDlg::VALUE);
    // The chosen folder gets a trailing slash, and the setting, the cell and the variable all hold
    // the same text.
    EXPECT_EQ(m_cSettings.sLFSPath, "/srv/media/");
    EXPECT_EQ(value(m_cPage, row), "/srv/media/");
    EXPECT_EQ(varOf("BTVODLFS:g_sBTVOD_LFS_LOCAL_MEDIA_PATH"), "/srv/media/");
}

TEST_F(SettingsPage, TheUpdateCheckRunsTheUpdaterOnlyAfterOk) {
    const std::string marker = m_cInstall.fn_sFile("ran");
    // The script writes its argument count into the marker file, so the test can see both whether
    // the updater ran and what it was given.
    const std::string updater =
        m_cInstall.fn_sWrite(UPDATER_NAME, "#!/bin/sh\necho \"$#\" > '" + marker + "'\n");
    // The script must be executable for the page to run it.
    ASSERT_EQ(::chmod(updater.c_str(), 0755), 0);
    m_cPage.fn_vSelectCategory(4);
    // The confirmation answer starts out refused, so the question is asked once and the updater is
    // not run.
    m_cPage.fn_vOnUpdateCellClicked(0, 1);
    EXPECT_EQ(m_cDialogs.vConfirmations, std::vector<std::string>{"是否需要检查或更新最新版本？"});
    m_cDialogs.bConfirmAnswer = true;
    m_cPage.fn_vOnUpdateCellClicked(0, 0); // the version cell does nothing
    EXPECT_EQ(m_cDialogs.vConfirmations.size(), 1u);
    EXPECT_FALSE(fn_bFileExists(marker));
    m_cPage.fn_vOnUpdateCellClicked(0, 1);
    // The updater runs asynchronously, so the test polls for the marker; "0\n" shows it was
    // started with no arguments.
    ASSERT_TRUE(fn_bWaitFor([&] { return fn_sReadFile(marker) == "0\n"; }));
}

// Reuses the settings page fixture for its settings and its registry release in TearDown.
class SpeedConsole : public SettingsPage {};

// Collects the texts the console draws, so a test can check what is shown without reading pixels.
std::vector<QString> textsOf(const CVODConsole& console) {
    std::vector<QString> texts;
    for (const CVODConsole::TextLine& line : console.fn_vTextLines())
        texts.push_back(line.sText);
    return texts;
}

bool shows(const CVODConsole& console, const QString& text) {
    const std::vector<QString> texts = textsOf(console);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Values out of range are corrected when the console is built, before any slider moves.
TEST_F(SpeedConsole, CreationBringsTheSettingsIntoRange) {
    m_cSettings.nLocalMask = 30;
    m_cSettings.nMaxUploadSpeed = 5;
    m_cSettings.nMaxDownloadSpeed = 1 << 30;
    m_cSettings.nDownloadRate = 250;
    CVODConsole console(m_cSettings, *CModuleVarRegistry::fn_pGet());
    EXPECT_EQ(m_cSettings.nLocalMask, 24);
    // The speed sliders work in units of 1024 bytes per second. 5 rises to 102400, which is 100 ×
    // 1024, and 1 << 30 falls to 409600, which is 400 × 1024. The sliders then stand at 100 and
    // 400.
    EXPECT_EQ(m_cSettings.nMaxUploadSpeed, 102400);
    EXPECT_EQ(m_cSettings.nMaxDownloadSpeed, 409600);
    // A download share of 250 is brought down to 100.
    EXPECT_EQ(m_cSettings.nDownloadRate, 100);
    EXPECT_EQ(console.fn_pMaskSlider()->value(), 24);
    EXPECT_EQ(console.fn_pUploadSlider()->value(), 100);
    EXPECT_EQ(console.fn_pDownloadSlider()->value(), 400);
}

TEST_F(SpeedConsole, MaskSliderWritesTheSignedMaskAndShowsItDotted) {
    CVODConsole console(m_cSettings, *CModuleVarRegistry::fn_pGet());
    struct Case {
        int nBits;
        const char* sWritten;
        const char* sShown;
    };
    for (const Case& c :
         {Case{24, "-256", "255.255.255.0 / 24"}, Case{8, "-16777216", "255.0.0.0 / 8"},
          Case{20, "-4096", "255.255.240.0 / 20"}}) {
        // The mask is written as a signed 32-bit value. 24 bits give 0xFFFFFF00, which is -256. 8
        // bits give 0xFF000000, which is -16777216. 20 bits give 0xFFFFF000, which is -4096.
        console.fn_pMaskSlider()->setValue(c.nBits);
        EXPECT_EQ(m_cSettings.nLocalMask, c.nBits);
        EXPECT_EQ(varOf("BTVOD:g_nLanMask"), c.sWritten);
        EXPECT_TRUE(shows(console, c.sShown)) << c.sShown;
    }
}

TEST_F(SpeedConsole, SpeedSlidersWriteBytesPerSecond) {
    CVODConsole console(m_cSettings, *CModuleVarRegistry::fn_pGet());
    // The defaults stand at 400 already: moving away and back writes the limit.
    console.fn_pUploadSlider()->setValue(399);
    console.fn_pUploadSlider()->setValue(400);
    // 150 on the slider is stored as 153600, which is 150 × 1024 bytes per second.
    console.fn_pDownloadSlider()->setValue(150);
    EXPECT_EQ(m_cSettings.nMaxUploadSpeed, 409600);
    EXPECT_EQ(varOf("BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED"), "409600");
    EXPECT_EQ(m_cSettings.nMaxDownloadSpeed, 153600);
    EXPECT_EQ(varOf("BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED"), "153600");
    EXPECT_TRUE(shows(console, "400"));
    EXPECT_TRUE(shows(console, "150"));
}

TEST_F(SpeedConsole, TheSplitIsHiddenWhileOptimisationIsOn) {
    m_cSettings.bAutoAdjust = false;
    m_cSettings.nDownloadRate = 50;
    CVODConsole console(m_cSettings, *CModuleVarRegistry::fn_pGet());
    EXPECT_FALSE(console.fn_pSplitSlider()->isHidden());
    // Moving the split to 30 stores 30 and shows the inner share beside the remainder to 100, here
    // 70.
    console.fn_pSplitSlider()->setValue(30);
    EXPECT_EQ(m_cSettings.nDownloadRate, 30);
    EXPECT_EQ(varOf("BTVOD:g_nBTVOD_DEF_OUT_DOWNRATE"), "7");
    EXPECT_TRUE(shows(console, "内30 : 外70"));
    EXPECT_TRUE(shows(console, "内外网下载速度分配："));

    // Turning automatic optimisation on writes "1", then hides and disables the split and removes
    // its texts. The stored share stays at 30.
    console.fn_pAutoBox()->setChecked(true);
    EXPECT_TRUE(m_cSettings.bAutoAdjust);
    EXPECT_EQ(varOf("BTVOD:g_bBTVOD_AUTO_OPTIM_SPEED"), "1");
    EXPECT_TRUE(console.fn_pSplitSlider()->isHidden());
    EXPECT_FALSE(console.fn_pSplitSlider()->isEnabled());
    EXPECT_FALSE(shows(console, "内外网下载速度分配："));
    EXPECT_FALSE(shows(console, "内30 : 外70"));
    EXPECT_EQ(m_cSettings.nDownloadRate, 30);

    // Turning it off again writes "0" and shows the split with the kept share of 30.
    console.fn_pAutoBox()->setChecked(false);
    EXPECT_EQ(varOf("BTVOD:g_bBTVOD_AUTO_OPTIM_SPEED"), "0");
    EXPECT_FALSE(console.fn_pSplitSlider()->isHidden());
    EXPECT_TRUE(shows(console, "内30 : 外70"));
}
} // namespace
