/*
 * Implements a spreadsheet-style grid on a Qt scroll area. Cell text and an integer object per
 * cell are stored in row vectors. A current cell, an anchor and an extent together give the
 * selection, and a top-left cell marks where the scrolling part of the view starts after the fixed
 * rows and columns. The setters clamp this state, then refresh the scroll bars, the editor's place
 * and the picture, and report through virtual hooks such as SelectionMoved and TopLeftChanged.
 * Mouse and key handlers turn input into MoveCurrent, sizing or drag selection, and a timer keeps
 * scrolling while a drag stays past an edge.
 */
#include "grid/StringGridEx.h"

#include "platform/core/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Pixels on either side of a column's right edge or a row's bottom edge, inside the fixed band,
// where a press starts sizing instead of selecting.
constexpr int SizingMargin = 3;
// Interval of the timer that keeps scrolling while a drag selection stays beyond an edge; each
// tick steps one row or column.
constexpr int DragScrollMs = 50;

// Moves one element of a row or column list to another place, shifting those between.
template <typename V>
void MoveItem(V& v, int from, int to)
{
    // Example with [a,b,c,d]: from 1 to 3 gives [a,c,d,b], and from 3 to 1 gives [a,d,b,c]. Both
    // indexes must be valid; the callers check them before calling.
    if (from < to)
        std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    else
        std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
TInplaceEdit::TInplaceEdit(TStringGridEx* grid) : QLineEdit(grid->viewport()), fGrid(grid)
{
    // The editor is laid exactly over a cell rectangle, so a frame would cover the cell's edges;
    // it stays hidden until ShowEditor places it.
    setFrame(false);
    hide();
}

void TInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    // These keys end editing or move between cells, so the grid handles them. Left, Right, Home
    // and End stay in the line edit for moving the caret.
    switch (e->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        fGrid->EditorKeyPress(e);
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

bool TInplaceEdit::event(QEvent* e)
{
    // Tab belongs to the grid, which decides what it does.
    if (e->type() == QEvent::KeyPress)
    {
        // QWidget::event would spend Tab on moving the focus before keyPressEvent sees it, so it
        // is routed here first.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
        {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

// ---------------------------------------------------------------------------------------------
TStringGridEx::TStringGridEx(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Starts with all four kinds of grid lines and block selection by Shift or drag, and no
    // editing, sizing or tabbing.
    fOptions = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    const QPalette pal = palette();
    fColor = pal.color(QPalette::Base);
    fFixedColor = pal.color(QPalette::Button);
    fGridLineColor = pal.color(QPalette::Midlight);
    fFixedLineColor = pal.color(QPalette::Dark);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking moves without a button pressed lets mouseMoveEvent switch to a sizing cursor over
    // column and row edges.
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A new grid has 5 columns and 5 rows, with no fixed ones yet.
    ResizeCells(5, 5);
    UpdateScrollBars();
}

TStringGridEx::~TStringGridEx() = default;

void TStringGridEx::ResizeCells(int cols, int rows)
{
    // Negative counts become zero here; the public count setters keep at least one of each.
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    fColWidths.resize(size_t(cols), fDefaultColWidth);
    fRowHeights.resize(size_t(rows), fDefaultRowHeight);
    // Rows already there keep their width unless the columns changed: adding a row costs
    // the row, not the table.
    const size_t kept = cols == fColCount ? std::min(fCells.size(), size_t(rows)) : 0;
    fCells.resize(size_t(rows));
    for (size_t r = kept; r < fCells.size(); ++r)
        fCells[r].resize(size_t(cols));
    fColCount = cols;
    fRowCount = rows;
}

void TStringGridEx::SetColCount(int value)
{
    // At least one column always remains, and the fixed count drops so that at least one column
    // scrolls.
    value = std::max(value, 1);
    if (value == fColCount)
        return;
    const int oldCols = fColCount;
    if (fFixedCols >= value)
        fFixedCols = value - 1;
    ResizeCells(value, fRowCount);
    // Taken after the resize, so when the resize alone changed the selection without the clamps
    // changing it, no SelectionMoved is sent.
    TGridRect sel = Selection();
    fCurrent.X = std::clamp(fCurrent.X, fFixedCols, value - 1);
    fAnchor.X = std::clamp(fAnchor.X, fFixedCols, value - 1);
    fExtent.X = std::clamp(fExtent.X, fFixedCols, value - 1);
    // The top-left column may not pass the last left column that still fills the view.
    fTopLeft.X = std::clamp(fTopLeft.X, fFixedCols, std::max(fFixedCols, MaxLeftCol()));
    if (!(sel == Selection()))
        SelectionMoved(sel);
    // The hook gets the old counts; the new ones are already in place.
    SizeChanged(oldCols, fRowCount);
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
}

void TStringGridEx::SetRowCount(int value)
{
    value = std::max(value, 1);
    if (value == fRowCount)
        return;
    const int oldRows = fRowCount;
    if (fFixedRows >= value)
        fFixedRows = value - 1;
    ResizeCells(fColCount, value);
    TGridRect sel = Selection();
    // Current cell, anchor and extent all move into the remaining data rows, so a selection ending
    // in a deleted row shrinks to fit.
    fCurrent.Y = std::clamp(fCurrent.Y, fFixedRows, value - 1);
    fAnchor.Y = std::clamp(fAnchor.Y, fFixedRows, value - 1);
    fExtent.Y = std::clamp(fExtent.Y, fFixedRows, value - 1);
    fTopLeft.Y = std::clamp(fTopLeft.Y, fFixedRows, std::max(fFixedRows, MaxTopRow()));
    if (!(sel == Selection()))
        SelectionMoved(sel);
    SizeChanged(fColCount, oldRows);
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
}

void TStringGridEx::SetFixedCols(int value)
{
    if (value < 0)
        value = 0;
    // At least one column must stay scrollable; a count equal to the column count throws instead
    // of being lowered.
    if (value >= fColCount)
        throw Exception(QStringLiteral("Fixed column count must be less than column count"));
    if (value == fFixedCols)
        return;
    fFixedCols = value;
    StartAtFirstCells();
}

void TStringGridEx::SetFixedRows(int value)
{
    if (value < 0)
        value = 0;
    // As for columns: the row count must exceed the fixed row count.
    if (value >= fRowCount)
        throw Exception(QStringLiteral("Fixed row count must be less than row count"));
    if (value == fFixedRows)
        return;
    fFixedRows = value;
    StartAtFirstCells();
}

void TStringGridEx::StartAtFirstCells()
{
    // As the platform's grid does: new fixed counts show and select the first cells after them,
    // so a lowered count never leaves a column or row scrolled out of view.
    const TGridRect sel = Selection();
    const TGridCoord topLeft = fTopLeft;
    // The first data row may be hidden, so the top goes to the first visible row after the fixed
    // ones when there is one.
    fTopLeft = {fFixedCols, fFixedRows};
    const int visible = NextVisibleRow(fFixedRows, 1);
    if (visible >= 0)
        fTopLeft.Y = visible;
    SetCurrentCell(fTopLeft);
    fAnchor = fCurrent;
    if (fOptions.Contains(goRowSelect))
        fAnchor.X = fColCount - 1;
    // Records whether the new current cell is in view, which resizeEvent uses to decide what to
    // follow.
    NoteView();
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
    if (!(sel == Selection()))
        SelectionMoved(sel);
    if (topLeft.X != fTopLeft.X || topLeft.Y != fTopLeft.Y)
        TopLeftChanged();
}

void TStringGridEx::SetDefaultColWidth(int value)
{
    // Also overwrites every width already set, including widths the user dragged.
    fDefaultColWidth = value;
    std::fill(fColWidths.begin(), fColWidths.end(), value);
    ColWidthsChanged();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGridEx::SetDefaultRowHeight(int value)
{
    fDefaultRowHeight = value;
    std::fill(fRowHeights.begin(), fRowHeights.end(), value);
    RowHeightsChanged();
    UpdateScrollBars();
    viewport()->update();
}

int TStringGridEx::ColWidths(int index) const
{
    if (index < 0 || index >= fColCount)
        return fDefaultColWidth;
    return fColWidths[size_t(index)];
}

void TStringGridEx::SetColWidths(int index, int value)
{
    // Out-of-range indexes and unchanged values do nothing, so no hook or repaint runs for them.
    if (index < 0 || index >= fColCount || fColWidths[size_t(index)] == value)
        return;
    fColWidths[size_t(index)] = value;
    ColWidthsChanged();
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
}

int TStringGridEx::RowHeights(int index) const
{
    if (index < 0 || index >= fRowCount)
        return fDefaultRowHeight;
    return fRowHeights[size_t(index)];
}

void TStringGridEx::SetRowHeights(int index, int value)
{
    if (index < 0 || index >= fRowCount || fRowHeights[size_t(index)] == value)
        return;
    fRowHeights[size_t(index)] = value;
    // A hidden top row would leave the view on nothing.
    if (value < 0 && index == fTopLeft.Y)
        fTopLeft.Y = std::max(fFixedRows, NextVisibleRow(index, 1) >= 0 ? NextVisibleRow(index, 1) : NextVisibleRow(index, -1));
    RowHeightsChanged();
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
}

void TStringGridEx::SetGridLineWidth(int value)
{
    fGridLineWidth = std::max(value, 0);
    UpdateScrollBars();
    viewport()->update();
}

QString TStringGridEx::Cells(int ACol, int ARow) const
{
    // Out-of-range coordinates read as an empty string, so callers need not check the counts.
    if (ACol < 0 || ARow < 0 || ACol >= fColCount || ARow >= fRowCount)
        return QString();
    return fCells[size_t(ARow)][size_t(ACol)].Text;
}

void TStringGridEx::SetCells(int ACol, int ARow, const QString& value)
{
    if (ACol < 0 || ARow < 0 || ACol >= fColCount || ARow >= fRowCount)
        return;
    QString& t = fCells[size_t(ARow)][size_t(ACol)].Text;
    if (t == value)
        return;
    // Only a changed text repaints, and only that cell's area.
    t = value;
    InvalidateCell(ACol, ARow);
}

qintptr TStringGridEx::Objects(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0 || ACol >= fColCount || ARow >= fRowCount)
        return 0;
    return fCells[size_t(ARow)][size_t(ACol)].Object;
}

void TStringGridEx::SetObjects(int ACol, int ARow, qintptr value)
{
    if (ACol < 0 || ARow < 0 || ACol >= fColCount || ARow >= fRowCount)
        return;
    // Objects are not drawn here, so setting one repaints nothing.
    fCells[size_t(ARow)][size_t(ACol)].Object = value;
}

void TStringGridEx::SetCol(int value)
{
    // Goes through MoveCurrent, so OnSelectCell can still refuse the move and the view scrolls to
    // the new cell.
    if (value != fCurrent.X)
        MoveCurrent(value, fCurrent.Y, true, true);
}

void TStringGridEx::SetRow(int value)
{
    if (value != fCurrent.Y)
        MoveCurrent(fCurrent.X, value, true, true);
}

void TStringGridEx::FocusCell(int ACol, int ARow, bool MoveAnchor)
{
    MoveCurrent(ACol, ARow, MoveAnchor, true);
}

TGridRect TStringGridEx::Selection() const
{
    // Anchor and extent may lie in either order; the rectangle is normalised so Left is at most
    // Right and Top at most Bottom.
    TGridRect r;
    r.Left = std::min(fAnchor.X, fExtent.X);
    r.Right = std::max(fAnchor.X, fExtent.X);
    r.Top = std::min(fAnchor.Y, fExtent.Y);
    r.Bottom = std::max(fAnchor.Y, fExtent.Y);
    if (fOptions.Contains(goRowSelect))
    {
        r.Left = fFixedCols;
        r.Right = fColCount - 1;
    }
    return r;
}

TGridRect TStringGridEx::ClampedBlock(const TGridRect& value) const
{
    // Normalises the corners, then clamps both into the data area, so a block reaching into fixed
    // cells or past the end is cut to fit.
    auto clampC = [this](int c) { return std::clamp(c, fFixedCols, fColCount - 1); };
    auto clampR = [this](int r) { return std::clamp(r, fFixedRows, fRowCount - 1); };
    return {clampC(std::min(value.Left, value.Right)), clampR(std::min(value.Top, value.Bottom)),
            clampC(std::max(value.Left, value.Right)), clampR(std::max(value.Top, value.Bottom))};
}

void TStringGridEx::SetSelection(const TGridRect& value)
{
    const TGridRect block = ClampedBlock(value);
    // The current cell stays where it is when it lies inside the new block; with row select only
    // its row must lie inside. Otherwise it goes to the block's top-left corner, and both axes are
    // scrolled into view.
    const bool keep = fCurrent.Y >= block.Top && fCurrent.Y <= block.Bottom &&
                      (fOptions.Contains(goRowSelect) || (fCurrent.X >= block.Left && fCurrent.X <= block.Right));
    SelectBlock(block, keep ? fCurrent : TGridCoord{block.Left, block.Top}, !keep);
}

void TStringGridEx::SelectAllCells()
{
    // A grid whose cells are all fixed has nothing to select.
    if (fFixedCols >= fColCount || fFixedRows >= fRowCount)
        return;
    SetSelection({fFixedCols, fFixedRows, fColCount - 1, fRowCount - 1}, fCurrent);
}

void TStringGridEx::SetSelection(const TGridRect& value, const TGridCoord& Current)
{
    const TGridRect block = ClampedBlock(value);
    // The given current cell is clamped into the block, and only the axes along which it moved are
    // scrolled.
    SelectBlock(block, {std::clamp(Current.X, block.Left, block.Right), std::clamp(Current.Y, block.Top, block.Bottom)},
                false);
}

void TStringGridEx::SetAfterLastRow(bool Value)
{
    if (Value == fAfterLastRow)
        return;
    fAfterLastRow = Value;
    // A full repaint, as the flag changes the look of every selected cell and of the dotted place
    // below the last row.
    viewport()->update();
}

void TStringGridEx::SelectBlock(const TGridRect& Block, const TGridCoord& Current, bool ShowBoth)
{
    // Any explicit selection leaves the place after the last row.
    SetAfterLastRow(false);
    const TGridRect old = Selection();
    const TGridCoord was = fCurrent;
    // The anchor takes the bottom-right corner and the extent the top-left, so Selection gives
    // back the block. The current cell is set apart and may differ from the extent; MoveCurrent
    // checks for that case when extending.
    fAnchor = {Block.Right, Block.Bottom};
    fExtent = {Block.Left, Block.Top};
    fCurrent = Current;
    if (!(old == Selection()))
    {
        SelectionMoved(old);
        viewport()->update();
    }
    // Selecting a column at the bottom of a long table leaves the user where they were: the
    // view follows the current cell only along the way it moved.
    if (ShowBoth)
        ClampInView(fCurrent.X, fCurrent.Y);
    else
        ClampInView(fCurrent.X != was.X ? fCurrent.X : fTopLeft.X, fCurrent.Y != was.Y ? fCurrent.Y : fTopLeft.Y);
    UpdateEditorGeometry();
}

void TStringGridEx::SetCurrentCell(const TGridCoord& Cell)
{
    // Current and extent move together; the anchor stays, so the selection runs from the anchor to
    // this cell.
    fCurrent = Cell;
    fExtent = Cell;
}

void TStringGridEx::NoteView()
{
    // The flags are read by resizeEvent. They are taken again whenever the top-left is set, even
    // when unchanged, because the current cell may have moved.
    fCurrentRowInView = RowInView(fCurrent.Y);
    fCurrentColInView = ColInView(fCurrent.X);
}

int TStringGridEx::FixedRowsHeight() const
{
    int h = 0;
    // Each visible fixed row counts with its grid line below it; hidden fixed rows take no space.
    for (int r = 0; r < fFixedRows; ++r)
        if (!RowHidden(r))
            h += RowHeights(r) + fGridLineWidth;
    return h;
}

int TStringGridEx::FixedColsWidth() const
{
    int w = 0;
    for (int c = 0; c < fFixedCols; ++c)
        w += ColWidths(c) + fGridLineWidth;
    return w;
}

bool TStringGridEx::RowInView(int ARow) const
{
    if (ARow < fFixedRows)
        return true;
    if (ARow < fTopLeft.Y)
        return false;
    // Space left for scrolling rows under the fixed ones. The loop stops once that space is used
    // up.
    const int avail = viewport()->height() - FixedRowsHeight();
    int used = 0;
    for (int r = fTopLeft.Y; r <= ARow && used <= avail; ++r)
        if (!RowHidden(r))
            used += RowHeights(r) + fGridLineWidth;
    // Example: with 100 pixels of room and rows of 18 plus a 1-pixel line, the top row and the
    // four after it fit (95), the sixth does not (114). The top row always counts as in view, even
    // when taller than the view.
    return ARow == fTopLeft.Y || used <= avail;
}

bool TStringGridEx::ColInView(int ACol) const
{
    if (ACol < fFixedCols)
        return true;
    if (ACol < fTopLeft.X)
        return false;
    // As RowInView, but columns have no hidden state, so every column counts.
    const int avail = viewport()->width() - FixedColsWidth();
    int used = 0;
    for (int c = fTopLeft.X; c <= ACol && used <= avail; ++c)
        used += ColWidths(c) + fGridLineWidth;
    return ACol == fTopLeft.X || used <= avail;
}

int TStringGridEx::NextVisibleRow(int ARow, int step) const
{
    // Searches only data rows, from ARow in the given direction; -1 when it runs off either end
    // without finding a visible row.
    for (int r = ARow; r >= fFixedRows && r < fRowCount; r += step)
        if (!RowHidden(r))
            return r;
    return -1;
}

void TStringGridEx::SetTopRow(int value)
{
    SetTopLeft(fTopLeft.X, value);
}

void TStringGridEx::SetLeftCol(int value)
{
    SetTopLeft(value, fTopLeft.Y);
}

void TStringGridEx::SetTopLeft(int ACol, int ARow)
{
    // Example: with one fixed row and a MaxTopRow of 20, a request for row 30 becomes 20 and a
    // request for 0 becomes 1. A hidden target row moves down to the next visible one.
    ACol = std::clamp(ACol, fFixedCols, std::max(fFixedCols, MaxLeftCol()));
    ARow = std::clamp(ARow, fFixedRows, std::max(fFixedRows, MaxTopRow()));
    const int vis = NextVisibleRow(ARow, 1);
    if (vis >= 0)
        ARow = vis;
    // Nothing needs redrawing, but the in-view flags are noted anyway, as the current cell may
    // have moved.
    if (ACol == fTopLeft.X && ARow == fTopLeft.Y)
    {
        NoteView();
        return;
    }
    fTopLeft = {ACol, ARow};
    NoteView();
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
    TopLeftChanged();
}

int TStringGridEx::MaxTopRow() const
{
    // Walks up from the last row, adding rows while they fit, so the result is the highest top
    // that still shows the last row fully.
    const int h = viewport()->height() - FixedRowsHeight();
    int top = fRowCount - 1;
    int used = 0;
    for (int r = fRowCount - 1; r >= fFixedRows; --r)
    {
        if (RowHidden(r))
        {
            top = r;
            continue;
        }
        used += RowHeights(r) + fGridLineWidth;
        if (used > h)
            break;
        top = r;
    }
    // Example: 100 pixels of room minus a 19-pixel fixed row leaves 81; rows of 19 fit four at a
    // time (76), so with 30 rows the result is 26.
    return std::max(top, fFixedRows);
}

int TStringGridEx::MaxLeftCol() const
{
    // Same walk as MaxTopRow, over column widths.
    const int w = viewport()->width() - FixedColsWidth();
    int left = fColCount - 1;
    int used = 0;
    for (int c = fColCount - 1; c >= fFixedCols; --c)
    {
        used += ColWidths(c) + fGridLineWidth;
        if (used > w)
            break;
        left = c;
    }
    return std::max(left, fFixedCols);
}

int TStringGridEx::VisibleRowCount() const
{
    int y = FixedRowsHeight();
    const int h = viewport()->height();
    int n = 0;
    // Counts only rows shown in full: the last row's bottom, without its grid line, must lie
    // inside the view. Used as the page size of the scroll bar and of PageUp and PageDown.
    for (int r = fTopLeft.Y; r < fRowCount; ++r)
    {
        if (RowHidden(r))
            continue;
        y += RowHeights(r) + fGridLineWidth;
        if (y > h + fGridLineWidth)
            break;
        ++n;
    }
    return n;
}

int TStringGridEx::VisibleColCount() const
{
    // As VisibleRowCount, over the columns right of the fixed ones.
    int x = FixedColsWidth();
    const int w = viewport()->width();
    int n = 0;
    for (int c = fTopLeft.X; c < fColCount; ++c)
    {
        x += ColWidths(c) + fGridLineWidth;
        if (x > w + fGridLineWidth)
            break;
        ++n;
    }
    return n;
}

void TStringGridEx::SetOptions(TGridOptions value)
{
    if (value == fOptions)
        return;
    // Turning goEditing off closes an open editor; other option changes only repaint.
    const bool wasEditing = fOptions.Contains(goEditing);
    fOptions = value;
    if (wasEditing && !value.Contains(goEditing) && EditorMode())
        HideEditor();
    viewport()->update();
}

void TStringGridEx::SetColor(const QColor& value)
{
    fColor = value;
    viewport()->update();
}

void TStringGridEx::SetFixedColor(const QColor& value)
{
    fFixedColor = value;
    viewport()->update();
}

void TStringGridEx::SetGridLineColor(const QColor& value)
{
    fGridLineColor = value;
    viewport()->update();
}

void TStringGridEx::SetFixedLineColor(const QColor& value)
{
    fFixedLineColor = value;
    viewport()->update();
}

void TStringGridEx::SetDrawingStyle(TGridDrawingStyle value)
{
    fDrawingStyle = value;
    viewport()->update();
}

void TStringGridEx::SetScrollBars(TScrollStyle value)
{
    // Any change here can also change the scroll bar policies, which UpdateScrollBars sets.
    if (fScrollBars == value)
        return;
    fScrollBars = value;
    UpdateScrollBars();
}

void TStringGridEx::SetDisableInactiveScrollbars(bool value)
{
    fDisableInactiveScrollbars = value;
    UpdateScrollBars();
}

int TStringGridEx::RowPos(int ARow) const
{
    // Returns the viewport y of the row's top, or -1 when the row is out of range, hidden,
    // scrolled above the top, or starts below the view.
    if (ARow < 0 || ARow >= fRowCount || RowHidden(ARow))
        return -1;
    int y = 0;
    if (ARow < fFixedRows)
    {
        // Fixed rows sit from the top of the viewport, after the visible fixed rows before them.
        for (int r = 0; r < ARow; ++r)
            if (!RowHidden(r))
                y += RowHeights(r) + fGridLineWidth;
        return y;
    }
    if (ARow < fTopLeft.Y)
        return -1;
    y = FixedRowsHeight();
    const int h = viewport()->height();
    for (int r = fTopLeft.Y; r < ARow; ++r)
    {
        if (!RowHidden(r))
            y += RowHeights(r) + fGridLineWidth;
        // The check comes after adding each row, so the result is the start of a row that begins
        // inside the view.
        if (y > h)
            return -1;
    }
    return y;
}

int TStringGridEx::ColPos(int ACol) const
{
    // Same as RowPos for columns, with no hidden columns.
    if (ACol < 0 || ACol >= fColCount)
        return -1;
    int x = 0;
    if (ACol < fFixedCols)
    {
        for (int c = 0; c < ACol; ++c)
            x += ColWidths(c) + fGridLineWidth;
        return x;
    }
    if (ACol < fTopLeft.X)
        return -1;
    x = FixedColsWidth();
    const int w = viewport()->width();
    for (int c = fTopLeft.X; c < ACol; ++c)
    {
        x += ColWidths(c) + fGridLineWidth;
        if (x > w)
            return -1;
    }
    return x;
}

QRect TStringGridEx::CellRect(int ACol, int ARow) const
{
    const int x = ColPos(ACol);
    const int y = RowPos(ARow);
    // An empty rectangle means the cell is not on screen; callers test isEmpty instead of looking
    // at coordinates.
    if (x < 0 || y < 0)
        return QRect();
    return QRect(x, y, ColWidths(ACol), RowHeights(ARow));
}

TGridCoord TStringGridEx::MouseCoord(int X, int Y) const
{
    TGridCoord result{-1, -1};
    // Each cell's span includes its grid line, so a point on a line belongs to the cell left of it
    // or above it.
    auto findCol = [&](int from, int to, int& x) {
        for (int c = from; c < to; ++c)
        {
            const int w = ColWidths(c) + fGridLineWidth;
            if (X >= x && X < x + w)
                return c;
            x += w;
        }
        return -1;
    };
    int x = 0;
    // Fixed columns are searched first from x 0; the scrolling columns then continue from where
    // the fixed ones end, starting at the top-left column.
    result.X = findCol(0, fFixedCols, x);
    if (result.X < 0)
        result.X = findCol(fTopLeft.X, fColCount, x);
    auto findRow = [&](int from, int to, int& y) {
        for (int r = from; r < to; ++r)
        {
            if (RowHidden(r))
                continue;
            const int h = RowHeights(r) + fGridLineWidth;
            if (Y >= y && Y < y + h)
                return r;
            y += h;
            // Rows past the bottom of the viewport are not searched; columns have no such limit.
            if (y > viewport()->height())
                break;
        }
        return -1;
    };
    int y = 0;
    result.Y = findRow(0, fFixedRows, y);
    if (result.Y < 0)
        result.Y = findRow(fTopLeft.Y, fRowCount, y);
    // A point outside any cell gives {-1, -1} on both axes, even when one of them matched.
    if (result.X < 0 || result.Y < 0)
        return {-1, -1};
    return result;
}

void TStringGridEx::MoveRow(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= fRowCount || ToIndex >= fRowCount)
        return;
    // Cell contents and height move together; the hook runs after both vectors changed.
    MoveItem(fCells, FromIndex, ToIndex);
    MoveItem(fRowHeights, FromIndex, ToIndex);
    RowMoved(FromIndex, ToIndex);
    UpdateScrollBars();
    viewport()->update();
}

void TStringGridEx::DeleteRow(int ARow)
{
    if (ARow < 0 || ARow >= fRowCount)
        return;
    if (EditorMode())
        HideEditor();
    // The row goes to the end, where lowering the count drops it, so the rows between shift up by
    // one. The count never drops below one, as SetRowCount raises it.
    MoveRow(ARow, fRowCount - 1);
    SetRowCount(fRowCount - 1);
}

void TStringGridEx::MoveColumn(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= fColCount || ToIndex >= fColCount)
        return;
    for (auto& r : fCells)
        MoveItem(r, FromIndex, ToIndex);
    MoveItem(fColWidths, FromIndex, ToIndex);
    ColumnMoved(FromIndex, ToIndex);
    UpdateScrollBars();
    viewport()->update();
}

void TStringGridEx::DeleteColumn(int ACol)
{
    if (ACol < 0 || ACol >= fColCount)
        return;
    if (EditorMode())
        HideEditor();
    // Same as DeleteRow for columns.
    MoveColumn(ACol, fColCount - 1);
    SetColCount(fColCount - 1);
}

int TStringGridEx::InsertRow(int BeforeRow)
{
    // A negative index inserts before the current row.
    if (BeforeRow < 0)
        BeforeRow = fCurrent.Y;
    const int last = fRowCount;
    SetRowCount(fRowCount + 1);
    // The new row is the last one; it is cleared, then moved into place.
    for (int c = 0; c < fColCount; ++c)
        fCells[size_t(last)][size_t(c)] = TCell();
    // Example: 5 rows, one fixed, BeforeRow 2: the count becomes 6, row 5 is cleared and moved to
    // 2, and rows 2 to 4 shift to 3 to 5. BeforeRow 0 becomes 1, and values past the end give a
    // new last row.
    BeforeRow = std::clamp(BeforeRow, fFixedRows, last);
    MoveRow(last, BeforeRow);
    // The new row becomes current and is shown, and the caller gets its final index.
    MoveCurrent(fCurrent.X, BeforeRow, true, true);
    return BeforeRow;
}

bool TStringGridEx::EditorMode() const
{
    // True only while the editor exists, is visible and editing has been switched on.
    return fEditorMode && fInplaceEdit && fInplaceEdit->isVisible();
}

void TStringGridEx::SetEditorMode(bool value)
{
    if (value)
        ShowEditor();
    else
        HideEditor();
}

void TStringGridEx::InvalidateCell(int ACol, int ARow)
{
    // A hidden grid is not redrawn cell by cell; it paints fully once it shows.
    if (!isVisible())
        return;
    const QRect r = CellRect(ACol, ARow);
    // The update widens the cell by the grid line width so the lines right of it and below it
    // repaint too.
    if (!r.isEmpty())
        viewport()->update(r.adjusted(0, 0, fGridLineWidth, fGridLineWidth));
}

void TStringGridEx::InvalidateRow(int ARow)
{
    if (!isVisible())
        return;
    const int y = RowPos(ARow);
    if (y >= 0)
        viewport()->update(QRect(0, y, viewport()->width(), RowHeights(ARow) + fGridLineWidth));
}

void TStringGridEx::InvalidateCol(int ACol)
{
    if (!isVisible())
        return;
    const int x = ColPos(ACol);
    if (x >= 0)
        viewport()->update(QRect(x, 0, ColWidths(ACol) + fGridLineWidth, viewport()->height()));
}

void TStringGridEx::InvalidateGrid()
{
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Virtual hooks

void TStringGridEx::DrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State)
{
    if (fDefaultDrawing)
    {
        // Selected data cells use the highlighted text colour to stand out on the highlight that
        // paintEvent filled in; fixed cells keep the normal text colour.
        Canvas.setPen(State.Contains(gdSelected) && !State.Contains(gdFixed) ? palette().color(QPalette::HighlightedText)
                                                                               : palette().color(QPalette::WindowText));
        Canvas.drawText(Rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        Cells(ACol, ARow));
    }
    // The handler runs after the default text, so it can paint over it or, with default drawing
    // off, draw the cell alone.
    if (OnDrawCell)
        OnDrawCell(this, Canvas, ACol, ARow, Rect, State);
}

void TStringGridEx::DrawCellBackground(QPainter& Canvas, const QRect& Rect, const QColor& color,
                                       TGridDrawState State) const
{
    // Only fixed cells get the gradient: lighter at the top, slightly darker at the bottom.
    if (fDrawingStyle == gdsGradient && State.Contains(gdFixed))
    {
        QLinearGradient g(Rect.topLeft(), Rect.bottomLeft());
        g.setColorAt(0, color.lighter(112));
        g.setColorAt(1, color.darker(104));
        Canvas.fillRect(Rect, g);
    }
    else
        Canvas.fillRect(Rect, color);
}

bool TStringGridEx::SelectCell(int ACol, int ARow)
{
    bool can = true;
    // The handler can set can to false to refuse the cell; MoveCurrent then leaves the current
    // cell alone.
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, can);
    return can;
}

void TStringGridEx::SelectionMoved(const TGridRect&) {}
void TStringGridEx::TopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}
void TStringGridEx::ColWidthsChanged() {}
void TStringGridEx::RowHeightsChanged() {}
void TStringGridEx::SizeChanged(int, int) {}
void TStringGridEx::RowMoved(int, int) {}
void TStringGridEx::ColumnMoved(int, int) {}

void TStringGridEx::FixedCellClick(int ACol, int ARow)
{
    if (OnFixedCellClick)
        OnFixedCellClick(this, ACol, ARow);
}

void TStringGridEx::Click()
{
    if (OnClick)
        OnClick(this);
}

void TStringGridEx::ColumnSized(int Index)
{
    if (OnColumnSized)
        OnColumnSized(this, Index);
}

TInplaceEdit* TStringGridEx::CreateEditor()
{
    return new TInplaceEdit(this);  // owned by the viewport
}

QString TStringGridEx::GetEditText(int ACol, int ARow)
{
    return Cells(ACol, ARow);
}

void TStringGridEx::SetEditText(int ACol, int ARow, const QString& Value)
{
    SetCells(ACol, ARow, Value);
}

bool TStringGridEx::CanEditShow() const
{
    // No editor shows with row select, on a disabled grid or on a fixed cell.
    return fOptions.Contains(goEditing) && !fOptions.Contains(goRowSelect) && isEnabled() &&
           !IsFixed(fCurrent.X, fCurrent.Y);
}

bool TStringGridEx::CanEditModify() const
{
    return true;
}

void TStringGridEx::ShowEditor()
{
    if (!CanEditShow())
        return;
    // Created on first use. Its textEdited signal, sent for user edits and not for setText, writes
    // into the current cell as the user types.
    if (!fInplaceEdit)
    {
        fInplaceEdit = CreateEditor();
        connect(fInplaceEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (fEditorMode)
                SetEditText(fCurrent.X, fCurrent.Y, text);
        });
    }
    // The cell is scrolled into view before the editor is placed over it.
    ClampInView(fCurrent.X, fCurrent.Y);
    fInplaceEdit->setText(GetEditText(fCurrent.X, fCurrent.Y));
    fInplaceEdit->setReadOnly(!CanEditModify());
    fEditorMode = true;
    UpdateEditorGeometry();
    fInplaceEdit->show();
    fInplaceEdit->setFocus();
    // With all text selected, the first key typed replaces the cell's text.
    fInplaceEdit->selectAll();
}

