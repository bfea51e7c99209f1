#pragma once

#include "grid/GridDateTime.h"
#include "grid/GridStrings.h"
#include "grid/StringGridEx.h"
#include "platform/Colors.h"

#include <QFont>
#include <QHash>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TQuickHelpBalloonHint;

class QMenu;
class QPainter;
class TFloatGridPopup;
class TDateTimeInplaceEdit;
class TGridDateTimePicker;
class TGridButton;

enum TFormatType : int { ftColumn, ftRows };
enum TFloatGridChangedState : int { csUser, csPaste, csClear };
enum TGridModifyOption : int { gmoInsert, gmoInsertRow, gmoDelete, gmoDeleteRow };
enum TReplicateOption : int { roPosition, roEvents, roValues, roProperties };
using TReplicateOptions = TSet<TReplicateOption>;
enum TOwnerDrawStateItem : int {
    odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
    odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TFloatGridChangedRangeEvent =
    std::function<void(QObject* Sender, const TGridRect& Range, TFloatGridChangedState State, bool& Handled)>;
using TOnGridButtonClickEvent = std::function<void(QObject* Sender, int ACol, int ARow)>;
using TOnGridButtonHintEvent = std::function<void(QObject* Sender, int ACol, int ARow, QString& Hint)>;
using TGridDrawItemEvent = std::function<void(QPainter& Canvas, int Row, int Col, int Data, const QString& Text,
                                              const QRect& Rect, TOwnerDrawState State, bool& DefaultDraw)>;
using TGridDrawCell = std::function<void(QPainter& Canvas, int Row, int Col, const QRect& Rect, TGridDrawState State,
                                         bool Disabled, bool& DefaultDraw)>;
using TGridGetCellFormatEvent = std::function<void(QObject* Sender, int Col, int Row, QString& FormatString,
                                                   TGridStrings*& Strings, bool& Enabled)>;
using TGridGetCellColorEvent = std::function<void(QObject* Sender, int Col, int Row, TColor& CellColor)>;
using TGridGetCellFontEvent = std::function<void(QObject* Sender, int Col, int Row, QFont& Font)>;
using TGetEditEvent = std::function<void(QObject* Sender, int ACol, int ARow, QString& Value)>;
using TOnGridInterpretCellEvent = std::function<void(QObject* Sender, int Col, int Row, const QString& CellString,
                                                     QString& OutputValue, bool& IsInterpreted)>;
using TAutoCompleteGetItems =
    std::function<void(QObject* Sender, const QString& line, TGridStrings* Items, QString& fPrefix)>;
using TGridModify =
    std::function<void(QObject* Sender, int Row, int Col, TGridModifyOption Option, bool& DefaultAction)>;

// Process-wide settings shared by every grid.
// 0: each grid's own DrawingStyle; 1: gradient without visual styles, else themed; 2 classic;
// 3 themed; 4 gradient.
extern quint8 GridDrawingMode;
// Screen pixels per inch / 96; the program's start-up sets it.
extern double GridPaintScale;

// The grid's bitmaps by resource name: "GRID_CHECK_TRUE", "GRID_CHECK_FALSE",
// "GRID_CHECK_TRUE_DISABLED", "GRID_CHECK_FALSE_DISABLED", "GRID_EXPAND", "GRID_COLLAPSE".
// Loaded once from the program's resources; a null image for any other name.
const QImage& GridBitmap(const QString& name);

// The table control: a string grid whose columns (or rows) are typed by format codes and
// addressed by value names.
class TFloatGrid : public TStringGridEx
{
    Q_OBJECT
public:
    explicit TFloatGrid(QWidget* parent = nullptr);
    ~TFloatGrid() override;

    // Runs the one-time initialisation (headers, editing option, formats, defaults) when it
    // has not run yet; a shown grid does this by itself.
    void Loaded();

