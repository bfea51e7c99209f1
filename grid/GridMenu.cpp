/*
 * Builds the grid's context menu and carries out its commands. RebuildMenu creates the menu once
 * as a named child of the grid and refills it from the edit, row and column permission flags, so
 * the items follow those flags as they stood at its last call. Each action passes its object name
 * to GridMenuAction, and an Exception thrown there is shown as a message. contextMenuEvent finds
 * the menu again by that name and pops it up, leaving the event to the base grid when there is no
 * menu or another context-menu policy is set.
 */
#include "grid/FloatGrid.h"

#include "grid/GridDialogs.h"
#include "grid/GridTextTable.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {
// Object name by which GridMenu finds the menu among the grid's direct children; RebuildMenu gives
// it to the menu it creates.
const char* const GridMenuName = "FloatGridMenu";
}

QMenu* TFloatGrid::GridMenu() const
{
    return findChild<QMenu*>(QLatin1String(GridMenuName), Qt::FindDirectChildrenOnly);
}

void TFloatGrid::RebuildMenu()
{
    // In design mode no menu is built or refilled, so an existing one keeps its old items.
    if (fDesignMode)
        return;
    QMenu* menu = GridMenu();
    if (!menu)
    {
        menu = new QMenu(this);  // owned by the grid
        menu->setObjectName(QLatin1String(GridMenuName));
    }
    // A later call reuses the same menu and drops the earlier items before refilling it.
    menu->clear();
    auto add = [&](const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        // The name is copied into the handler, which compares it with the exact, case-sensitive
        // names in GridMenuAction.
        const QString item = a->objectName();
        connect(a, &QAction::triggered, this, [this, item] {
            // A failed command tells the user why, as any other command of the program does.
            try
            {
                GridMenuAction(item);
            }
            catch (const Exception& e)
            {
                GridDialogs().ShowMessage(this, e.Message());
            }
        });
    };
    if (fMayEdit)
        add("import", "Import Data");
    add("export", "Export Data");
    menu->addSeparator();
    add("copytoclipboard", "Copy");
    add("copyalltoclipboard", "Copy All");
    add("copytoclipboardaspicture", "Copy to Clipboard as picture");
    if (fMayEdit)
    {
        add("cuttoclipboard", "Cut");
        add("PasteFromClipboard", "Paste");
    }
    // Row and column items also need enabled cells and an enabled widget.
    if (fMayAddDelRows && fCellsEnabled && isEnabled())
    {
        menu->addSeparator();
        add("addrow", "Add Row");
        add("addmultiplerow", "Set number of rows");
        add("deleterow", "Delete Row");
    }
    if (fMayAddDelCols && fCellsEnabled && isEnabled())
    {
        menu->addSeparator();
        add("addcol", "Add Column");
        add("deletecol", "Delete last Column");
    }
}

void TFloatGrid::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = GridMenu();
    if (!menu || contextMenuPolicy() != Qt::DefaultContextMenu)
    {
        TStringGridEx::contextMenuEvent(e);
        return;
    }
    menu->popup(e->globalPos());
    e->accept();
}

void TFloatGrid::GridMenuAction(const QString& Name)
{
    const int fixedRows = TStringGridEx::FixedRows();
    if (Name == QLatin1String("import"))
        ImportData(nullptr);
    else if (Name == QLatin1String("export"))
        ExportData(QString(), QString(), nullptr, true, true, true);
    else if (Name == QLatin1String("cuttoclipboard"))
    {
        // Cut is a copy followed by clearing the selection, and the clearing happens only when
        // editing is allowed.
        CopyToClipboard(false);
        if (fMayEdit)
            ClearSelection(false);
    }
    else if (Name == QLatin1String("PasteFromClipboard"))
        PasteFromClipboard();
    else if (Name == QLatin1String("copytoclipboard"))
        CopyToClipboard(false);
    else if (Name == QLatin1String("copyalltoclipboard"))
        CopyAlltoClipboard(true);
    else if (Name == QLatin1String("copytoclipboardaspicture"))
        CopyToClipboardAsPicture();
    else if (Name == QLatin1String("addrow"))
    {
        // At GridMaxRows the command does nothing; otherwise the new row at the end becomes the
        // current row.
        if (RowCount() >= GridMaxRows)
            return;
        SetRowCount(RowCount() + 1);
        SetRow(RowCount() - 1);
    }
    else if (Name == QLatin1String("addmultiplerow"))
    {
        // The query starts with the current count of data rows, not counting fixed rows.
        QString answer = QString::number(RowCount() - fixedRows);
        if (!GridDialogs().InputQuery(this, QStringLiteral("Set Rows"), QStringLiteral("How many rows:"), answer))
            return;
        const int rows = StrToInt(answer);
        if (rows > GridMaxRows)
            throw EConvertError(
                Format(QStringLiteral("%d rows is more than a grid can hold (at most %d)"), {rows, GridMaxRows}));
        // A negative answer leaves only the fixed rows. Example: one fixed row and the answer 5
        // give 6 rows, and row 5 becomes current; the answer 0 gives 1 row and selects nothing.
        SetRowCount(std::max(rows, 0) + fixedRows);
        if (RowCount() > fixedRows)
            SetRow(RowCount() - 1);
    }
    else if (Name == QLatin1String("deleterow"))
    {
        if (RowCount() - fixedRows <= 1)
            return;  // the single data row stays
        // Deletes the current row; the clamp afterwards keeps the current row inside the grid when
        // the last row went.
        DeleteRow(Row());
        SetRow(std::min(Row(), RowCount() - 1));
    }
    else if (Name == QLatin1String("addcol"))
    {
        if (ColCount() >= GridMaxCols)
            return;
        SetColCount(ColCount() + 1);
        SetCol(ColCount() - 1);
    }
    else if (Name == QLatin1String("deletecol"))
    {
        // Always removes the last column, not the current one, and never a fixed one; the current
        // column moves to the new last column only while a data column remains.
        if (ColCount() <= FixedCols())
            return;
        SetColCount(ColCount() - 1);
        if (ColCount() > FixedCols())
            SetCol(ColCount() - 1);
    }
}
