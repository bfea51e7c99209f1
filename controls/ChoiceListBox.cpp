#include "controls/ChoiceListBox.h"

TChoiceListBox::TChoiceListBox(QWidget* Parent) : QListWidget(Parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QItemSelectionModel::SelectionFlags TChoiceListBox::selectionCommand(const QModelIndex& Index,
                                                                     const QEvent* Event) const
{
    // Nothing under the pointer: the choice stays.
    if (!Index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(Index, Event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

void TChoiceListBox::currentChanged(const QModelIndex& Current, const QModelIndex& Previous)
{
    // The view moves the current row first and selects it afterwards; the selection follows here,
    // before the list's currentRowChanged reaches anyone.
    if (Current.isValid() && selectionModel() && !selectionModel()->isSelected(Current))
        selectionModel()->select(Current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QListWidget::currentChanged(Current, Previous);
}