    // --- published properties
    TGridStrings& ColumnHeaders() { return fColumnHeaders; }
    void SetColumnHeaders(const TGridStrings& value) { fColumnHeaders.Assign(value); }
    TGridStrings& RowHeaders() { return fRowHeaders; }
    void SetRowHeaders(const TGridStrings& value) { fRowHeaders.Assign(value); }
    TGridStrings& Formats() { return fFormats; }
    void SetFormats(const TGridStrings& value) { fFormats.Assign(value); }
    TFormatType FormatType() const { return fFormatType; }
    void SetFormatType(TFormatType value);
    TGridStrings& ValueNames() { return fValueNames; }
    void SetValueNames(const TGridStrings& value) { fValueNames.Assign(value); }
    TGridStrings& ValueHints() { return fValueHints; }
    void SetValueHints(const TGridStrings& value) { fValueHints.Assign(value); }
    TGridStrings& Limits() { return fLimits; }
    void SetLimits(const TGridStrings& value) { fLimits.Assign(value); }
    // With only the hidden placeholder row left, RowCount answers FixedRows.
    int RowCount() const;
    void SetRowCount(int value);
    int ColCount() const { return TStringGridEx::ColCount(); }
    void SetColCount(int value);
    void SetFixedRows(int value);
    void SetFixedCols(int value);
    bool AutoSizeWidth() const { return fAutoSizeWidth; }
    void SetAutoSizeWidth(bool value) { fAutoSizeWidth = value; }
    bool AutoSizeHeight() const { return fAutoSizeHeight; }
    void SetAutoSizeHeight(bool value) { fAutoSizeHeight = value; }
    TColor ReadOnlyColor() const { return fReadOnlyColor; }
    void SetReadOnlyColor(TColor value) { fReadOnlyColor = value; InvalidateGrid(); }
    TColor ReadOnlyColorFixed() const { return fReadOnlyColorFixed; }
    void SetReadOnlyColorFixed(TColor value) { fReadOnlyColorFixed = value; InvalidateGrid(); }
    TColor StringColor() const { return fStringColor; }
    void SetStringColor(TColor value) { fStringColor = value; InvalidateGrid(); }
    bool MakeChangedBold() const { return fMakeChangedBold; }
    void SetMakeChangedBold(bool value) { fMakeChangedBold = value; InvalidateGrid(); }
    int FixedHeight() const { return RowHeights(0); }
    void SetFixedHeight(int value);
    int FixedWidth() const { return ColWidths(0); }
    void SetFixedWidth(int value);
    Qt::Alignment AlignmentFixedRow() const { return fAlignmentFixedRow; }
    void SetAlignmentFixedRow(Qt::Alignment value) { fAlignmentFixedRow = value; InvalidateGrid(); }
    Qt::Alignment AlignmentFixedCol() const { return fAlignmentFixedCol; }
    void SetAlignmentFixedCol(Qt::Alignment value) { fAlignmentFixedCol = value; InvalidateGrid(); }
    bool ClearDataOnSizeChange() const { return fClearDataOnSizeChange; }
    void SetClearDataOnSizeChange(bool value) { fClearDataOnSizeChange = value; }
    bool MayAddDelRows() const { return fMayAddDelRows; }
    void SetMayAddDelRows(bool value) { fMayAddDelRows = value; RebuildMenu(); }
    bool MayAddDelCols() const { return fMayAddDelCols; }
    void SetMayAddDelCols(bool value) { fMayAddDelCols = value; RebuildMenu(); }
    bool MayEdit() const { return fMayEdit; }
    void SetMayEdit(bool value) { fMayEdit = value; }
    bool ShowCellCoordsInDesign() const { return fShowCellCoordsInDesign; }
    void SetShowCellCoordsInDesign(bool value) { fShowCellCoordsInDesign = value; InvalidateGrid(); }
    bool CellsEnabled() const { return fCellsEnabled; }
    void SetCellsEnabled(bool value);
    bool NextCellOnEnter() const { return fNextCellOnEnter; }
    void SetNextCellOnEnter(bool value) { fNextCellOnEnter = value; }
    QString AutoCompleteChars() const { return fAutoCompleteChars; }
    void SetAutoCompleteChars(const QString& value) { fAutoCompleteChars = value; }
    QString AutoCompleteActivationChars() const { return fAutoCompleteActivationChars; }
    void SetAutoCompleteActivationChars(const QString& value) { fAutoCompleteActivationChars = value; }
    QString DefaultDateTimeFormat() const { return fDefaultDateTimeFormat; }
    void SetDefaultDateTimeFormat(const QString& value) { fDefaultDateTimeFormat = value; InvalidateGrid(); }
    bool DisplayNullAsMinus() const { return fDisplayNullAsMinus; }
    void SetDisplayNullAsMinus(bool value) { fDisplayNullAsMinus = value; InvalidateGrid(); }
    int SelectionLumaOffset() const { return fSelectionLumaOffset; }
    void SetSelectionLumaOffset(int value) { fSelectionLumaOffset = value; InvalidateGrid(); }

