/*
 * Moves a grid's contents in bulk and rearranges its rows. It exports cells as delimited lines to
 * a file or a string list, imports through ImportTableData, sorts data rows by one column, inserts
 * and removes rows, and copies layout, settings, handlers and values onto another grid. Sorting
 * and removing a selection bracket their writes in BeginUpdate/EndUpdate, end the update on
 * exceptions too, and call UpdateSize afterwards. Rows below FixedRows are headers: sorting moves
 * only rows from FixedRows on, and RemoveRow refuses header rows. The per-row flags in BoolList
 * slots 1 and 5 travel with their rows when sorting and are cleared when the last data row is
 * emptied.
 */
#include "grid/FloatGrid.h"

#include "grid/GridDialogs.h"
#include "grid/GridTextTable.h"
#include "grid/ImportTable.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/SafeFile.h"

#include <QFileInfo>

// ---------------------------------------------------------------------------------------------
// Export and import

bool TFloatGrid::ExportData(QString delimiter, QString FileName, QStringList* Data, bool ExportSelection,
                            bool Formated, bool IncludeHeaders)
{
    // With no file name and no Data list, a save dialog asks for the file. Filter 1 selects a tab
    // delimiter and ".txt"; the other choice selects the list separator and ".csv". The extension
    // is added only if the name has none. The method returns false only when the dialog is
    // cancelled.
    const QString listSeparator = QString(FormatSettings().ListSeparator);
    if (FileName.isEmpty() && !Data)
    {
        const QStringList filters{QStringLiteral("Comma seperated file (*.csv)"),
                                  QStringLiteral("Tab delimited file (*.txt)")};
        int filter = 0;
        if (!GridDialogs().SaveFileName(this, QStringLiteral("Export to"), filters, FileName, filter))
            return false;
        const bool tab = filter == 1;
        delimiter = tab ? QStringLiteral("\t") : listSeparator;
        if (QFileInfo(FileName).suffix().isEmpty())
            FileName += tab ? QStringLiteral(".txt") : QStringLiteral(".csv");
    }
    if (delimiter.isEmpty())
        delimiter = listSeparator;

    // By default the whole grid is exported, without the header rows and columns unless
    // IncludeHeaders is set. The selection replaces it only when it covers more than one cell, so
    // a single selected cell still exports the whole grid.
    TGridRect block{IncludeHeaders ? 0 : FixedCols(), IncludeHeaders ? 0 : TStringGridEx::FixedRows(),
                    ColCount() - 1, RowCount() - 1};
    const TGridRect sel = Selection();
    if (ExportSelection && (sel.Left != sel.Right || sel.Top != sel.Bottom))
        block = {sel.Left, sel.Top, sel.Right, std::min(sel.Bottom, RowCount() - 1)};

    QStringList lines;
    for (int r = block.Top; r <= block.Bottom; ++r)
    {
        QStringList values;
        for (int c = block.Left; c <= block.Right; ++c)
        {
            QString v;
            // Cells whose format is exactly "*" are exported masked. With Formated set, data cells
            // use their display text without unit conversion and keep their seconds. Every value
            // is trimmed.
            if (GetFormat(c, r) == QLatin1String("*"))
                v = QStringLiteral("***");
            else if (Formated && IsDataCell(c, r))
                GetCellDisplayText(c, r, v, false, true);  // read back to the second
            else
                v = Cells(c, r);
            values << v.trimmed();
        }
        lines << ExportLine(values, delimiter);
    }
    // When a Data list is given, the lines are appended to it and no file is written. Otherwise
    // each line is written as UTF-8 followed by '\n' through WriteFileAtomic, and a failure raises
    // EInOutError with the file name and the reason.
    if (Data)
        *Data << lines;
    else
    {
        QByteArray bytes;
        for (const QString& line : std::as_const(lines))
        {
            bytes += line.toUtf8();
            bytes += '\n';
        }
        QString error;
        if (!WriteFileAtomic(FileName, bytes, &error))
            throw EInOutError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {FileName, error}));
    }
    return true;
}

