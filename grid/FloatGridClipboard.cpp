#include "grid/FloatGrid.h"

#include "grid/GridCellText.h"
#include "grid/GridDialogs.h"
#include "grid/GridFormat.h"
#include "grid/GridEditors.h"
#include "grid/GridDateTime.h"
#include "grid/GridTextTable.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include "model/ModelChange.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>

namespace {

// The copy text of one cell.
QString CopyValue(TFloatGrid& grid, int c, int r, bool AsDisplay)
{
    if (grid.GetFormat(c, r) == QLatin1String("*"))
        return QStringLiteral("***");
    return (AsDisplay ? grid.GetCellDisplay(c, r) : grid.GetCellsConverted(c, r)).trimmed();
}

// The grid's own copy carries the exact stored values beside the text the cells show, and that
// text, so that a paste knows the two still belong together.
const QString kStoredValuesMime = QStringLiteral("application/x-zentavo-grid-values");
const QString kShownTextMime = QStringLiteral("application/x-zentavo-grid-shown");

void PutOnClipboard(const QString& Shown, const QString& Stored)
{
    auto* data = new QMimeData;
    data->setText(Shown);
    if (!Stored.isNull())
    {
        data->setData(kStoredValuesMime, Stored.toUtf8());
        data->setData(kShownTextMime, Shown.toUtf8());
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

// Holds OnChange back while a block is written cell by cell; the block notifies once.
struct TChangeHold
{
    bool& Flag;
    bool Old;
    explicit TChangeHold(bool& f) : Flag(f), Old(f) { Flag = true; }
    ~TChangeHold() { Flag = Old; }
};

// Pixels a picture may have in either direction; larger grids are cut off there.
constexpr int MaxPictureSide = 32767;

}  // namespace

bool TFloatGrid::CellReadOnly(int ACol, int ARow)
{
    if (!IsDataCell(ACol, ARow) || ACol >= ColCount() || ARow >= TStringGridEx::RowCount())
        return true;
    TResolved scratch;
    const TResolved& res = Resolve(ACol, ARow, scratch);
    if (!res.Enabled)
        return true;
    QString code = res.Format.toLower();
    if (code.size() > 1 && code[0] == QLatin1Char('#'))
        code.remove(0, 1);
    if (code.isEmpty())
        return false;
    const QChar first = code[0];
    if (code.size() > 1 && (first == QLatin1Char('r') || first == QLatin1Char('d')))
        return true;  // read-only and drawn-disabled prefixes
    // Codes that hold no value of their own: absent, header, separator, fixed texts, buttons.
    return code == QLatin1String("r") || code == QLatin1String("x") || code == QLatin1String("f") ||
           code == QLatin1String("h") || first == QLatin1Char('s') || first == QLatin1Char('_') ||
           first == QLatin1Char('"') || first == QLatin1Char('p') || first == QLatin1Char('c');
}

bool TFloatGrid::CellMayChange(int ACol, int ARow)
{
    return fMayEdit && !CellReadOnly(ACol, ARow);
}

void TFloatGrid::CopyToClipboard(bool AsDisplay)
{
    // Other programs get what the cells show, so what comes back from them is what the user saw;
    // the exact values ride along for this program's own paste.
    const TGridRect sel = Selection();
    std::vector<QStringList> shown, stored;
    for (int r = sel.Top; r <= std::min(sel.Bottom, RowCount() - 1); ++r)
    {
        QStringList shownRow, storedRow;
        for (int c = sel.Left; c <= sel.Right; ++c)
        {
            shownRow << CopyValue(*this, c, r, true);
            if (!AsDisplay)
                storedRow << CopyValue(*this, c, r, false);
        }
        shown.push_back(std::move(shownRow));
        stored.push_back(std::move(storedRow));
    }
    PutOnClipboard(JoinClipboardRows(shown), AsDisplay ? QString() : JoinClipboardRows(stored));
}

void TFloatGrid::CopyAlltoClipboard(bool AsDisplay)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < RowCount(); ++r)
    {
        QStringList row;
        for (int c = 0; c < ColCount(); ++c)
            row << (IsDataCell(c, r) ? CopyValue(*this, c, r, AsDisplay) : GetCellsConverted(c, r));
        rows.push_back(std::move(row));
    }
    QGuiApplication::clipboard()->setText(JoinClipboardRows(rows));
}