    // --- public properties
    bool HeaderCollapse() const { return fHeaderCollapse; }
    void SetHeaderCollapse(bool value);
    int Bottom() const { return y() + height(); }
    int ChangedCol() const { return fEditCol; }
    int ChangedRow() const { return fEditRow; }
    int GetChangedCol() const { return fEditCol; }
    int GetChangedRow() const { return fEditRow; }
    TFloatGridChangedState ChangedState() const { return fChangedState; }
    // Design mode: cells may show their coordinates.
    bool DesignMode() const { return fDesignMode; }
    void SetDesignMode(bool value) { fDesignMode = value; InvalidateGrid(); }

    // Nothing is painted and no automatic resizing happens while the lock count is above 0.
    void BeginUpdate() { ++fLockCount; }
    void EndUpdate();
    int LockCount() const { return fLockCount; }

    // --- events
    TNotifyEvent OnSizeChanged;
    TNotifyEvent OnChange;
    TNotifyEvent OnChanged;
    TFloatGridChangedRangeEvent OnChangedRange;
    TOnGridButtonClickEvent OnButtonClick;
    TOnGridButtonHintEvent OnButtonHint;
    TOnGridButtonHintEvent OnGridCellHint;
    TGridDrawItemEvent OnGridComboDrawItem;
    TGridDrawCell OnDrawCell;
    TGridGetCellFormatEvent OnGetCellFormat;
    TGridGetCellColorEvent OnGetCellColor;
    TGridGetCellColorEvent OnGetTextColor;
    TGridGetCellFontEvent OnGetCellFont;
    TGetEditEvent OnValidateEditText;
    TOnGridInterpretCellEvent OnInterpretCell;
    TAutoCompleteGetItems OnAutoCompleteGetItems;
    TGridModify OnModify;
    TNotifyEvent OnSelectionChanged;
    // A value the user typed was refused; the cell kept its value and a balloon at the cell tells
    // Reason. Raised after the balloon is shown.
    std::function<void(QObject* Sender, int ACol, int ARow, const QString& Reason)> OnValueRefused;

    // --- formats
    QString GetFormat(int ACol, int ARow);
    void GetCellFormat(int ACol, int ARow, QString& Format, QString& Suffix);
    bool IsCellEnabled(int ACol, int ARow);
    TGridStrings* GetCellStrings(int ACol, int ARow);
    bool GetLimitMin(int ACol, int ARow, double& Value);
    bool GetLimitMax(int ACol, int ARow, double& Value);
    // The drawing style the grid paints with, from GridDrawingMode.
    TGridDrawingStyle EffectiveDrawingStyle() const;

    // --- values by name
    int GetValueIndex(const QString& Name);
    int GetSafeValueIndex(const QString& Name);
    bool GetValueExists(const QString& Name);
    QString GetSafeValueName(int Idx) const;
    QString GetValueAsString(const QString& Name, int Index);
    void SetValueAsString(const QString& Name, int Index, const QString& Value);
    double GetValueAsDouble(const QString& Name, int Index);
    void SetValueAsDouble(const QString& Name, int Index, double Value);
    int GetValueAsInteger(const QString& Name, int Index);
    void SetValueAsInteger(const QString& Name, int Index, int Value);
    bool GetValueAsBool(const QString& Name, int Index);
    void SetValueAsBool(const QString& Name, int Index, bool Value);
    TDateTime GetValueAsDateTime(const QString& Name, int Index);
    void SetValueAsDateTime(const QString& Name, int Index, TDateTime Value);
    int GetValueID(const QString& Name, int Index);
    void SetValueID(const QString& Name, int Index, int Value);

