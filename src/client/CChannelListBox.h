// A two-level list of groups and their items for the program and channel lists.
// Every group shows its title row; at most one group is open, and its items stand
// right below its title. A double-click on a title opens the group (or closes it
// when it is the open one) and reports the group with item -1; a double-click on an
// item reports the group and the item's number within it.
#pragma once

#include <QListWidget>

#include <optional>
#include <string>
#include <vector>

struct ChannelGroup {
    std::string sTitle;
    std::vector<std::string> vItems;

    bool operator==(const ChannelGroup&) const = default;
};

// What a row of the list stands for; nItem is -1 for a title row.
struct ChannelRow {
    int nGroup = -1;
    int nItem = -1;

    bool operator==(const ChannelRow&) const = default;
};

class CChannelListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CChannelListBox(int controlId, QWidget* parent = nullptr);

    [[nodiscard]] int fn_nControlId() const { return m_nControlId; }
    // New content; the open group stays open and the selected row stays selected
    // as long as they still exist.
    void fn_vSetGroups(std::vector<ChannelGroup> groups);
    [[nodiscard]] const std::vector<ChannelGroup>& fn_vGroups() const { return m_vGroups; }
    [[nodiscard]] std::optional<int> fn_nOpenGroup() const { return m_nOpen; }
    // Opens `group` (nothing: closes every group).
    void fn_vOpenGroup(std::optional<int> group);
    [[nodiscard]] ChannelRow fn_cRowAt(int row) const;
    // The double-click on `row`.
    void fn_vActivateRow(int row);

signals:
    // controlId, group, item (-1 for a title row).
    void entryActivated(int controlId, int group, int item);

private:
    void fn_vRebuildRows();

    int m_nControlId;
    std::vector<ChannelGroup> m_vGroups;
    std::optional<int> m_nOpen;
    std::vector<ChannelRow> m_vRows;
};
