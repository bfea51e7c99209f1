#pragma once

#include "platform/core/Types.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

class QPainter;
class QTimer;

struct TGridCoord
{
    int X = 0;
    int Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

// A block of cells, all bounds inclusive.
struct TGridRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Contains(int ACol, int ARow) const { return ACol >= Left && ACol <= Right && ARow >= Top && ARow <= Bottom; }
    bool operator==(const TGridRect&) const = default;
};

enum TGridOption : int {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
    goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
    goAlwaysShowEditor, goThumbTracking, goFixedColClick, goFixedRowClick, goFixedHotTrack
};
using TGridOptions = TSet<TGridOption>;

enum TGridDrawStateItem : int { gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed };
using TGridDrawState = TSet<TGridDrawStateItem>;

enum TGridDrawingStyle : int { gdsClassic, gdsThemed, gdsGradient };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TColRowResizeEvent = std::function<void(QObject* Sender, int Index)>;
using TFixedCellClickEvent = std::function<void(QObject* Sender, int ACol, int ARow)>;
using TSelectCellEvent = std::function<void(QObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TBaseDrawCellEvent =
    std::function<void(QObject* Sender, QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State)>;

// The scroll bars a grid may show.
enum TScrollStyle : int { ssNone, ssHorizontal, ssVertical, ssBoth };

class TStringGridEx;

// The one-line editor the grid places over the cell being edited.
class TInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TInplaceEdit(TStringGridEx* grid);
    TStringGridEx* Grid() const { return fGrid; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    TStringGridEx* fGrid;
};

// String grid: text cells with one object slot each, fixed rows and columns as real cells,
// column widths and row heights (-1 hides a row), selection, scrolling by whole cells and an
// in-place editor. Painting walks the visible cells only.
class TStringGridEx : public QAbstractScrollArea
{
    Q_OBJECT
    friend class TInplaceEdit;

public:
    explicit TStringGridEx(QWidget* parent = nullptr);
    ~TStringGridEx() override;

    int ColCount() const { return fColCount; }
    void SetColCount(int value);
    int RowCount() const { return fRowCount; }
    void SetRowCount(int value);
    int FixedCols() const { return fFixedCols; }
    void SetFixedCols(int value);
    int FixedRows() const { return fFixedRows; }
    void SetFixedRows(int value);

    int DefaultColWidth() const { return fDefaultColWidth; }
    void SetDefaultColWidth(int value);  // resets every column width
    int DefaultRowHeight() const { return fDefaultRowHeight; }
    void SetDefaultRowHeight(int value);  // resets every row height
    int ColWidths(int index) const;
    void SetColWidths(int index, int value);
    int RowHeights(int index) const;  // -1: hidden
    void SetRowHeights(int index, int value);
    int GridLineWidth() const { return fGridLineWidth; }
    void SetGridLineWidth(int value);

    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString& value);
    qintptr Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, qintptr value);

    int Col() const { return fCurrent.X; }
    void SetCol(int value);
    int Row() const { return fCurrent.Y; }
    void SetRow(int value);
    // Makes (ACol, ARow) current; MoveAnchor false extends the selection from its anchor.
    void FocusCell(int ACol, int ARow, bool MoveAnchor = true);
    TGridRect Selection() const;
    // A block around the current cell keeps that cell current and the view where it is; any
    // other block makes its top-left cell current and brings it into view.
    void SetSelection(const TGridRect& value);
    // The block with Current (moved into it) as the current cell; the view follows that cell only
    // along the way it moved.
    void SetSelection(const TGridRect& value, const TGridCoord& Current);
    // Every data cell selected, the current cell and the view staying where they are.
    void SelectAllCells();
    // The place after the last row is current (a click below the last row, in a grid that may
    // grow there): no cell shows as current or selected, the current column stays, and what
    // comes next (a paste, typing) goes into new rows. Any move of the current cell ends it.
    bool AfterLastRow() const { return fAfterLastRow; }
    void SetAfterLastRow(bool Value);

    int TopRow() const { return fTopLeft.Y; }
    void SetTopRow(int value);
    int LeftCol() const { return fTopLeft.X; }
    void SetLeftCol(int value);
    int VisibleRowCount() const;  // data rows fully shown from TopRow
    int VisibleColCount() const;

    TGridOptions Options() const { return fOptions; }
    void SetOptions(TGridOptions value);

    QColor Color() const { return fColor; }
    void SetColor(const QColor& value);
    QColor FixedColor() const { return fFixedColor; }
    void SetFixedColor(const QColor& value);
    QColor GridLineColor() const { return fGridLineColor; }
    void SetGridLineColor(const QColor& value);
    QColor FixedLineColor() const { return fFixedLineColor; }
    void SetFixedLineColor(const QColor& value);
    TGridDrawingStyle DrawingStyle() const { return fDrawingStyle; }
    void SetDrawingStyle(TGridDrawingStyle value);
    bool DefaultDrawing() const { return fDefaultDrawing; }
    void SetDefaultDrawing(bool value) { fDefaultDrawing = value; }

    // Which scroll bars the grid may show; a direction left out never scrolls by a bar.
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle value);

    // A scroll bar with nothing to scroll stays visible but disabled.
    bool DisableInactiveScrollbars() const { return fDisableInactiveScrollbars; }
    void SetDisableInactiveScrollbars(bool value);

    // Cell rectangle in viewport coordinates; empty when the cell is not on screen.
    QRect CellRect(int ACol, int ARow) const;
    // The cell under a viewport point; (-1, -1) outside the cells.
    TGridCoord MouseCoord(int X, int Y) const;

    // Row and column operations carry texts, objects and sizes.
    void MoveRow(int FromIndex, int ToIndex);
    void DeleteRow(int ARow);
    void MoveColumn(int FromIndex, int ToIndex);
    void DeleteColumn(int ACol);
    // Adds a row at the end, moves it before BeforeRow (-1: the current row) and makes it current.
    int InsertRow(int BeforeRow);

    bool EditorMode() const;
    void SetEditorMode(bool value);
    TInplaceEdit* InplaceEditor() const { return fInplaceEdit; }

    void InvalidateCell(int ACol, int ARow);
    void InvalidateRow(int ARow);
    void InvalidateCol(int ACol);
    void InvalidateGrid();

    TNotifyEvent OnClick;
    TNotifyEvent OnTopLeftChanged;
    TFixedCellClickEvent OnFixedCellClick;
    TColRowResizeEvent OnColumnSized;
    TSelectCellEvent OnSelectCell;
    TBaseDrawCellEvent OnDrawCell;