void TFloatGrid::PasteFromClipboard()
{
    if (!fMayEdit)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(kStoredValuesMime) && data->hasFormat(kShownTextMime) &&
        QString::fromUtf8(data->data(kShownTextMime)) == text)
        PasteText(QString::fromUtf8(data->data(kStoredValuesMime)), true);
    else
        PasteText(text, false);
}

bool TFloatGrid::PasteIntoCell(int ACol, int ARow, const QString& Value, bool StoredValue)
{
    if (!CellMayChange(ACol, ARow))
        return false;
    // A pick list takes an item it holds, as its popup does; nothing else.
    QString text;
    if (!PickListValue(ACol, ARow, Value, text))
    {
        RefuseValue(ACol, ARow, QLatin1Char('"') + Value.trimmed() + QStringLiteral("\" is not in the list."));
        return false;
    }
    // The grid's own copy holds stored values.
    const QString format = GetFormat(ACol, ARow);
    if (StoredValue)
    {
        SetCellText(ACol, ARow, text, true);
        return true;
    }
    if (!IsMaskedDateCode(format))
    {
        // A check box shows True or False, and takes them back (a number: not 0 is True).
        if (StripFormatPrefix(format).startsWith(QLatin1Char('b'), Qt::CaseInsensitive))
        {
            bool checked = false;
            if (!TryStrToBool(text, checked))
            {
                RefuseValue(ACol, ARow, QLatin1Char('"') + text.trimmed() + QStringLiteral("\" is neither True nor False."));
                return false;
            }
            text = checked ? QStringLiteral("1") : QStringLiteral("0");
        }
        // A number cell takes what typing into it takes, the cell's own display text included;
        // anything else leaves it as it was and says why.
        if (IsNumericFormat(format) && !StripFormatPrefix(StripUnitPrefix(format)).startsWith(QLatin1Char('&')))
        {
            const QString typed = text.trimmed();
            if (typed.isEmpty())
                return false;  // nothing to take: the cell keeps its value, as an emptied editor does
            double v = 0;
            if (!ReadCellNumberText(typed, format, v))
            {
                RefuseValue(ACol, ARow, QLatin1Char('"') + typed + QStringLiteral("\" is not a number."));
                return false;
            }
        }
        SetCellText(ACol, ARow, text, true);
        return true;
    }
    // Anything else is what the same keys typed into the cell would give.
    TDateTime v = 0;
    QString reason;
    if (!TypedDateValue(ACol, ARow, text, v, reason))
    {
        RefuseValue(ACol, ARow, reason);
        return false;
    }
    SetCell(ACol, ARow, v);
    return true;
}

void TFloatGrid::ImportIntoCell(int ACol, int ARow, const QString& Value)
{
    // Written in steps (WriteRowsInSteps), which tell the whole range once it is written. A
    // record's empty value is an empty cell, as the file says, where a paste of nothing keeps it.
    if (Value.trimmed().isEmpty())
    {
        if (CellMayChange(ACol, ARow))
            SetCells(ACol, ARow, QString());
        return;
    }
    // An export writes the seconds of a time or duration that has them, also while the grid
    // shows none: they are read as the editor with seconds reads them.
    const bool old = GridIncludeSeconds;
    if (IsMaskedDateCode(GetFormat(ACol, ARow)) && Value.count(QLatin1Char(':')) >= 2)
        GridIncludeSeconds = true;
    struct TRestore
    {
        bool Old;
        ~TRestore() { GridIncludeSeconds = Old; }
    } restore{old};
    PasteIntoCell(ACol, ARow, Value, false);
}