    // --- typed cells
    QString GetCellString(int ACol, int ARow);
    double GetCell(int ACol, int ARow);
    bool GetCellIsValid(int ACol, int ARow);
    void SetCell(int ACol, int ARow, double Value);
    int GetCellInteger(int ACol, int ARow);
    void SetCellInteger(int ACol, int ARow, int Value);
    bool GetCellBool(int ACol, int ARow);
    void SetCellBool(int ACol, int ARow, bool Value);
    TDateTime GetCellDateTime(int ACol, int ARow);
    void SetCellDateTime(int ACol, int ARow, TDateTime Value);
    int GetCellID(int ACol, int ARow) const;
    void SetCellID(int ACol, int ARow, int Value);
    void* GetCellIDP(int ACol, int ARow) const;
    void SetCellIDP(int ACol, int ARow, void* Value);

    // --- flag lists: 1 changed rows, 2 changed columns, 5 bold rows, 7 collapsed headers
    bool GetBoolList(int Item, int Index) const;
    void SetBoolList(int Item, int Index, bool Value);

    // --- writes, validation, conversion
    void SetCellText(int ACol, int ARow, const QString& Text, bool FromUser);
    // ReadDateText reads date, time and duration texts of "&" cells into day counts; it is for
    // text as the user wrote it. A stored day count ("1" is one day) is never read as a time.
    bool ValidateCellText(int ACol, int ARow, bool ClearInvalid, bool ClampToLimits, QString& Text,
                          bool ReadDateText = false);
    double ConvertValue(int ACol, int ARow, bool ToStorage, double Value);
    QString GetValueDefault(int Index);

    // --- change tracking
    void NotifyChange();
    void MarkCellChanged(int ACol, int ARow);
    void CommitEditedCell();
    // Tells the user at the cell why a typed value was not taken (the cell keeps its value).
    void RefuseValue(int ACol, int ARow, const QString& Reason);
    // Counts the refusals: Enter and Tab stay on a cell whose edit was just refused.
    int RefusalCount() const { return fRefusalCount; }
    void ClearUpdate();
    void Clear();
    void ClearSelection(bool IncludeID);
    virtual void DoChangedRange(const TGridRect& Range, TFloatGridChangedState State);
    virtual void DoChanged(TFloatGridChangedState State);
    virtual void DoGetCellColor(int ACol, int ARow, TColor& Color);
    // Sets the cell whose change the next DoChanged reports.
    void SetEditingCell(int ACol, int ARow);

    // --- row groups
    bool GetRowVisible(int index);
    void SetRowVisible(int index, bool Value);

    // --- display and painting
    // KeepSeconds: a moment or duration with seconds shows them whatever GridIncludeSeconds says.
    void GetCellDisplayText(int ACol, int ARow, QString& Text, bool Convert, bool KeepSeconds = false);
    QString GetCellDisplay(int ACol, int ARow);
    QString GetCellsConverted(int aCol, int aRow);
    void DrawCellEx(QPainter& Canvas, int ACol, int ARow, QRect Rect, TGridDrawState State, double scale,
                    bool Interactive, bool ScreenColours);
    void DrawGridToEx(QPainter& Canvas, int Left, int Top, TGridRect Selection, double scale);

    // --- size handling (the whole-grid operations build on these)
    void SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight);
    void UpdateSize() { SetBoundsToCells(fAutoSizeWidth, fAutoSizeHeight); }
    // Columns narrower than their header or any of their figures (numbers, amounts, dates,
    // list items; free texts are left to their column) are widened to show them whole; no
    // column gets narrower. Returns whether any width changed.
    bool WidenColumnsToTexts();
    void WriteHeaders();