protected:
    // Paints one cell; the background is already filled. The default writes the text and
    // raises OnDrawCell.
    virtual void DrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State);
    // The fixed-cell background of the drawing style.
    void DrawCellBackground(QPainter& Canvas, const QRect& Rect, const QColor& color, TGridDrawState State) const;
    virtual bool SelectCell(int ACol, int ARow);
    virtual void SelectionMoved(const TGridRect& OldSel);
    virtual void TopLeftChanged();
    // After a change of the fixed counts: the view and the selection start at the first cells
    // after the fixed ones.
    void StartAtFirstCells();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void SizeChanged(int OldColCount, int OldRowCount);
    virtual void RowMoved(int FromIndex, int ToIndex);
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void FixedCellClick(int ACol, int ARow);
    virtual void Click();
    virtual void ColumnSized(int Index);
    // Editor host
    virtual TInplaceEdit* CreateEditor();
    virtual QString GetEditText(int ACol, int ARow);
    virtual void SetEditText(int ACol, int ARow, const QString& Value);
    virtual bool CanEditShow() const;
    virtual bool CanEditModify() const;
    virtual void ShowEditor();
    virtual void HideEditor();
    void ShowEditorChar(QChar ch);
    // Called by the editor for keys it does not handle itself.
    virtual void EditorKeyPress(QKeyEvent* e);
    // Ignores painting while it answers True.
    virtual bool PaintLocked() const { return false; }
    // Whether a click below the last row makes the place after it current.
    virtual bool MayPlaceAfterLastRow() const { return false; }

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent* e) override;

    // Moves the current cell (and the selection) with notification.
    void MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show);
    void ClampInView(int ACol, int ARow);
    // Whether the whole row (column) is in view; one larger than the view when it is the first shown.
    // The height of the fixed rows and the width of the fixed columns, grid lines included.
    int FixedRowsHeight() const;
    int FixedColsWidth() const;
    bool RowInView(int ARow) const;
    bool ColInView(int ACol) const;
    void UpdateScrollBars();
    int RowPos(int ARow) const;  // top of a row in viewport coordinates, -1 when not shown
    int ColPos(int ACol) const;
    bool IsFixed(int ACol, int ARow) const { return ACol < fFixedCols || ARow < fFixedRows; }
    bool RowHidden(int ARow) const { return RowHeights(ARow) < 0; }

