#pragma once

#include <QString>
#include <QVariant>

class QListWidget;
class QListWidgetItem;

// Check lists whose row 0 is "[Select all]": a QListWidget of user-checkable rows, each row's
// object in its item data (Qt::UserRole).

// Appends a user-checkable row.
QListWidgetItem* AddCheckRow(QListWidget* List, const QString& Text, bool Checked, const QVariant& Data = QVariant());
// Row 0 takes the common state of the other rows (grayed when they differ or when there are none).
void UpdateSelectAll(QListWidget* List);
// Row 0's state, unless grayed, goes to every other row.
void ApplySelectAll(QListWidget* List);
// The check handler of such a list: a change of row 0 applies it to all rows, a change of any
// other row updates row 0. The list's own signals are blocked meanwhile.
void HandleSelectAllChange(QListWidget* List, QListWidgetItem* Changed);
