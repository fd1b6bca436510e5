/*
 * Builds the settings page and keeps the in-place editor, the tables and the settings record in
 * step. The constructor lays out the category list, the seven-column table and the update table,
 * then selects category 0, which fills the table from that category's row rules. A click on a
 * value cell cycles a choice, asks for a folder or opens the line editor over the cell. Every
 * resulting RowChange goes through fn_vShowChange, which shows the text, writes the module
 * variable and emits settingChanged. m_nEditedRow ties the open editor to its row and is -1 while
 * the editor is closed.
 */
#include "CSettingDlg.h"

#include "CModuleVarRegistry.h"
#include "Diagnostics.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int EDITOR_HEIGHT = 19;
constexpr const char* VERSION_TEXT = "1.33.17.211";
constexpr const char* CHECK_UPDATE_TEXT = "点击检查更新";
constexpr const char* CONFIRM_UPDATE_TEXT = "是否需要检查或更新最新版本？";
constexpr const char* FOLDER_TITLE = "请选择指定的目录";

// Cells are enabled but neither selectable nor editable, so values change only through the click
// handlers.
QTableWidgetItem* cell(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// Picks the bound named by the member pointer, or "--" when the row has no range.
std::string rangeText(const std::optional<IntRange>& range, int32_t IntRange::*end) {
    return range ? std::to_string((*range).*end) : "--";
}
} // namespace

// The editor is a child of the table's viewport, so the viewport coordinates from visualItemRect
// place it over the cell.
CSettingDlg::CSettingDlg(LarkspurSettings& settings, CModuleVarRegistry& registry,
                         CIntfClientDialogs& dialogs, std::string hostAddress,
                         std::string installFolder, QWidget* parent)
    : QWidget(parent), m_rSettings(settings), m_rRegistry(registry), m_rDialogs(dialogs),
      m_sHostAddress(std::move(hostAddress)), m_sInstallFolder(std::move(installFolder)),
      m_pCategories(new QListWidget(this)), m_pTable(new QTableWidget(0, 7, this)),
      m_pUpdateTable(new QTableWidget(1, 2, this)), m_pEditor(new QLineEdit(m_pTable->viewport())) {
    for (const SettingCategory& category : fn_vSettingCategories())
        m_pCategories->addItem(QString::fromUtf8(category.sName));
    m_pCategories->setFixedWidth(120);

    m_pTable->setHorizontalHeaderLabels({"主项", "次项", "值", "最小", "最大", "种类", "定义"});
    // Sets each column's width by its Column value.
    for (const auto& [column, width] :
         {std::pair{DESCRIPTION, 250}, std::pair{DETAIL, 50}, std::pair{VALUE, 250},
          std::pair{MINIMUM, 50}, std::pair{MAXIMUM, 50}, std::pair{KIND, 50},
          std::pair{DEFINITION, 50}})
        m_pTable->setColumnWidth(column, width);
    m_pTable->verticalHeader()->hide();
    m_pTable->setSelectionMode(QAbstractItemView::NoSelection);

    m_pUpdateTable->setHorizontalHeaderLabels({"当前版本", "升级"});
    m_pUpdateTable->setColumnWidth(0, 210);
    m_pUpdateTable->setColumnWidth(1, 210);
    m_pUpdateTable->setItem(0, 0, cell(VERSION_TEXT));
    m_pUpdateTable->setItem(0, 1, cell(CHECK_UPDATE_TEXT));
    m_pUpdateTable->verticalHeader()->hide();
    m_pUpdateTable->setFixedHeight(60);

    m_pEditor->setFixedHeight(EDITOR_HEIGHT);
    m_pEditor->hide();
    // The filter on the editor lets eventFilter catch Return, Enter and Escape.
    m_pEditor->installEventFilter(this);

    auto* right = new QVBoxLayout;
    right->addWidget(m_pUpdateTable);
    right->addWidget(m_pTable);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pCategories);
    layout->addLayout(right, 1);

    connect(m_pCategories, &QListWidget::currentRowChanged, this,
            [this](int row) { fn_vSelectCategory(row); });
    connect(m_pTable, &QTableWidget::cellClicked, this, &CSettingDlg::fn_vOnCellClicked);
    connect(m_pUpdateTable, &QTableWidget::cellClicked, this,
            &CSettingDlg::fn_vOnUpdateCellClicked);
    // Fills the table and hides the update table, which only the last category shows.
    fn_vSelectCategory(0);
}

void CSettingDlg::fn_vSelectCategory(int index) {
    if (index < 0 || index >= SETTING_CATEGORY_COUNT)
        return;
    // Any open edit is dropped first, since its row belongs to the old category's rules.
    fn_vCloseEditor();
    m_nCategory = index;
    // When the call comes from outside, setCurrentRow re-enters once through currentRowChanged; in
    // that nested call the check finds the row already set.
    if (m_pCategories->currentRow() != index)
        m_pCategories->setCurrentRow(index);
    m_pUpdateTable->setVisible(index == SETTING_CATEGORY_COUNT - 1);
    fn_vFillTable();
}