    // --- whole-grid commands: clipboard, export, sorting, rows, cloning, the grid menu
    // Read-only for every change the user makes (typing, paste, cut, clear, stepping, import):
    // fixed cells, disabled cells, "r" and "d" codes and codes that hold no value.
    bool CellReadOnly(int ACol, int ARow);
    // The user may change the cell: MayEdit is on and the cell is not read-only.
    bool CellMayChange(int ACol, int ARow);
    void CopyToClipboard(bool AsDisplay);
    void CopyAlltoClipboard(bool AsDisplay);
    void PasteFromClipboard();
    // Pastes Text as if it came from the clipboard. Date, time and duration cells read a pasted
    // value as the same keys typed into the cell, pick lists take only what they hold, and a
    // refused value leaves its cell as it was and says why; StoredValues marks the grid's own
    // copy of stored values (day counts), taken as they are.
    void PasteText(const QString& Text, bool StoredValues = false);
    // True while a paste or import that writes rows in steps has more steps to come: screens
    // then store the rows of each step and leave what they do for the whole change (totals,
    // other views) to the last one.
    bool BulkChangePending() const { return fBulkPending; }
    // How long a step of such writing runs before it is told (milliseconds).
    void SetBulkStepMs(int Value) { fBulkStepMs = Value; }
    // Writes the rows Top to Bottom (WriteRow answers how many cells took their value), asking
    // OnModify for each row past the end when AddRows, and tells them in blocks; after a second
    // a progress window can cancel, keeping the rows told so far. Answers the block written.
    TGridRect WriteRowsInSteps(int Left, int Top, int Right, int Bottom, bool AddRows,
                               const std::function<int(int Row)>& WriteRow);

    // Whether any data cell of the row holds a text.
    bool RowHoldsData(int ARow);
    // Adds one row at the end for the user (the screen's OnModify adds its own) and makes its
    // cell in the current column current; False when no row was added.
    bool AppendUserRow();
    // Writes one imported value as a paste writes it: read as typed, or refused where it would
    // have gone; an empty value empties the cell.
    void ImportIntoCell(int ACol, int ARow, const QString& Value);
    void CopyToClipboardAsPicture();
    bool ExportData(QString delimiter, QString FileName, QStringList* Data, bool ExportSelection, bool Formated,
                    bool IncludeHeaders);
    bool ImportData(const QStringList* Data);
    void SortRows(int SortOnCol, bool AsString, bool Descending);
    int InsertRow(int beforeRow);
    void RemoveRow(int ARow);
    void RemoveSelectedRows();
    void Replicate(TFloatGrid* Destination, TReplicateOptions Options);
    // The grid's own menu (null in design mode) and the command of one of its items by name.
    QMenu* GridMenu() const;
    void GridMenuAction(const QString& Name);

    // --- list popup and auto-complete
    // Opens the list popup under a list cell; raises "Error, no list" for a lookup code without
    // an item list. Does nothing for cells that cannot change.
    void OpenListPopup(int ACol, int ARow);
    // The grid's one list popup (created on first use); its Editor takes typed keys.
    TFloatGridPopup* ListPopup();

    // The grid text of an "&" date code.
    static QString DateTimeToStr(const QString& Format, TDateTime Value, bool IncludeSeconds);

    // --- editing (keys, mouse, editors and hints)
    // Acts on a cell by its code: button event, check box toggle, list pop-up, masked date
    // editor, date picker or text editor.
    void ActivateCell(int ACol, int ARow);
    // Steps every selected cell of the current column (row for ftRows) and reports the block.
    void StepSelectedCells(int Step);
    // Whether the text editor, the masked date editor, the date picker or the list popup is open.
    bool AnyEditorOpen() const;
    // The hint of a cell: OnGridCellHint, else its clipped display text, else the ValueHints
    // entry of a header cell.
    QString GetCellHint(int ACol, int ARow);
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool value) { fShowHint = value; }
    // The editors the grid owns (created on first use).
    TDateTimeInplaceEdit* DateTimeEditor();
    TGridDateTimePicker* DateTimePicker();
    TGridButton* GridButton();
    // Writes a value from a date editor into its cell and reports it as user input.
    void WriteEditorValue(int ACol, int ARow, TDateTime Value);

