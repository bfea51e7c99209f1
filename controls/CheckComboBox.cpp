/*
 * Turns a QComboBox into a multi-select list backed by its own model of checkable rows. Event
 * filters on the pop-up view and its viewport do three things: they turn clicks and Space into
 * check toggles, keep the pop-up open through hidePopup's fKeepOpen flag, and open the command
 * menu on a context request. Single check changes reach Changed through the model's itemChanged
 * signal. Changed repaints the box with the joined checked texts and calls OnChange. Bulk commands
 * block that signal and call Changed once themselves.
 */
#include "controls/CheckComboBox.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

#include <utility>

TCheckComboBox::TCheckComboBox(QWidget* Parent)
    : QComboBox(Parent), fModel(new QStandardItemModel(this)), fMenu(new QMenu(this))
{
    setModel(fModel);
    // The viewport gets the mouse events and the view gets the key and context-menu events, so
    // eventFilter needs both filters.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    view()->setContextMenuPolicy(Qt::DefaultContextMenu);
    fMenu->setObjectName(QStringLiteral("CheckComboMenu"));
    fMenu->addAction(QStringLiteral("&Select all"), this, &TCheckComboBox::SelectAll)->setObjectName(QStringLiteral("SelectAll"));
    fMenu->addAction(QStringLiteral("&Deselect all"), this, &TCheckComboBox::DeselectAll)->setObjectName(QStringLiteral("DeselectAll"));
    fMenu->addAction(QStringLiteral("&Invert all"), this, &TCheckComboBox::InvertAll)->setObjectName(QStringLiteral("InvertAll"));
    // Fires for each check change made by SetChecked, a click or Space, so each of these raises
    // OnChange once.
    connect(fModel, &QStandardItemModel::itemChanged, this, [this] { Changed(); });
}

void TCheckComboBox::SetItems(const QStringList& Items)
{
    // Blocked so that rebuilding the rows raises no OnChange; clear() also drops every earlier
    // check.
    const QSignalBlocker block(fModel);
    fModel->clear();
    for (const QString& text : Items)
    {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        fModel->appendRow(item);
    }
    update();
}

QStringList TCheckComboBox::Items() const
{
    QStringList out;
    for (int i = 0; i < fModel->rowCount(); ++i)
        out << fModel->item(i)->text();
    return out;
}

bool TCheckComboBox::Checked(int Index) const
{
    // item() gives null for an index out of range, so such an index reads as unchecked here and
    // SetChecked ignores it.
    const QStandardItem* item = fModel->item(Index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckComboBox::SetChecked(int Index, bool Value)
{
    if (QStandardItem* item = fModel->item(Index))
        item->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

QStringList TCheckComboBox::CheckedItems() const
{
    QStringList out;
    for (int i = 0; i < fModel->rowCount(); ++i)
        if (fModel->item(i)->checkState() == Qt::Checked)
            out << fModel->item(i)->text();
    return out;
}

QString TCheckComboBox::Text() const
{
    return CheckedItems().join(fDelimiter);
}

void TCheckComboBox::SetAll(const std::function<bool(bool)>& NewState)
{
    {
        // The blocker's scope ends before the repaint and Changed, so a command over N rows raises
        // OnChange once rather than N times.
        const QSignalBlocker block(fModel);
        for (int i = 0; i < fModel->rowCount(); ++i)
        {
            QStandardItem* item = fModel->item(i);
            item->setCheckState(NewState(item->checkState() == Qt::Checked) ? Qt::Checked : Qt::Unchecked);
        }
    }
    view()->viewport()->update();
    Changed();
}

void TCheckComboBox::SelectAll()
{
    SetAll([](bool) { return true; });
}

void TCheckComboBox::DeselectAll()
{
    SetAll([](bool) { return false; });
}

void TCheckComboBox::InvertAll()
{
    SetAll([](bool checked) { return !checked; });
}

void TCheckComboBox::Changed()
{
    update();
    if (OnChange)
        OnChange(this);
}

void TCheckComboBox::showPopup()
{
    // Reset so that a flag or pressed row left from an earlier opening cannot keep this one open
    // or toggle a row.
    fKeepOpen = false;
    fPressedRow = -1;
    QComboBox::showPopup();
}

void TCheckComboBox::hidePopup()
{
    // A click on a row checks it and leaves the list open.
    if (fKeepOpen)
    {
        // The flag covers one hide request only, so the next request (Escape, a press outside)
        // closes the list.
        fKeepOpen = false;
        return;
    }
    QComboBox::hidePopup();
}

bool TCheckComboBox::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == view()->viewport()
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease))
    {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton)
        {
            const QModelIndex index = view()->indexAt(me->position().toPoint());
            if (e->type() == QEvent::MouseButtonPress)
            {
                // A press on empty space records -1, which no release can match. The press is
                // passed on (false) so the view still moves its current row.
                fPressedRow = index.isValid() ? index.row() : -1;
                return false;
            }
            // Read and reset in one step. A release toggles only the row that got the press: a
            // press on row 2 and a release on row 3 changes nothing but still keeps the list open.
            const int pressed = std::exchange(fPressedRow, -1);
            if (QStandardItem* item = fModel->itemFromIndex(index))
            {
                if (index.row() == pressed)
                    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                // Set even when nothing toggled. The release is swallowed so the combo box does
                // not take the row as its current item.
                fKeepOpen = true;
                return true;
            }
        }
    }
    if (Watched == view() && e->type() == QEvent::KeyPress)
    {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Space)
        {
            if (QStandardItem* item = fModel->itemFromIndex(view()->currentIndex()))
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            // Space is consumed even with no current row, so it never reaches the combo box's own
            // key handling.
            return true;
        }
    }
    if ((Watched == view() || Watched == view()->viewport()) && e->type() == QEvent::ContextMenu)
    {
        // exec blocks until the menu closes; its actions run SetAll over the rows.
        fMenu->exec(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }
    return QComboBox::eventFilter(Watched, e);
}

void TCheckComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The label shows the joined checked texts instead of the current item, with no icon; it is
    // empty when nothing is checked.
    option.currentText = Text();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