bool TFloatGrid::RowHoldsData(int ARow)
{
    for (int c = FixedCols(); c < ColCount(); ++c)
        if (!Cells(c, ARow).trimmed().isEmpty())
            return true;
    return false;
}

bool TFloatGrid::AppendUserRow()
{
    const int rows = RowCount();
    const int col = Col();
    if (OnModify && !fMayAddDelRows)
    {
        bool defaultAction = true;
        OnModify(this, rows - 1, 0, gmoInsertRow, defaultAction);
    }
    else if (fMayAddDelRows && rows < GridMaxRows)
        SetRowCount(rows + 1);
    if (RowCount() <= rows)
        return false;
    FocusCell(std::max(col, FixedCols()), RowCount() - 1);
    return true;
}

void TFloatGrid::PasteText(const QString& Text, bool StoredValues)
{
    if (!fMayEdit)
        return;
    // After the last row (a click below it) the lines become new rows.
    const bool afterLast = AfterLastRow();
    const TGridRect sel = Selection();
    // One line into the one cell selected (or the one place after the rows) is that cell's text,
    // list separators and all.
    const bool oneCell = afterLast || (sel.Left == sel.Right && sel.Top == sel.Bottom);
    TPasteTable table = ParsePasteText(Text, FormatSettings().ListSeparator, GridMaxRows, oneCell);
    if (table.Height() == 0)
        return;
    // A text that starts with this grid's header row ("Copy All", or a spreadsheet holding it):
    // its values go to the columns their headers name, and the header and the fixed columns'
    // values are no data.
    std::vector<int> headerMap;
    if (TStringGridEx::FixedRows() > 0 && table.Height() > 1)
    {
        QStringList headers;
        for (int c = 0; c < ColCount(); ++c)
            headers << Cells(c, 0);
        headerMap = HeaderColumnMap(table.Lines[0], headers, FixedCols());
        if (!headerMap.empty())
            table.Lines.erase(table.Lines.begin());
    }
    const bool byHeader = !headerMap.empty();
    if (EditorMode())
        HideEditor();
    int startCol = std::max(sel.Left, FixedCols());
    // Whole rows go from the first data column, whatever cell is current.
    if (!byHeader && table.Width > 1 && table.Width == ColCount() - FixedCols())
        startCol = FixedCols();
    // A selection left beyond the rows (the table shrank under it) is the place after them.
    const int startRow =
        afterLast ? RowCount() : std::min(std::max(sel.Top, TStringGridEx::FixedRows()), RowCount());
    int left = startCol;
    qint64 needCols = qint64(startCol) + table.Width;
    if (byHeader)
    {
        left = ColCount();
        needCols = 0;
        for (const int c : headerMap)
            if (c >= 0)
            {
                left = std::min(left, c);
                needCols = std::max<qint64>(needCols, c + 1);
            }
    }
    const qint64 needRows = qint64(startRow) + table.Height();
    const bool colsShort = needCols > ColCount();
    const bool rowsShort = needRows > RowCount();

    // A screen's rows are its records (it adds them itself, one model object each): rows below
    // the selected cells that hold one are written over only when the user says so.
    if (OnModify && !fMayAddDelRows && (!table.SingleValue() || byHeader))
    {
        const int firstBeyond = std::max(startRow, afterLast ? startRow : sel.Bottom + 1);
        const int lastWritten = int(std::min<qint64>(needRows, RowCount()) - 1);
        int filled = 0;
        for (int r = firstBeyond; r <= lastWritten; ++r)
            filled += RowHoldsData(r) ? 1 : 0;
        if (filled > 0 &&
            GridDialogs().AskYesNo(this, Format(QStringLiteral("The pasted lines would write over %d rows below the "
                                                               "selected cells. Write over them?"),
                                                {filled}),
                                   TGridDialogs::gaNo) != TGridDialogs::gaYes)
            return;
    }

    bool asked = false;
    if ((colsShort && fMayAddDelCols) || (rowsShort && fMayAddDelRows))
    {
        asked = true;
        switch (GridDialogs().AskYesNoCancel(
            this, QStringLiteral("The data on the clipboard exceeds the dimensions of the \rgrid, resize grid to fit?")))
        {
        case TGridDialogs::gaCancel:
            return;
        case TGridDialogs::gaYes:
            if (colsShort && fMayAddDelCols)
                SetColCount(int(std::min<qint64>(needCols, GridMaxCols)));
            if (rowsShort && fMayAddDelRows)
                SetRowCount(int(std::min<qint64>(needRows, GridMaxRows)));
            break;
        case TGridDialogs::gaNo:
            break;
        }
    }
    // Rows the screen adds itself (one model object each) are asked for as the paste reaches them.
    const bool addRows = !asked && rowsShort && OnModify;

    if (table.SingleValue() && !byHeader && !afterLast)
    {
        if (addRows)
            for (qint64 i = RowCount(); i < std::min<qint64>(needRows, GridMaxRows); ++i)
            {
                bool defaultAction = true;
                OnModify(this, RowCount() - 1, 0, gmoInsertRow, defaultAction);
            }
        TGridRect block = Selection();
        int taken = 0;
        {
            TChangeHold hold(fInOnChange);
            const QString& value = table.Lines[0][0];
            for (int r = block.Top; r <= std::min(block.Bottom, RowCount() - 1); ++r)
                for (int c = block.Left; c <= block.Right; ++c)
                    taken += PasteIntoCell(c, r, value, StoredValues);
        }
        block.Bottom = std::min(block.Bottom, RowCount() - 1);
        // Nothing taken, nothing changed: a refused value leaves its row as it was.
        if (taken == 0 || block.Right < block.Left || block.Bottom < block.Top)
            return;
        SetSelection(block);
        CommitWrittenBlock(block, csPaste);
        return;
    }

    const int right = int(std::min<qint64>(needCols, ColCount()) - 1);
    const int last = int(std::min<qint64>(needRows, addRows ? GridMaxRows : RowCount()) - 1);
    const TGridRect written = WriteRowsInSteps(
        left, startRow, right, last, addRows, [&](int r) {
            int taken = 0;
            const QStringList& values = table.Lines[size_t(r - startRow)];
            for (int i = 0; i < values.size(); ++i)
            {
                const int c = byHeader ? (i < int(headerMap.size()) ? headerMap[size_t(i)] : -1) : startCol + i;
                if (c >= left && c <= right)
                    taken += PasteIntoCell(c, r, values[i], StoredValues);
            }
            return taken;
        });
    if (written.Bottom >= written.Top)
        SetSelection(written);
}