void TStringGridEx::ShowEditorChar(QChar ch)
{
    ShowEditor();
    if (EditorMode())
    {
        // The typed character replaces the text; setText sends no textEdited, so the cell is set
        // here by hand.
        fInplaceEdit->setText(QString(ch));
        SetEditText(fCurrent.X, fCurrent.Y, fInplaceEdit->text());
    }
}

void TStringGridEx::HideEditor()
{
    if (!fEditorMode)
        return;
    fEditorMode = false;
    if (fInplaceEdit)
    {
        // The focus returns to the grid only when the editor had it, so closing never takes the
        // focus from another widget.
        const bool hadFocus = fInplaceEdit->hasFocus();
        fInplaceEdit->hide();
        if (hadFocus)
            setFocus();
    }
    // Repaints the cell, which draws its text and dotted focus frame again now that the editor is
    // gone.
    InvalidateCell(fCurrent.X, fCurrent.Y);
}

void TStringGridEx::UpdateEditorGeometry()
{
    if (!fInplaceEdit || !fEditorMode)
        return;
    const QRect r = CellRect(fCurrent.X, fCurrent.Y);
    if (r.isEmpty())
        fInplaceEdit->setGeometry(-1000, -1000, 10, 10);  // scrolled away; keeps its focus
    else
        fInplaceEdit->setGeometry(r);
}