private:
    struct TCell
    {
        QString Text;
        qintptr Object = 0;
    };
    using TRowCells = std::vector<TCell>;

    int NextVisibleRow(int ARow, int step) const;
    int MaxTopRow() const;
    int MaxLeftCol() const;
    void SetTopLeft(int ACol, int ARow);
    // Brings the view back within what its columns and rows need to scroll.
    void KeepTopLeftInRange();
    void UpdateEditorGeometry();
    void ResizeCells(int cols, int rows);
    int SizingIndex(const QPoint& p, bool& isCol) const;
    bool IsRowHead(const TGridCoord& Cell) const;
    // Selects whole rows from the pressed row head to ToRow.
    void SelectRowsFromHead(int ToRow);
    // A drag aims at the cell under the pointer; beyond an edge at the first cell past the view
    // (Step) or the last one in it.
    TGridCoord DragTarget(const QPoint& Pos, bool Step) const;
    void DragTo(const QPoint& Pos, bool Step);
    void DragScrollTick();
    void StopDragScroll();
    void SetCurrentCell(const TGridCoord& Cell);
    TGridRect ClampedBlock(const TGridRect& value) const;
    void SelectBlock(const TGridRect& Block, const TGridCoord& Current, bool ShowBoth);
    void NoteView();

    std::vector<TRowCells> fCells;  // [row][col]
    std::vector<int> fColWidths;
    std::vector<int> fRowHeights;
    int fColCount = 0;
    int fRowCount = 0;
    int fFixedCols = 1;
    int fFixedRows = 1;
    int fDefaultColWidth = 64;
    int fDefaultRowHeight = 24;
    int fGridLineWidth = 1;
    TGridCoord fCurrent{1, 1};
    bool fAfterLastRow = false;
    TGridCoord fAnchor{1, 1};
    // The selection's corner opposite the anchor: the current cell, unless a block was set
    // around it.
    TGridCoord fExtent{1, 1};
    // The current row (column) was in view when the view last moved: a resize keeps it there.
    bool fCurrentRowInView = true;
    bool fCurrentColInView = true;
    TGridCoord fTopLeft{1, 1};
    TGridOptions fOptions;
    QColor fColor;
    QColor fFixedColor;
    QColor fGridLineColor;
    QColor fFixedLineColor;
    TGridDrawingStyle fDrawingStyle = gdsThemed;
    bool fDefaultDrawing = true;
    bool fDisableInactiveScrollbars = false;
    TScrollStyle fScrollBars = ssBoth;
    bool fSyncingScroll = false;
    QPointer<TInplaceEdit> fInplaceEdit;
    bool fEditorMode = false;
    // mouse state
    enum TGridState { gsNormal, gsSelecting, gsColSizing, gsRowSizing, gsFixedPress, gsRowHeadSelecting };
    TGridState fGridState = gsNormal;
    int fSizingIndex = -1;
    int fSizingStart = 0;
    int fSizingOrigSize = 0;
    TGridCoord fPressedCell{-1, -1};
    // Scrolls while a drag's pointer is beyond the edge of the view.
    QTimer* fDragScrollTimer = nullptr;
    QPoint fDragPos;
};