void TFloatGrid::CommitWrittenBlock(const TGridRect& Block, TFloatGridChangedState State)
{
    for (int r = Block.Top; r <= Block.Bottom; ++r)
        SetBoolList(1, r, true);
    for (int c = Block.Left; c <= Block.Right; ++c)
        SetBoolList(2, c, true);
    NotifyChange();
    SetEditingCell(Block.Left, Block.Top);
    DoChangedRange(Block, State);
}

TGridRect TFloatGrid::WriteRowsInSteps(int Left, int Top, int Right, int Bottom, bool AddRows,
                                       const std::function<int(int Row)>& WriteRow)
{
    TGridRect written{Left, Top, Right, Top - 1};
    if (Right < Left || Bottom < Top)
        return written;
    // The model's views hear of the whole change once, at the end (or at a cancel): with
    // thousands of rows, telling them row by row costs the size of the table each time.
    // What a paste or an import wrote, all of it or up to a cancel, is kept at once.
    TZentavoChangeBatch batch(true);
    BeginUpdate();
    struct TEnd
    {
        TFloatGrid* g;
        ~TEnd()
        {
            g->fBulkPending = false;
            g->EndUpdate();
            g->UpdateSize();
            const TBulkRefusal& refused = g->fBulkRefusal;
            if (refused.Col >= 0)
                g->ShowRefusal(refused.Col, refused.Row,
                               refused.Count > 1 ? refused.Reason + Format(QStringLiteral("\n%d values were not accepted."),
                                                                           {refused.Count})
                                                 : refused.Reason);
            g->fBulkRefusal = {};
        }
    } end{this};
    fBulkPending = true;
    std::unique_ptr<TGridProgress> progress;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(Bottom) - Top + 1;
    int chunkTop = Top;
    int chunkTaken = 0;
    // Rows are stored in steps: a cancel keeps every row written up to there whole, and the
    // progress shows after a second.
    auto commit = [&](int chunkBottom, bool more) {
        fBulkPending = more;
        if (chunkTaken > 0 && chunkBottom >= chunkTop)
        {
            SetSelection({Left, Top, Right, chunkBottom});
            CommitWrittenBlock({Left, chunkTop, Right, chunkBottom}, csPaste);
            written.Bottom = chunkBottom;
        }
        else if (!more && written.Bottom >= written.Top)
            // The screens' last word comes with the last block they are told of.
            DoChangedRange({Left, written.Bottom, Right, written.Bottom}, csPaste);
        chunkTop = chunkBottom + 1;
        chunkTaken = 0;
    };
    qint64 lastStep = 0;
    int r = Top;
    for (; r <= Bottom; ++r)
    {
        if (AddRows && r >= RowCount())
        {
            bool defaultAction = true;
            OnModify(this, RowCount() - 1, 0, gmoInsertRow, defaultAction);
            // The screen added none: what fits is written.
            if (r >= RowCount())
                break;
        }
        {
            TChangeHold hold(fInOnChange);
            chunkTaken += WriteRow(r);
        }
        if (r < Bottom && clock.elapsed() - lastStep >= fBulkStepMs)
        {
            lastStep = clock.elapsed();
            if (!progress)
                progress = GridDialogs().Progress(this, QStringLiteral("Paste"),
                                                  QStringLiteral("Writing the rows..."), 900);
            // Between rows the table is whole: it may paint while the progress window waits.
            EndUpdate();
            const bool goOn = progress->Step(r - Top + 1, total);
            BeginUpdate();
            commit(r, goOn);
            if (!goOn)
            {
                progress->Hide();
                return written;
            }
        }
    }
    if (progress)
        progress->Hide();
    commit(std::min(r - 1, RowCount() - 1), false);
    return written;
}