bool TFloatGrid::ImportData(const QStringList* Data)
{
    return ImportTableData(this, Data);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void TFloatGrid::SortRows(int SortOnCol, bool AsString, bool Descending)
{
    // Nothing happens with fewer than two data rows or a column outside the grid. The in-place
    // editor is hidden before any rows move.
    const int first = TStringGridEx::FixedRows();
    const int rows = RowCount();
    if (rows - first < 2 || SortOnCol < 0 || SortOnCol >= ColCount())
        return;
    if (EditorMode())
        HideEditor();
    QStringList texts;
    texts.reserve(rows - first);
    for (int r = first; r < rows; ++r)
        texts << Cells(SortOnCol, r);
    // Each entry of order is the index, counted from the first data row, of the row that goes to
    // that position.
    const std::vector<int> order = SortOrder(texts, AsString, Descending);

    // Rows take their new places at once: cells, identifiers, heights and the row marks.
    const int cols = ColCount();
    // Every row is copied out before any is written back, since writing in place would overwrite
    // rows not yet read. Example: order {2, 0, 1} puts the third data row first.
    struct TRowCopy
    {
        std::vector<QString> Texts;
        std::vector<qintptr> Objects;
        int Height = 0;
        bool Changed = false;
        bool Bold = false;
    };
    std::vector<TRowCopy> copies(order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int r = first + order[i];
        TRowCopy& copy = copies[i];
        copy.Texts.reserve(size_t(cols));
        copy.Objects.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c)
        {
            copy.Texts.push_back(Cells(c, r));
            copy.Objects.push_back(Objects(c, r));
        }
        copy.Height = RowHeights(r);
        copy.Changed = GetBoolList(1, r);
        copy.Bold = GetBoolList(5, r);
    }
    // If a write throws, the update is still ended before the exception is passed on. UpdateSize
    // follows because row heights have moved.
    BeginUpdate();
    try
    {
        for (size_t i = 0; i < copies.size(); ++i)
        {
            const int r = first + int(i);
            for (int c = 0; c < cols; ++c)
            {
                SetCells(c, r, copies[i].Texts[size_t(c)]);
                SetObjects(c, r, copies[i].Objects[size_t(c)]);
            }
            SetRowHeights(r, copies[i].Height);
            SetBoolList(1, r, copies[i].Changed);
            SetBoolList(5, r, copies[i].Bold);
        }
    }
    catch (...)
    {
        EndUpdate();
        throw;
    }
    EndUpdate();
    UpdateSize();
}

// ---------------------------------------------------------------------------------------------
// Rows

int TFloatGrid::InsertRow(int beforeRow)
{
    // A negative beforeRow means the current row. At GridMaxRows the method returns -1 and changes
    // nothing.
    if (beforeRow < 0)
        beforeRow = Row();
    if (RowCount() >= GridMaxRows)
        return -1;
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    // The appended row has its cells and objects cleared, so the inserted row starts empty.
    for (int c = 0; c < ColCount(); ++c)
    {
        SetCells(c, last, QString());
        SetObjects(c, last, 0);
    }
    // Example: with one header row, beforeRow 0 becomes 1, and a value past the end leaves the new
    // row last. The result becomes the current row and is returned.
    beforeRow = std::clamp(beforeRow, TStringGridEx::FixedRows(), last);
    MoveRow(last, beforeRow);
    SetRow(beforeRow);
    return beforeRow;
}

void TFloatGrid::RemoveRow(int ARow)
{
    const int fixed = TStringGridEx::FixedRows();
    // A negative ARow means the current row. Header rows throw, and rows past the end are ignored.
    if (ARow < 0)
        ARow = Row();
    if (ARow < fixed)
        throw Exception(QStringLiteral("cannot delete a fixed row"));
    if (ARow >= RowCount())
        return;
    const int current = Row();
    if (RowCount() - fixed > 1)
        DeleteRow(ARow);
    else
    {
        // The last data row becomes the hidden placeholder; it must not bring its data back.
        for (int c = 0; c < ColCount(); ++c)
        {
            SetCells(c, ARow, QString());
            SetObjects(c, ARow, 0);
        }
        SetBoolList(1, ARow, false);
        SetBoolList(5, ARow, false);
        SetRowCount(fixed);
    }
    // The previous current row is restored, clamped to the last row, only if it was a data row and
    // data rows remain.
    if (current >= fixed && RowCount() > fixed)
        SetRow(std::min(current, RowCount() - 1));
}

void TFloatGrid::RemoveSelectedRows()
{
    const TGridRect sel = Selection();
    BeginUpdate();
    try
    {
        // Rows go from the bottom up, so the indexes of rows still to be removed do not shift.
        for (int r = std::min(sel.Bottom, RowCount() - 1); r >= sel.Top; --r)
            RemoveRow(r);
    }
    catch (...)
    {
        EndUpdate();
        throw;
    }
    EndUpdate();
    UpdateSize();
}

