// The settings page: a category list and a table of the chosen category's rows, edited
// in place. Every change goes into the settings record at once and, for rows with a
// module variable, into the module-variable registry at once.
#pragma once

#include "CIntfClientDialogs.h"
#include "LarkspurSettings.h"
#include "SettingRows.h"

#include <QWidget>

#include <cstdint>
#include <string>

class CModuleVarRegistry;
class QLineEdit;
class QListWidget;
class QTableWidget;

inline constexpr int SETTING_CATEGORY_COUNT = 5;
inline constexpr const char* UPDATER_NAME = "Larkspur_Updater";

class CSettingDlg : public QWidget {
    Q_OBJECT
public:
    enum Column { DESCRIPTION, DETAIL, VALUE, MINIMUM, MAXIMUM, KIND, DEFINITION };

    // Everything given must outlive the page. `installFolder` (ending with '/')
    // holds the updater.
    CSettingDlg(LarkspurSettings& settings, CModuleVarRegistry& registry,
                CIntfClientDialogs& dialogs, std::string hostAddress, std::string installFolder,
                QWidget* parent = nullptr);

    // Shows category `index`; numbers outside 0-4 are ignored.
    void fn_vSelectCategory(int index);
    // The page's category message: the number is in the high half of `param`.
    void fn_vOnCategoryMessage(uint32_t param) {
        fn_vSelectCategory(static_cast<int>(param >> 16));
    }
    [[nodiscard]] int fn_nCategory() const { return m_nCategory; }

    // A click on a cell of the settings table or of the update table.
    void fn_vOnCellClicked(int row, int column);
    void fn_vOnUpdateCellClicked(int row, int column);

    [[nodiscard]] QTableWidget* fn_pTable() const { return m_pTable; }
    [[nodiscard]] QTableWidget* fn_pUpdateTable() const { return m_pUpdateTable; }
    [[nodiscard]] QListWidget* fn_pCategories() const { return m_pCategories; }
    // The in-place editor; hidden while nothing is edited.
    [[nodiscard]] QLineEdit* fn_pEditor() const { return m_pEditor; }

signals:
    // A value of the settings record changed (after it was stored).
    void settingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fn_vFillTable();
    void fn_vApplyEditor();
    void fn_vCloseEditor();
    void fn_vShowChange(int row, const RowChange& change);
    [[nodiscard]] const SettingRowRule* fn_pRow(int row) const;

    LarkspurSettings& m_rSettings;
    CModuleVarRegistry& m_rRegistry;
    CIntfClientDialogs& m_rDialogs;
    std::string m_sHostAddress;
    std::string m_sInstallFolder;
    int m_nCategory = 0;
    int m_nEditedRow = -1;
    QListWidget* m_pCategories;
    QTableWidget* m_pTable;
    QTableWidget* m_pUpdateTable;
    QLineEdit* m_pEditor;
};
