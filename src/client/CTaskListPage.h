// The transfers page as a plain table of the engine side's task list.
#pragma once

#include "CIntfClientEngine.h"

#include <QWidget>

#include <vector>

class QTableWidget;

class CTaskListPage : public QWidget {
    Q_OBJECT
public:
    explicit CTaskListPage(QWidget* parent = nullptr);

    void fn_vRefresh(const std::vector<TaskListRow>& rows);
    [[nodiscard]] QTableWidget* fn_pTable() const { return m_pTable; }

private:
    QTableWidget* m_pTable;
};