void TStringGridEx::EditorKeyPress(QKeyEvent* e)
{
    switch (e->key())
    {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Escape closes just like Return; the cell already holds what was typed.
        HideEditor();
        break;
    default:
        // Arrows, paging and Tab go to the grid's key handler, which moves the current cell.
        // MoveCurrent then closes the editor unless goAlwaysShowEditor is set.
        keyPressEvent(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Movement

void TStringGridEx::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    // Clamps into the data area first; the next check returns when there is no data cell at all.
    ACol = std::clamp(ACol, fFixedCols, fColCount - 1);
    ARow = std::clamp(ARow, fFixedRows, fRowCount - 1);
    if (fFixedCols >= fColCount || fFixedRows >= fRowCount)
        return;
    const TGridCoord target{ACol, ARow};
    // A move to another cell asks SelectCell, which can refuse it; a call with the same cell
    // always goes through, so it can still change the anchor.
    if (!(target == fCurrent) && !SelectCell(ACol, ARow))
        return;
    SetAfterLastRow(false);
    const TGridRect old = Selection();
    const bool cellChanged = !(target == fCurrent);
    if (cellChanged && EditorMode() && !fOptions.Contains(goAlwaysShowEditor))
        HideEditor();
    // Extending a block set around the current cell starts from that cell.
    if (!MoveAnchor && !(fExtent == fCurrent))
        fAnchor = fCurrent;
    SetCurrentCell(target);
    // Without range select the anchor always follows, so the selection stays a single cell.
    if (MoveAnchor || !fOptions.Contains(goRangeSelect))
        fAnchor = target;
    if (Show)
        ClampInView(ACol, ARow);
    // Click runs for any change of selection or current cell, so keyboard moves report too.
    if (!(old == Selection()) || cellChanged)
    {
        viewport()->update();
        SelectionMoved(old);
        Click();
    }
    UpdateEditorGeometry();
}

void TStringGridEx::ClampInView(int ACol, int ARow)
{
    // Fixed cells are always on screen, so nothing scrolls for them.
    if (ARow < fFixedRows || ACol < fFixedCols)
        return;
    int top = fTopLeft.Y;
    if (ARow < top)
        top = ARow;
    else
    {
        // Move the top down until the row's bottom fits.
        const int avail = viewport()->height() - FixedRowsHeight();
        int used = 0;
        for (int r = top; r <= ARow; ++r)
            if (!RowHidden(r))
                used += RowHeights(r) + fGridLineWidth;
        // Example: 81 pixels of room, rows of 19, top 10, target row 15: rows 10 to 15 use 114, so
        // the top moves to 12, where 76 fits. The target row itself is never passed, so a row
        // taller than the view sits at the top.
        while (used > avail && top < ARow)
        {
            if (!RowHidden(top))
                used -= RowHeights(top) + fGridLineWidth;
            ++top;
        }
    }
    int left = fTopLeft.X;
    if (ACol < left)
        left = ACol;
    else
    {
        const int avail = viewport()->width() - FixedColsWidth();
        int used = 0;
        for (int c = left; c <= ACol; ++c)
            used += ColWidths(c) + fGridLineWidth;
        while (used > avail && left < ACol)
        {
            // Columns drop off the left until the target column's right edge fits, as for rows.
            used -= ColWidths(left) + fGridLineWidth;
            ++left;
        }
    }
    SetTopLeft(left, top);
}

void TStringGridEx::UpdateScrollBars()
{
    // Setting a bar's value makes Qt call scrollContentsBy, which would set the top-left and come
    // back here; the flag stops that loop.
    if (fSyncingScroll)
        return;
    fSyncingScroll = true;
    auto setup = [this](QScrollBar* bar, int fixed, int maxFirst, int first, int pageCount) {
        // A bar is active only when there is something to scroll: the highest top-left is past the
        // first data row or column.
        const bool active = maxFirst > fixed;
        if (active)
        {
            bar->setEnabled(true);
            // Bar values count from the first data row or column. Example: one fixed row,
            // MaxTopRow 20 and top row 5 give a range of 0 to 19 and a value of 4.
            bar->setRange(0, maxFirst - fixed);
            bar->setPageStep(std::max(1, pageCount));
            bar->setSingleStep(1);
            bar->setValue(first - fixed);
        }
        else if (fDisableInactiveScrollbars)
        {
            // A bar that is always shown but has nothing to scroll is disabled with a range of
            // one.
            bar->setRange(0, 1);
            bar->setValue(0);
            bar->setEnabled(false);
        }
        else
        {
            // An empty range lets the as-needed policy hide the bar.
            bar->setRange(0, 0);
            bar->setEnabled(true);
        }
    };
    const Qt::ScrollBarPolicy shown = fDisableInactiveScrollbars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    const Qt::ScrollBarPolicy vertical =
        (fScrollBars == ssVertical || fScrollBars == ssBoth) ? shown : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy horizontal =
        (fScrollBars == ssHorizontal || fScrollBars == ssBoth) ? shown : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != vertical)
        setVerticalScrollBarPolicy(vertical);
    if (horizontalScrollBarPolicy() != horizontal)
        setHorizontalScrollBarPolicy(horizontal);
    // The top-left is brought back in range before the bars read it, as sizes may have shrunk.
    KeepTopLeftInRange();
    setup(verticalScrollBar(), fFixedRows, MaxTopRow(), fTopLeft.Y, VisibleRowCount());
    setup(horizontalScrollBar(), fFixedCols, MaxLeftCol(), fTopLeft.X, VisibleColCount());
    fSyncingScroll = false;
}

void TStringGridEx::KeepTopLeftInRange()
{
    // Wider columns, a wider view or fewer columns: the view never stays scrolled past what the
    // last column (row) needs, where nothing is left to scroll back with and no bar to do it.
    const int left = std::clamp(fTopLeft.X, fFixedCols, std::max(fFixedCols, MaxLeftCol()));
    // A top row clamped into range may land on a hidden row; it moves down to the next visible one
    // when there is one.
    int top = std::clamp(fTopLeft.Y, fFixedRows, std::max(fFixedRows, MaxTopRow()));
    if (top != fTopLeft.Y && NextVisibleRow(top, 1) >= 0)
        top = NextVisibleRow(top, 1);
    if (left == fTopLeft.X && top == fTopLeft.Y)
        return;
    // Sets the top-left directly instead of through SetTopLeft, which would call UpdateScrollBars,
    // which calls here.
    fTopLeft = {left, top};
    NoteView();
    UpdateEditorGeometry();
    viewport()->update();
    TopLeftChanged();
}

void TStringGridEx::scrollContentsBy(int, int)
{
    // Scrolls caused by UpdateScrollBars setting the bars are ignored; the grid's own top-left is
    // already right then.
    if (fSyncingScroll)
        return;
    fSyncingScroll = true;
    int row = fFixedRows + verticalScrollBar()->value();
    int col = fFixedCols + horizontalScrollBar()->value();
    fSyncingScroll = false;
    // Bar values turn back into grid indexes by adding the fixed counts; SetTopLeft clamps them
    // and skips hidden rows.
    SetTopLeft(col, row);
}

void TStringGridEx::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Read before anything changes; NoteView set them when the view last moved, before this
    // resize.
    const bool followRow = fCurrentRowInView;
    const bool followCol = fCurrentColInView;
    // After shrinking or growing, the top-left may not pass the new maximum, which keeps the last
    // row and column at the bottom and right.
    fTopLeft.Y = std::clamp(fTopLeft.Y, fFixedRows, std::max(fFixedRows, MaxTopRow()));
    fTopLeft.X = std::clamp(fTopLeft.X, fFixedCols, std::max(fFixedCols, MaxLeftCol()));
    UpdateScrollBars();
    // The current cell the user had in view stays in view at any size, as when a window shrinks
    // after its table was filled; one scrolled away stays away.
    ClampInView(followCol ? fCurrent.X : fTopLeft.X, followRow ? fCurrent.Y : fTopLeft.Y);
    UpdateEditorGeometry();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TStringGridEx::paintEvent(QPaintEvent*)
{
    // While painting is locked the whole viewport is skipped, including its background.
    if (PaintLocked())
        return;
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.fillRect(area, palette().color(QPalette::Window));
    // The grid counts as focused when its editor has the focus, so the current cell keeps its
    // focused look while editing.
    const bool focused = hasFocus() || (fInplaceEdit && fInplaceEdit->hasFocus());
    const TGridRect sel = Selection();
    const int lw = fGridLineWidth;

    // Visible rows and columns in drawing order: fixed first, then from the top-left cell.
    std::vector<std::pair<int, int>> rows;  // (row, y)
    int y = 0;
    // Rows are collected with their y positions until one starts at or below the bottom, so each
    // loop below draws only rows at least partly on screen.
    for (int r = 0; r < fFixedRows && y < area.height(); ++r)
        if (!RowHidden(r))
        {
            rows.push_back({r, y});
            y += RowHeights(r) + lw;
        }
    for (int r = fTopLeft.Y; r < fRowCount && y < area.height(); ++r)
        if (!RowHidden(r))
        {
            rows.push_back({r, y});
            y += RowHeights(r) + lw;
        }
    std::vector<std::pair<int, int>> cols;
    int x = 0;
    for (int c = 0; c < fFixedCols && x < area.width(); ++c)
    {
        cols.push_back({c, x});
        x += ColWidths(c) + lw;
    }
    for (int c = fTopLeft.X; c < fColCount && x < area.width(); ++c)
    {
        cols.push_back({c, x});
        x += ColWidths(c) + lw;
    }

    for (const auto& [r, ry] : rows)
    {
        const int h = RowHeights(r);
        for (const auto& [c, cx] : cols)
        {
            const int w = ColWidths(c);
            const QRect rect(cx, ry, w, h);
            const bool fixed = IsFixed(c, r);
            TGridDrawState state;
            // Fixed cells get only the fixed state. While the place after the last row is current,
            // no data cell is drawn as current or selected.
            if (fixed)
                state.Include(gdFixed);
            else if (!fAfterLastRow)
            {
                const bool isCurrent = c == fCurrent.X && r == fCurrent.Y;
                if (isCurrent && focused)
                    state.Include(gdFocused);
                // The focused current cell is left unselected, so it shows on the normal
                // background with a dotted frame, unless goDrawFocusSelected or row select asks
                // otherwise, or the grid lacks focus.
                if (sel.Contains(c, r) && (!isCurrent || fOptions.Contains(goDrawFocusSelected) ||
                                          fOptions.Contains(goRowSelect) || !focused))
                    state.Include(gdSelected);
                if (fOptions.Contains(goRowSelect) && sel.Contains(fFixedCols, r))
                    state.Include(gdRowSelected);
            }
            p.save();
            // The clip keeps DrawCell and OnDrawCell inside the cell, so long text never spills
            // onto its neighbours.
            p.setClipRect(rect);
            if (fixed)
                DrawCellBackground(p, rect, fFixedColor, state);
            else if (state.Contains(gdSelected))
                p.fillRect(rect, palette().color(QPalette::Highlight));
            else
                p.fillRect(rect, fColor);
            p.setFont(font());
            DrawCell(p, c, r, rect, state);
            p.restore();
            // No dotted frame with row select, where the whole row shows the selection, or while
            // the editor covers the cell.
            if (state.Contains(gdFocused) && !fOptions.Contains(goRowSelect) && !EditorMode())
            {
                QPen pen(palette().color(QPalette::WindowText));
                pen.setStyle(Qt::DotLine);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(rect.adjusted(0, 0, -1, -1));
            }
            if (lw > 0)
            {
                const bool vert = fOptions.Contains(fixed ? goFixedVertLine : goVertLine);
                const bool horz = fOptions.Contains(fixed ? goFixedHorzLine : goHorzLine);
                const QColor lc = fixed ? fFixedLineColor : fGridLineColor;
                // Lines fill the gap of lw pixels right of and below each cell. The vertical line
                // is lw longer, so it also fills the corner where both lines meet.
                if (vert)
                    p.fillRect(QRect(rect.right() + 1, rect.top(), lw, h + lw), lc);
                if (horz)
                    p.fillRect(QRect(rect.left(), rect.bottom() + 1, w + lw, lw), lc);
            }
        }
    }
    // The place after the last row: a dotted cell under the last row in the current column.
    if (fAfterLastRow && focused)
    {
        int top = FixedRowsHeight();
        // The place starts below the last row; when the last row is scrolled out of view, RowPos
        // gives -1 and nothing is drawn.
        if (fRowCount > fFixedRows)
        {
            const int last = RowPos(fRowCount - 1);
            top = last < 0 ? -1 : last + RowHeights(fRowCount - 1) + lw;
        }
        const int left = ColPos(fCurrent.X);
        if (top >= 0 && left >= 0 && fCurrent.X < fColCount)
        {
            QPen pen(palette().color(QPalette::WindowText));
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The dotted cell has the current column's width and the default row height.
            p.drawRect(QRect(left, top, ColWidths(fCurrent.X), fDefaultRowHeight).adjusted(0, 0, -1, -1));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

int TStringGridEx::SizingIndex(const QPoint& p, bool& isCol) const
{
    const int fixedH = FixedRowsHeight();
    const int fixedW = FixedColsWidth();
    // Column edges are found only within the fixed rows, row edges only within the fixed columns;
    // column edges are checked first.
    if (fOptions.Contains(goColSizing) && p.y() < fixedH)
    {
        for (int c = 0; c < fColCount; ++c)
        {
            // ColPos skips columns that are not on screen, so only visible edges can be grabbed.
            const int x = ColPos(c);
            if (x < 0)
                continue;
            const int edge = x + ColWidths(c);
            if (std::abs(p.x() - edge) <= SizingMargin)
            {
                isCol = true;
                return c;
            }
        }
    }
    if (fOptions.Contains(goRowSizing) && p.x() < fixedW)
    {
        for (int r = 0; r < fRowCount; ++r)
        {
            const int y = RowPos(r);
            if (y < 0)
                continue;
            const int edge = y + RowHeights(r);
            if (std::abs(p.y() - edge) <= SizingMargin)
            {
                isCol = false;
                return r;
            }
        }
    }
    return -1;
}

void TStringGridEx::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
    {
        // The menu that follows acts on the cell pointed at; inside the selection it acts on all.
        const QPoint pos = e->position().toPoint();
        const TGridCoord cell = MouseCoord(pos.x(), pos.y());
        // A right click on a data cell outside the selection first makes that cell current; one
        // inside the selection keeps it whole. The event still goes on to the scroll area below.
        if (cell.X >= fFixedCols && cell.Y >= fFixedRows && !Selection().Contains(cell.X, cell.Y))
        {
            if (!hasFocus() && !(fInplaceEdit && fInplaceEdit->hasFocus()))
                setFocus(Qt::MouseFocusReason);
            MoveCurrent(cell.X, cell.Y, true, true);
        }
    }
    if (e->button() != Qt::LeftButton)
    {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    if (!hasFocus() && !(fInplaceEdit && fInplaceEdit->hasFocus()))
        setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    bool isCol = false;
    const int idx = SizingIndex(pos, isCol);
    if (idx >= 0)
    {
        fGridState = isCol ? gsColSizing : gsRowSizing;
        fSizingIndex = idx;
        // Sizing keeps the press position and the old size; each move sets the new size as old
        // size plus the distance moved.
        fSizingStart = isCol ? pos.x() : pos.y();
        fSizingOrigSize = isCol ? ColWidths(idx) : RowHeights(idx);
        return;
    }
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // A point outside every cell: only a click below the last row does anything.
    if (cell.X < 0)
    {
        // Below the last row: the place after it becomes current, in the column clicked.
        int below = FixedRowsHeight();
        if (fRowCount > fFixedRows)
        {
            const int last = RowPos(fRowCount - 1);
            below = last < 0 ? -1 : last + RowHeights(fRowCount - 1) + fGridLineWidth;
        }
        // Probes at y 0 to learn the column, since the point itself lies under every row.
        const TGridCoord column = MouseCoord(pos.x(), 0);
        if (below >= 0 && pos.y() >= below && column.X >= fFixedCols && MayPlaceAfterLastRow())
        {
            // The last row becomes current first, so a later move up or down starts from there;
            // then the flag draws the dotted place instead.
            if (fRowCount > fFixedRows)
                MoveCurrent(column.X, fRowCount - 1, true, true);
            else
                fCurrent.X = column.X;
            SetAfterLastRow(true);
        }
        return;
    }
    if (IsFixed(cell.X, cell.Y))
    {
        // A press on a fixed cell only notes the cell. The release decides about a click, and a
        // move out of a row head starts selecting rows.
        fGridState = gsFixedPress;
        fPressedCell = cell;
        return;
    }
    // Shift extends from the anchor only when block selection is on; otherwise the press selects
    // the one cell.
    const bool extend = (e->modifiers() & Qt::ShiftModifier) && fOptions.Contains(goRangeSelect);
    MoveCurrent(cell.X, cell.Y, !extend, true);
    // Later moves with the button held drag the extent, and the anchor stays at this cell.
    fGridState = gsSelecting;
}

void TStringGridEx::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    switch (fGridState)
    {
    case gsColSizing:
        // Sizes never go below zero; the release reports a column sizing only when its width ended
        // above 1.
        SetColWidths(fSizingIndex, std::max(0, fSizingOrigSize + pos.x() - fSizingStart));
        return;
    case gsRowSizing:
        SetRowHeights(fSizingIndex, std::max(0, fSizingOrigSize + pos.y() - fSizingStart));
        return;
    case gsFixedPress:
        if ((e->buttons() & Qt::LeftButton) && IsRowHead(fPressedCell))
        {
            // The drag starts once the pointer leaves the pressed head's row, to any side.
            const int top = RowPos(fPressedCell.Y);
            // When the pressed head's row is scrolled away, RowPos gives -1, so any move starts
            // the drag.
            if (top < 0 || pos.y() < top || pos.y() >= top + RowHeights(fPressedCell.Y) + fGridLineWidth)
            {
                fGridState = gsRowHeadSelecting;
                DragTo(pos, false);
            }
        }
        return;
    case gsRowHeadSelecting:
    case gsSelecting:
        if (e->buttons() & Qt::LeftButton)
            DragTo(pos, false);
        return;
    default:
        break;
    }
    bool isCol = false;
    const int idx = SizingIndex(pos, isCol);
    // With no button state, the cursor shows where an edge can be dragged.
    if (idx >= 0)
        viewport()->setCursor(isCol ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
}

void TStringGridEx::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const TGridState state = fGridState;
    // The state is reset before anything else, so every path below leaves the grid in its normal
    // state and the drag timer stopped.
    fGridState = gsNormal;
    StopDragScroll();
    if (state == gsColSizing)
    {
        if (ColWidths(fSizingIndex) != fSizingOrigSize && ColWidths(fSizingIndex) > 1)
            ColumnSized(fSizingIndex);
        return;
    }
    // Row sizing reports nothing on release.
    if (state == gsRowSizing)
        return;
    if (state == gsRowHeadSelecting)
    {
        fPressedCell = {-1, -1};
        return;
    }
    if (state == gsFixedPress)
    {
        const TGridCoord cell = MouseCoord(pos.x(), pos.y());
        // A click counts only when released on the pressed cell, and only when the option for that
        // kind of fixed cell is on: goFixedColClick for the fixed rows on top, goFixedRowClick for
        // the fixed columns on the left.
        if (cell == fPressedCell &&
            ((fOptions.Contains(goFixedColClick) && cell.Y < fFixedRows) ||
             (fOptions.Contains(goFixedRowClick) && cell.X < fFixedCols)))
            FixedCellClick(cell.X, cell.Y);
        fPressedCell = {-1, -1};
        return;
    }
    // A release after selecting needs no more work; Click already ran in MoveCurrent.
    QAbstractScrollArea::mouseReleaseEvent(e);
}

bool TStringGridEx::IsRowHead(const TGridCoord& Cell) const
{
    // Only a grid whose row heads select their rows (it reports clicks on them) drags over them.
    return fOptions.Contains(goFixedRowClick) && fOptions.Contains(goRangeSelect) && Cell.X >= 0 &&
           Cell.X < fFixedCols && Cell.Y >= fFixedRows && fFixedCols < fColCount;
}

void TStringGridEx::SelectRowsFromHead(int ToRow)
{
    if (EditorMode())
        HideEditor();
    const TGridRect old = Selection();
    // Whole rows from the pressed head to the one under the pointer, as a click on a head selects one.
    fAnchor = {fColCount - 1, fPressedCell.Y};
    SetCurrentCell({fFixedCols, ToRow});
    // Scrolls only as far as the rows need; the column is kept at the current left edge.
    ClampInView(std::max(fFixedCols, fTopLeft.X), ToRow);
    if (!(old == Selection()))
    {
        viewport()->update();
        SelectionMoved(old);
    }
    UpdateEditorGeometry();
}

TGridCoord TStringGridEx::DragTarget(const QPoint& Pos, bool Step) const
{
    const int lw = fGridLineWidth;
    const int fixedH = FixedRowsHeight();
    int row = -1;
    // A pointer above the data area targets the top row. A timer step targets the visible row
    // before it, which scrolls the view up by one.
    if (Pos.y() < fixedH)
    {
        row = fTopLeft.Y;
        if (Step && NextVisibleRow(fTopLeft.Y - 1, -1) >= 0)
            row = NextVisibleRow(fTopLeft.Y - 1, -1);
    }
    else
    {
        int last = -1;
        for (int r = fTopLeft.Y, y = fixedH; r < fRowCount && y < viewport()->height(); ++r)
        {
            if (RowHidden(r))
                continue;
            y += RowHeights(r) + lw;
            if (Pos.y() < y)
            {
                row = r;
                break;
            }
            last = r;
        }
        // Below the last visible row the target is that row, or on a step the next visible one
        // after it, which scrolls down by one.
        if (row < 0)
        {
            row = last >= 0 ? last : fTopLeft.Y;
            if (Step && NextVisibleRow(row + 1, 1) >= 0)
                row = NextVisibleRow(row + 1, 1);
        }
    }
    const int fixedW = FixedColsWidth();
    int col = -1;
    if (Pos.x() < fixedW)
        col = Step ? std::max(fFixedCols, fTopLeft.X - 1) : fTopLeft.X;
    else
    {
        int last = -1;
        for (int c = fTopLeft.X, x = fixedW; c < fColCount && x < viewport()->width(); ++c)
        {
            x += ColWidths(c) + lw;
            if (Pos.x() < x)
            {
                col = c;
                break;
            }
            last = c;
        }
        if (col < 0)
        {
            col = last >= 0 ? last : fTopLeft.X;
            if (Step)
                col = std::min(fColCount - 1, col + 1);
        }
    }
    return {col, row};
}

void TStringGridEx::DragTo(const QPoint& Pos, bool Step)
{
    // The position is kept for DragScrollTick, which repeats the drag from it while the pointer
    // rests.
    fDragPos = Pos;
    const TGridCoord cell = DragTarget(Pos, Step);
    if (fGridState == gsRowHeadSelecting)
        SelectRowsFromHead(cell.Y);
    else if (fGridState == gsSelecting && fOptions.Contains(goRangeSelect))
    {
        if (!(cell == fCurrent))
        {
            const TGridRect old = Selection();
            // Moves only the extent and current cell, not the anchor, so the block runs from the
            // press to here.
            SetCurrentCell(cell);  // the anchor stays where the press was
            ClampInView(cell.X, cell.Y);
            if (!(old == Selection()))
            {
                viewport()->update();
                SelectionMoved(old);
            }
        }
    }
    else
    {
        // Dragging without block selection, or in any other state, selects nothing and scrolls
        // nothing.
        StopDragScroll();
        return;
    }
    // Beyond an edge the view goes on scrolling while the pointer stays there.
    const int fixedH = FixedRowsHeight();
    const int fixedW = FixedColsWidth();
    const bool beyondRows = Pos.y() < fixedH || Pos.y() >= viewport()->height();
    // Row-head drags scroll only up and down; cell drags scroll along both axes.
    const bool beyondCols = fGridState == gsSelecting && (Pos.x() < fixedW || Pos.x() >= viewport()->width());
    if (!beyondRows && !beyondCols)
    {
        StopDragScroll();
        return;
    }
    if (!fDragScrollTimer)
    {
        // Created on first need and owned by the grid; each tick steps the drag by one row or
        // column past the edge.
        fDragScrollTimer = new QTimer(this);
        fDragScrollTimer->setInterval(DragScrollMs);
        connect(fDragScrollTimer, &QTimer::timeout, this, [this] { DragScrollTick(); });
    }
    if (!fDragScrollTimer->isActive())
        fDragScrollTimer->start();
}

void TStringGridEx::DragScrollTick()
{
    // A tick after the drag ended stops the timer instead of moving anything.
    if (fGridState != gsSelecting && fGridState != gsRowHeadSelecting)
    {
        StopDragScroll();
        return;
    }
    DragTo(fDragPos, true);
}

void TStringGridEx::StopDragScroll()
{
    if (fDragScrollTimer)
        fDragScrollTimer->stop();
}

void TStringGridEx::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // A double click opens the editor only on a data cell with editing on; any other double click
    // goes to the scroll area.
    if (e->button() == Qt::LeftButton && cell.X >= fFixedCols && cell.Y >= fFixedRows &&
        fOptions.Contains(goEditing))
        ShowEditor();
    else
        QAbstractScrollArea::mouseDoubleClickEvent(e);
}

bool TStringGridEx::focusNextPrevChild(bool next)
{
    // With goTabs, returning false keeps Tab from moving the focus, so Qt delivers it to
    // keyPressEvent as a key.
    if (fOptions.Contains(goTabs))
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TStringGridEx::viewportEvent(QEvent* e)
{
    return QAbstractScrollArea::viewportEvent(e);
}

void TStringGridEx::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool extend = shift && fOptions.Contains(goRangeSelect);
    int c = fCurrent.X;
    int r = fCurrent.Y;
    // Steps one row up or down, passing hidden rows; when no visible data row lies that way, it
    // stays on the starting row.
    auto stepRow = [&](int from, int step) {
        int n = from + step;
        while (n >= fFixedRows && n < fRowCount && RowHidden(n))
            n += step;
        return (n >= fFixedRows && n < fRowCount) ? n : from;
    };
    switch (e->key())
    {
    case Qt::Key_Up:
        r = stepRow(r, -1);
        break;
    case Qt::Key_Down:
        r = stepRow(r, 1);
        break;
    case Qt::Key_Left:
        // While the editor is shown, Left, Right, Home and End do nothing here.
        if (EditorMode())
            return;
        c = std::max(fFixedCols, c - 1);
        break;
    case Qt::Key_Right:
        if (EditorMode())
            return;
        c = std::min(fColCount - 1, c + 1);
        break;
    case Qt::Key_PageUp:
        // Pages by the number of fully visible rows, and by at least one.
        for (int i = std::max(1, VisibleRowCount()); i > 0; --i)
            r = stepRow(r, -1);
        break;
    case Qt::Key_PageDown:
        for (int i = std::max(1, VisibleRowCount()); i > 0; --i)
            r = stepRow(r, 1);
        break;
    case Qt::Key_Home:
        if (EditorMode())
            return;
        // Ctrl+Home goes to the first visible data row; Home alone goes to the first data column.
        if (ctrl)
            r = NextVisibleRow(fFixedRows, 1) >= 0 ? NextVisibleRow(fFixedRows, 1) : r;
        else
            c = fFixedCols;
        break;
    case Qt::Key_End:
        if (EditorMode())
            return;
        if (ctrl)
            r = NextVisibleRow(fRowCount - 1, -1) >= 0 ? NextVisibleRow(fRowCount - 1, -1) : r;
        else
            c = fColCount - 1;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Without goTabs the key is left to the parent, which moves the focus on.
        if (!fOptions.Contains(goTabs))
        {
            e->ignore();
            return;
        }
        // Shift+Tab goes left, and from the first data column to the last column of the row above.
        // Tab goes right and wraps to the first data column of the row below. At the last cell
        // either way nothing moves.
        if (e->key() == Qt::Key_Backtab || shift)
        {
            if (c > fFixedCols)
                --c;
            else if (stepRow(r, -1) != r)
            {
                r = stepRow(r, -1);
                c = fColCount - 1;
            }
        }
        else if (c < fColCount - 1)
            ++c;
        else if (stepRow(r, 1) != r)
        {
            r = stepRow(r, 1);
            c = fFixedCols;
        }
        MoveCurrent(c, r, true, true);
        return;
    case Qt::Key_F2:
        if (fOptions.Contains(goEditing))
            ShowEditor();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return switches the editor on and off.
        if (fOptions.Contains(goEditing))
            SetEditorMode(!EditorMode());
        return;
    case Qt::Key_Escape:
        if (EditorMode())
            HideEditor();
        return;
    default:
        // A printable key without Ctrl or Alt opens the editor with that character as the new
        // text.
        if (!EditorMode() && fOptions.Contains(goEditing) && !e->text().isEmpty() && e->text()[0].isPrint() &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        {
            ShowEditorChar(e->text()[0]);
            return;
        }
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Shift with block selection extends the selection; any other move selects only the new cell.
    MoveCurrent(c, r, !extend, true);
}

void TStringGridEx::wheelEvent(QWheelEvent* e)
{
    const int steps = e->angleDelta().y() / 40;  // three rows per notch
    if (steps == 0)
    {
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    int top = fTopLeft.Y;
    for (int i = 0; i < std::abs(steps); ++i)
    {
        // A negative delta, the wheel turned toward the user, moves the top row down; hidden rows
        // are passed, and the walk stops at either end.
        int n = top + (steps < 0 ? 1 : -1);
        while (n >= fFixedRows && n < fRowCount && RowHidden(n))
            n += steps < 0 ? 1 : -1;
        if (n < fFixedRows || n >= fRowCount)
            break;
        top = n;
    }
    // Only the view moves; the current cell and selection stay.
    SetTopRow(top);
    e->accept();
}

void TStringGridEx::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // Repaints, as the focused look of the current cell and the selection depend on the focus.
    viewport()->update();
}

void TStringGridEx::focusOutEvent(QFocusEvent* e)
{
    // A dialog that takes the focus mid-drag takes its release too.
    StopDragScroll();
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}