void TFloatGrid::CopyToClipboardAsPicture()
{
    // The whole grid, cut off where a picture would grow beyond what image formats take.
    int w = 1, h = 1;
    int lastCol = FixedCols() - 1, lastRow = TStringGridEx::FixedRows() - 1;
    for (int c = 0; c < ColCount() && w + ColWidths(c) + 1 <= MaxPictureSide; ++c)
    {
        w += ColWidths(c) + 1;
        lastCol = c;
    }
    for (int r = 0; r < TStringGridEx::RowCount(); ++r)
    {
        const int rh = RowHeights(r) < 0 ? 0 : RowHeights(r) + 1;
        if (h + rh > MaxPictureSide)
            break;
        h += rh;
        lastRow = r;
    }
    const TGridRect all{FixedCols(), TStringGridEx::FixedRows(), lastCol, lastRow};

    const QFont oldFont = font();
    QFont arial = oldFont;
    arial.setFamily(QStringLiteral("Arial"));
    setFont(arial);
    QByteArray svg;
    {
        QBuffer buffer(&svg);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(w * 10, h * 10));
        generator.setViewBox(QRect(0, 0, w * 10, h * 10));
        QPainter p(&generator);
        DrawGridToEx(p, 0, 0, all, 10);
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
    {
        image.fill(Qt::white);
        QPainter p(&image);
        DrawGridToEx(p, 0, 0, all, 1);
    }
    setFont(oldFont);

    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("image/svg+xml"), svg);
    if (!image.isNull())
        mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime.release());  // the clipboard owns it
}
