/*
 * Keeps row 0 of a check list as a tri-state summary of the rows below it. HandleSelectAllChange
 * sends a changed row to ApplySelectAll or UpdateSelectAll. Each of these blocks the list's
 * signals while it sets checks, so its own writes do not re-enter the handler.
 */
#include "controls/CheckListRows.h"

#include "controls/paint/CheckStates.h"

#include <QListWidget>
#include <QSignalBlocker>

QListWidgetItem* AddCheckRow(QListWidget* List, const QString& Text, bool Checked, const QVariant& Data)
{
    auto* item = new QListWidgetItem(Text, List);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    if (Data.isValid())
        item->setData(Qt::UserRole, Data);
    return item;
}

void UpdateSelectAll(QListWidget* List)
{
    if (!List || List->count() == 0)
        return;
    std::vector<bool> rows;
    // count() is at least 1 here, so the size is never negative; a list holding only row 0 passes
    // an empty vector.
    rows.reserve(size_t(List->count() - 1));
    for (int i = 1; i < List->count(); ++i)
        rows.push_back(List->item(i)->checkState() == Qt::Checked);
    const QSignalBlocker block(List);
    List->item(0)->setCheckState(SelectAllState(rows));
}

void ApplySelectAll(QListWidget* List)
{
    if (!List || List->count() == 0)
        return;
    const Qt::CheckState state = List->item(0)->checkState();
    // A grayed row 0 has no single state to copy, so the rows are left as they are.
    if (state == Qt::PartiallyChecked)
        return;
    const QSignalBlocker block(List);
    for (int i = 1; i < List->count(); ++i)
        List->item(i)->setCheckState(state);
}

void HandleSelectAllChange(QListWidget* List, QListWidgetItem* Changed)
{
    if (!List || !Changed)
        return;
    if (List->row(Changed) == 0)
        ApplySelectAll(List);
    else
        UpdateSelectAll(List);
}