// Rebuilds every row from the current category's rules: the value text comes from the settings
// record and the bounds from the optional range.
void CSettingDlg::fn_vFillTable() {
    const std::vector<SettingRowRule>& rows = fn_vSettingCategories()[m_nCategory].vRows;
    m_pTable->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SettingRowRule& row = rows[r];
        m_pTable->setItem(r, DESCRIPTION, cell(row.sDescription));
        m_pTable->setItem(r, DETAIL, cell(row.sDetail));
        m_pTable->setItem(r, VALUE, cell(fn_sValueText(row, m_rSettings)));
        m_pTable->setItem(r, MINIMUM, cell(rangeText(row.cRange, &IntRange::nMin)));
        m_pTable->setItem(r, MAXIMUM, cell(rangeText(row.cRange, &IntRange::nMax)));
        m_pTable->setItem(r, KIND, cell(fn_sKindText(row.eKind)));
        m_pTable->setItem(r, DEFINITION, cell(row.sModuleKey));
    }
}

// Returns null for rows outside the current category, including -1.
const SettingRowRule* CSettingDlg::fn_pRow(int row) const {
    const std::vector<SettingRowRule>& rows = fn_vSettingCategories()[m_nCategory].vRows;
    return row >= 0 && row < static_cast<int>(rows.size()) ? &rows[row] : nullptr;
}

void CSettingDlg::fn_vOnCellClicked(int row, int column) {
    const SettingRowRule* rule = fn_pRow(row);
    if (!rule || column != VALUE)
        return;
    fn_vCloseEditor();
    // Choice and Folder rows change at once; other kinds open the editor with the current value
    // selected. A cancelled folder dialog changes nothing.
    switch (rule->eKind) {
    case SettingKind::Choice:
        fn_vShowChange(row, fn_cCycleChoice(*rule, m_rSettings));
        return;
    case SettingKind::Folder:
        if (const auto folder = m_rDialogs.fn_oChooseFolder(FOLDER_TITLE))
            fn_vShowChange(row, fn_cApplyFolder(*rule, m_rSettings, *folder));
        return;
    default:
        break;
    }
    // visualItemRect gives viewport coordinates, which match the editor's parent; the height stays
    // fixed at EDITOR_HEIGHT.
    const QRect rect = m_pTable->visualItemRect(m_pTable->item(row, VALUE));
    m_nEditedRow = row;
    m_pEditor->setGeometry(rect.x(), rect.y(), rect.width(), EDITOR_HEIGHT);
    m_pEditor->setText(m_pTable->item(row, VALUE)->text());
    m_pEditor->selectAll();
    m_pEditor->show();
    m_pEditor->setFocus();
}

bool CSettingDlg::eventFilter(QObject* watched, QEvent* event) {
    // Return, Enter and Escape on the editor are consumed; every other event goes to the base
    // filter.
    if (watched == m_pEditor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            fn_vApplyEditor();
            return true;
        }
        if (key == Qt::Key_Escape) {
            fn_vCloseEditor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSettingDlg::fn_vApplyEditor() {
    // The row and the text are taken before fn_vCloseEditor sets m_nEditedRow to -1 and hides the
    // editor.
    const SettingRowRule* rule = fn_pRow(m_nEditedRow);
    const int row = m_nEditedRow;
    const std::string typed = m_pEditor->text().toStdString();
    fn_vCloseEditor();
    if (!rule)
        return;
    const RowChange change = fn_cApplyTyped(*rule, m_rSettings, typed, m_sHostAddress);
    // When fn_cApplyTyped reports that the address was replaced, the message is shown before the
    // table updates.
    if (change.bAddressReplaced)
        m_rDialogs.fn_vShowMessage(ADDRESS_REPLACED_TEXT);
    fn_vShowChange(row, change);
}

void CSettingDlg::fn_vCloseEditor() {
    m_nEditedRow = -1;
    m_pEditor->hide();
}

void CSettingDlg::fn_vShowChange(int row, const RowChange& change) {
    // The shown text changes even when the registry write fails. That failure goes only to the
    // diagnostics, and settingChanged is still emitted.
    m_pTable->item(row, VALUE)->setText(QString::fromStdString(change.sShown));
    if (change.cWrite && !m_rRegistry.fn_bSetVar(change.cWrite->first, change.cWrite->second))
        fn_vPrintDiag(DIAG_FRONT_END, "设置: 模块变量 %s 无法写入\n", change.cWrite->first.c_str());
    emit settingChanged();
}

void CSettingDlg::fn_vOnUpdateCellClicked(int row, int column) {
    // Only the upgrade cell, and only after a confirmation, starts anything.
    if (row != 0 || column != 1 || !m_rDialogs.fn_bConfirm(CONFIRM_UPDATE_TEXT))
        return;
    // The updater runs on its own; one that is missing or cannot start is ignored.
    const QString updater = QString::fromStdString(m_sInstallFolder + UPDATER_NAME);
    // The updater path joins the install folder directly with UPDATER_NAME, so the folder must end
    // with '/'.
    if (QFileInfo(updater).isExecutable())
        (void)QProcess::startDetached(updater, {});
}