protected:
    void DrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State) override;
    void SelectionMoved(const TGridRect& OldSel) override;
    void SizeChanged(int OldColCount, int OldRowCount) override;
    void RowMoved(int FromIndex, int ToIndex) override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    bool PaintLocked() const override { return fLockCount > 0; }
    // A grid that grows by the user's rows: its own (MayAddDelRows) or the screen's (OnModify).
    bool MayPlaceAfterLastRow() const override { return fMayEdit && (fMayAddDelRows || bool(OnModify)); }
    void SetEditText(int ACol, int ARow, const QString& Value) override;
    QString GetEditText(int ACol, int ARow) override;
    void HideEditor() override;
    TInplaceEdit* CreateEditor() override;
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void EditorKeyPress(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void TopLeftChanged() override;
    // Builds the grid menu; the whole-grid commands hook in here.
    virtual void RebuildMenu();
    // Hides the date editors and the "..." button; the editing part of the grid hooks in here.
    virtual void HideCellEditors();

private:
    // Parsed facts about one code, shared by all cells with that code.
    struct TCodeInfo
    {
        QString Code;        // resolved code
        QString Stripped;    // one prefix removed
        QString Lower;       // Stripped in lower case
        bool Numeric = false;
        bool Text = false;
        bool DateCode = false;
    };
    struct TResolved
    {
        QString Format;  // without tail
        QString Suffix;  // from the first ";"
        bool Enabled = true;
        TGridStrings* Strings = nullptr;
        bool HasInfo = false;  // Info is filled (cached columns)
        TCodeInfo Info;
    };
    // The resolved format: the per-column cache entry, or Scratch filled through the event.
    const TResolved& Resolve(int ACol, int ARow, TResolved& Scratch);
    struct TLimitEntry
    {
        bool Parsed = false;
        bool HasMin = false;
        bool HasMax = false;
        double Min = 0;
        double Max = 0;
    };
    const TLimitEntry& LimitEntry(int ACol, int ARow);
    // Number, when given, is the value Text stands for.
    void WriteCellText(int ACol, int ARow, const QString& Text, bool FromUser, const TResolved& Res,
                       const double* Number);
    bool ValidateText(int ACol, int ARow, bool ClearInvalid, bool ClampToLimits, QString& Text, bool ReadDateText,
                      const QString& Format, const double* Number);
    TCodeInfo CodeInfo(const QString& code);
    TCodeInfo ResolvedInfo(int ACol, int ARow);
    int FormatIndex(int ACol, int ARow) const { return fFormatType == ftColumn ? ACol : ARow; }
    void MapValue(const QString& Name, int Index, int& ACol, int& ARow);
    template <typename F>
    auto ByName(const QString& Name, int Index, F op)
    {
        int c = 0, r = 0;
        MapValue(Name, Index, c, r);
        return op(c, r);
    }
    void FormatsChanged();
    void NormalizeFormats();
    void ValueNamesChanged();
    void WriteValueDefaults();
    bool IsDataCell(int ACol, int ARow) const { return ACol >= FixedCols() && ARow >= TStringGridEx::FixedRows(); }
    // A cell that only its column's "r" entry keeps from being edited: it shows figures to read
    // (and its header names them).
    bool IsReadOnlyFigure(int ACol, int ARow);
    bool IsHeaderRow(int ARow);
    int GroupEnd(int HeaderRow);  // last row of the group under HeaderRow
    bool RowMarkedBold(int ARow) const;
    bool ConversionOf(int ACol, int ARow, double& Multiplier, double& Offset);
    void DrawCheckBox(QPainter& Canvas, const QRect& Rect, bool Checked, bool Disabled, double scale);

    TGridStrings fColumnHeaders;
    TGridStrings fRowHeaders;
    TGridStrings fFormats;
    TGridStrings fValueNames;
    TGridStrings fValueHints;
    TGridStrings fLimits;
    TFormatType fFormatType = ftColumn;
    bool fFormatTypeAssigned = false;
    bool fPlaceholder = false;  // only the hidden placeholder data row is left
    bool fAutoSizeWidth = false;
    bool fAutoSizeHeight = false;
    TColor fReadOnlyColor = clBtnFace;
    TColor fReadOnlyColorFixed = clBtnShadow;
    TColor fStringColor = RGB(125, 0, 0);
    bool fMakeChangedBold = false;
    Qt::Alignment fAlignmentFixedRow = Qt::AlignLeft;
    Qt::Alignment fAlignmentFixedCol = Qt::AlignLeft;
    bool fClearDataOnSizeChange = true;
    bool fMayAddDelRows = false;
    bool fMayAddDelCols = false;
    bool fMayEdit = true;
    bool fShowCellCoordsInDesign = false;
    bool fCellsEnabled = true;
    bool fNextCellOnEnter = true;
    QString fAutoCompleteChars = QStringLiteral(".");
    QString fAutoCompleteActivationChars = QStringLiteral(".+-*/");
    QString fDefaultDateTimeFormat;
    bool fDisplayNullAsMinus = false;
    int fSelectionLumaOffset = -50;
    bool fHeaderCollapse = false;
    bool fDesignMode = false;

    bool fInitialized = false;
    bool fNormalizing = false;
    int fLockCount = 0;
    int fEditCol = -1;
    int fEditRow = -1;
    // The text a cell had when the text editor first wrote into it, for a refused edit.
    int fTypedCol = -1;
    int fTypedRow = -1;
    QString fTypedOriginal;
    // Writes one pasted value into a cell; false when the cell may not change or refused it.
    bool PasteIntoCell(int ACol, int ARow, const QString& Value, bool StoredValue);
    // Marks a written block changed and tells it as a range.
    void CommitWrittenBlock(const TGridRect& Block, TFloatGridChangedState State);
    bool fBulkPending = false;
    struct TBulkRefusal
    {
        int Col = -1;
        int Row = -1;
        QString Reason;
        int Count = 0;
    } fBulkRefusal;
    void ShowRefusal(int ACol, int ARow, const QString& Reason);
    int fBulkStepMs = 100;
    std::unique_ptr<TQuickHelpBalloonHint> fRefusalHint;
    int fRefusalCount = 0;
    void RefuseUnreadableEdit();
    static QString TooLargeReason(const QString& Typed);
    TFloatGridChangedState fChangedState = csUser;
    bool fInOnChange = false;
    std::vector<bool> fBoolLists[8];
    QHash<QString, int> fValueIndexCache;
    bool fValueIndexCacheValid = false;
    QHash<QString, TCodeInfo> fCodeInfo;
    // Per-column (row for ftRows) resolution without the event: entry, tail and item list.
    std::vector<TResolved> fFormatCache;
    bool fFormatCacheValid = false;
    std::vector<TLimitEntry> fLimitCache;
    QPointer<TFloatGridPopup> fListPopup;

    // Editing
    void OpenTextEditor(QChar First = QChar());
    void EnterPressed();
    void TypeIntoCell(int ACol, int ARow, QKeyEvent* e);
    void TypeIntoList(int ACol, int ARow, QKeyEvent* e);
    // The masked editor shows the cell's value as it opens over the cell.
    void ShowCellInDateEditor(TDateTimeInplaceEdit* Editor, int ACol, int ARow, const QString& Code);
    // Text read into a masked date cell as the same keys typed into it: true with the value the
    // editor would write, false with the reason it would give.
    bool TypedDateValue(int ACol, int ARow, const QString& Text, TDateTime& Value, QString& Reason);
    // The value the masked editor starts from over a cell: an empty date or time starts today.
    TDateTime DateEditorStartValue(int ACol, int ARow, const QString& Code);
    // What TypedDateValue read, by everything the reading depends on (empty: refused).
    static constexpr qsizetype MaxTypedDates = 20000;
    QHash<QString, std::optional<TDateTime>> fTypedDates;
    quint64 fTypedDatesFormats = 0;
    TDateTime fTypedDatesDay = 0;
    // Text pasted into a pick list: true with the cell text of the item it names.
    bool PickListValue(int ACol, int ARow, const QString& Text, QString& CellText);
    void StepCell(int ACol, int ARow, int Step);
    void MouseReleaseAction(int ACol, int ARow, const QPoint& Pos);
    void UpdateGridButton(const QPoint& Pos);
    void PlaceDateEditors();
    QPointer<TDateTimeInplaceEdit> fDateTimeEdit;
    // Never shown: pasted text is typed into it.
    QPointer<TDateTimeInplaceEdit> fTypingEdit;
    QPointer<TGridDateTimePicker> fDatePicker;
    QPointer<TGridButton> fGridButton;
    QPointer<QObject> fFilteredEditor;
    TGridCoord fMouseDownCell{-1, -1};
    bool fEnterPressed = false;
    bool fShowHint = true;
    QString fLastHint;
};