// ---------------------------------------------------------------------------------------------
// Cloning

void TFloatGrid::Replicate(TFloatGrid* Destination, TReplicateOptions Options)
{
    // A null destination or the grid itself is ignored. Row and column counts are always copied.
    // Layout, settings, sizes and the final UpdateSize come only with roProperties. With roValues,
    // properties included copies every cell, headers as well; without them only data cells are
    // copied.
    if (!Destination || Destination == this)
        return;
    TFloatGrid& d = *Destination;
    if (Options.Contains(roPosition))
        d.move(x(), y());
    if (Options.Contains(roProperties))
    {
        d.resize(width(), height());
        d.SetDefaultColWidth(DefaultColWidth());
        d.SetDefaultRowHeight(DefaultRowHeight());
        d.SetFixedCols(FixedCols());
        d.SetFixedRows(TStringGridEx::FixedRows());
        d.SetFixedHeight(FixedHeight());
        d.SetFixedWidth(FixedWidth());
        d.SetColor(Color());
        d.SetFixedColor(FixedColor());
        d.SetDisplayNullAsMinus(fDisplayNullAsMinus);
        d.SetColumnHeaders(fColumnHeaders);
        d.SetRowHeaders(fRowHeaders);
        d.SetFormats(fFormats);
        d.SetLimits(fLimits);
        d.SetValueNames(fValueNames);
        d.SetValueHints(fValueHints);
        // Stored values, without what their setters would do.
        d.fFormatType = fFormatType;
        d.fAlignmentFixedRow = fAlignmentFixedRow;
        d.fAlignmentFixedCol = fAlignmentFixedCol;
        d.fMayAddDelRows = fMayAddDelRows;
        d.fMayAddDelCols = fMayAddDelCols;
        d.fMayEdit = fMayEdit;
        d.fClearDataOnSizeChange = fClearDataOnSizeChange;
        d.fReadOnlyColor = fReadOnlyColor;
        d.fReadOnlyColorFixed = fReadOnlyColorFixed;
        d.fMakeChangedBold = fMakeChangedBold;
        d.fShowCellCoordsInDesign = fShowCellCoordsInDesign;
        d.fAutoSizeHeight = fAutoSizeHeight;
        d.fAutoSizeWidth = fAutoSizeWidth;
        d.fCellsEnabled = fCellsEnabled;
        d.fNextCellOnEnter = fNextCellOnEnter;
        // Resolved formats and value indexes are cached by the stored values above.
        d.fFormatCacheValid = false;
        d.fValueIndexCacheValid = false;
        d.fLimitCache.clear();
    }
    d.SetRowCount(RowCount());
    d.SetColCount(ColCount());
    if (Options.Contains(roProperties))
    {
        for (int c = 0; c < ColCount(); ++c)
            d.SetColWidths(c, ColWidths(c));
        for (int r = 0; r < TStringGridEx::RowCount(); ++r)
            d.SetRowHeights(r, RowHeights(r));
    }
    if (Options.Contains(roEvents))
    {
        // Only the handler assignments are copied; no other state comes with roEvents.
        d.OnChange = OnChange;
        d.OnSizeChanged = OnSizeChanged;
        d.OnButtonClick = OnButtonClick;
        d.OnButtonHint = OnButtonHint;
        d.OnGridCellHint = OnGridCellHint;
        d.OnGridComboDrawItem = OnGridComboDrawItem;
        d.OnDrawCell = OnDrawCell;
        d.OnChanged = OnChanged;
        d.OnGetCellFormat = OnGetCellFormat;
        d.OnGetCellColor = OnGetCellColor;
        d.OnValidateEditText = OnValidateEditText;
        d.OnGetTextColor = OnGetTextColor;
        d.OnGetCellFont = OnGetCellFont;
    }
    if (Options.Contains(roValues))
    {
        const bool all = Options.Contains(roProperties);
        for (int r = all ? 0 : TStringGridEx::FixedRows(); r < TStringGridEx::RowCount(); ++r)
            for (int c = all ? 0 : FixedCols(); c < ColCount(); ++c)
                d.SetCells(c, r, Cells(c, r));
    }
    if (Options.Contains(roProperties))
        d.UpdateSize();
}
