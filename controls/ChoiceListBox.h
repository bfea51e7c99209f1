#pragma once

#include <QListWidget>

// A list of which one row is the chosen one: its current row, always drawn selected. A click
// (any button) on a row chooses it before anything hears of the change; a click into the empty
// area, a Ctrl+click or Ctrl+Space keeps the choice, so what the list shows as chosen is what a
// screen reading currentItem() works on.
class TChoiceListBox : public QListWidget
{
public:
    explicit TChoiceListBox(QWidget* Parent = nullptr);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& Index,
                                                         const QEvent* Event = nullptr) const override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
};
