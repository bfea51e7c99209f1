/*
 * Turns a string grid into a typed data table. Each cell's format code comes from a column or a
 * row, as fFormatType chooses, and cells carry limits, unit conversions and named values with
 * defaults. Format lookups go through Resolve, which caches per index while no OnGetCellFormat
 * handler is set. Writes flow from SetCell or SetCellText through WriteCellText and ValidateText
 * to SetCells, then to MarkCellChanged and NotifyChange. An edit runs SetEditText for each text
 * change; HideEditor then refuses unreadable numbers before CommitEditedCell validates the cell
 * and fires OnChanged. The bool lists, indexed 1 to 7, keep per-row and per-column marks such as
 * changed rows (1) and columns (2), and Loaded initialises the grid once, on its first parent or
 * first show.
 */
#include "grid/FloatGrid.h"

#include "controls/QuickHelpBalloon.h"

#include "grid/GridCellText.h"

#include "grid/GridFormat.h"
#include "grid/GridDateTime.h"
#include "platform/core/DateText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

// Process-wide mode read by EffectiveDrawingStyle; 0, and any value it does not list, keeps each
// grid's own DrawingStyle.
quint8 GridDrawingMode = 0;
// Process-wide scale; WidenColumnsToTexts multiplies the 3 px text margin by it, and keeps 3 px
// when the scale is not positive.
double GridPaintScale = 1.0;

// Resources of a static library are registered explicitly; outside any namespace.
static void InitGridResources()
{
    Q_INIT_RESOURCE(grid);
}

// Loads the six named images once, on the first call, as premultiplied ARGB; an unknown name
// returns a shared null image.
const QImage& GridBitmap(const QString& name)
{
    // The static initialiser runs once and registers the resource first, so that the ":/grid/"
    // paths resolve.
    static const QHash<QString, QImage> bitmaps = [] {
        InitGridResources();
        QHash<QString, QImage> h;
        for (const char* n : {"GRID_CHECK_TRUE", "GRID_CHECK_FALSE", "GRID_CHECK_TRUE_DISABLED",
                              "GRID_CHECK_FALSE_DISABLED", "GRID_EXPAND", "GRID_COLLAPSE"})
        {
            const QString key = QString::fromLatin1(n);
            h.insert(key, QImage(QStringLiteral(":/grid/") + key + QStringLiteral(".png"))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        return h;
    }();
    static const QImage none;
    const auto it = bitmaps.find(name);
    // The reference points into static storage and stays valid for the rest of the program.
    return it == bitmaps.end() ? none : *it;
}

namespace {

// Runs a handler with its re-entry blocked; the flag is reset also when it throws.
struct TReentryGuard
{
    // Refers to the caller's flag, so the guard must not outlive that flag.
    bool& Flag;
    explicit TReentryGuard(bool& f) : Flag(f) { Flag = true; }
    ~TReentryGuard() { Flag = false; }
};

// Every number this file writes back into a cell as text is formatted here.
QString GeneralText(double v)
{
    return GridNumberText(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TFloatGrid::TFloatGrid(QWidget* parent) : TStringGridEx(parent)
{
    SetDefaultRowHeight(18);
    const TFormatSettings& fs = FormatSettings();
    // Pattern used by 't' formats that have no pattern of their own; it is derived once, from the
    // locale's short date format and separators.
    fDefaultDateTimeFormat = DefaultDateTimeFormatFor(fs.ShortDateFormat, fs.DateSeparator, fs.TimeSeparator);
    InitGridDateFormats();
    // Editing a list calls back: header lists rewrite header cells, formats and limits
    // re-normalise and drop caches, and value names invalidate the name index.
    fColumnHeaders.OnChange = [this] { WriteHeaders(); };
    fRowHeaders.OnChange = [this] { WriteHeaders(); };
    fFormats.OnChange = [this] { FormatsChanged(); };
    fLimits.OnChange = [this] { FormatsChanged(); };
    fValueNames.OnChange = [this] { ValueNamesChanged(); };
}

TFloatGrid::~TFloatGrid()
{
    // The lists must not call back into a half-destroyed grid.
    fColumnHeaders.OnChange = nullptr;
    fRowHeaders.OnChange = nullptr;
    fFormats.OnChange = nullptr;
    fLimits.OnChange = nullptr;
    fValueNames.OnChange = nullptr;
}

// Runs at most once, from the first ParentChange with a parent or the first show, whichever comes
// first.
void TFloatGrid::Loaded()
{
    if (fInitialized)
        return;
    fInitialized = true;
    SetDrawingStyle(EffectiveDrawingStyle());
    // Classic style draws black fixed lines; every other style uses the button-face colour with
    // its luminance lowered by 45.
    SetFixedLineColor(EffectiveDrawingStyle() == gdsClassic ? ColorToQColor(clBlack)
                                                            : ColorToQColor(ChangeLuminance(clBtnFace, -45)));
    WriteHeaders();
    // Editing starts switched off; SelectionMoved and WriteCellText keep it off whenever the
    // editor is closed.
    SetOptions(Options() - TGridOptions{goEditing});
    if (!fDesignMode)
        RebuildMenu();
    // Defaults are written after the codes are normalised, because GetValueDefault reads fFormats
    // to decide whether a default is numeric.
    NormalizeFormats();
    WriteValueDefaults();
}

bool TFloatGrid::event(QEvent* e)
{
    // Only a move under an actual parent starts initialisation; being unparented does not.
    if (e->type() == QEvent::ParentChange && parentWidget())
        Loaded();
    return TStringGridEx::event(e);
}

void TFloatGrid::showEvent(QShowEvent* e)
{
    Loaded();
    TStringGridEx::showEvent(e);
}


TGridDrawingStyle TFloatGrid::EffectiveDrawingStyle() const
{
    // Modes 1 and 4 both give the gradient style.
    switch (GridDrawingMode)
    {
    case 1:  // no visual styles here: the gradient look
    case 4:
        return gdsGradient;
    case 2:
        return gdsClassic;
    case 3:
        return gdsThemed;
    default:
        return DrawingStyle();
    }
}

void TFloatGrid::EndUpdate()
{
    // Calls made at a zero count do nothing; only the call that brings the count to zero repaints.
    if (fLockCount > 0 && --fLockCount == 0)
        InvalidateGrid();
}

// ---------------------------------------------------------------------------------------------
// Counts and sizes

int TFloatGrid::RowCount() const
{
    // While the placeholder is active the base grid holds one extra hidden row, which is not
    // counted.
    return fPlaceholder ? TStringGridEx::FixedRows() : TStringGridEx::RowCount();
}

// A count at or below the fixed rows keeps fixed + 1 base rows, hides the last one (height -1) and
// flags it as the placeholder. Example: with 1 fixed row, SetRowCount(0) leaves 2 base rows, row 1
// hidden, and RowCount reports 1.
void TFloatGrid::SetRowCount(int value)
{
    const int fixed = TStringGridEx::FixedRows();
    if (value <= fixed)
    {
        const bool wasPlaceholder = fPlaceholder;
        const int oldRows = TStringGridEx::RowCount();
        fPlaceholder = true;
        if (oldRows != fixed + 1)
            TStringGridEx::SetRowCount(fixed + 1);
        SetRowHeights(fixed, -1);
        // No resize ran here, so SizeChanged is called directly; passing oldRows as the old count
        // means no rows are treated as new.
        if (!wasPlaceholder && oldRows == fixed + 1)
            SizeChanged(ColCount(), oldRows);  // only the visible count changed
        return;
    }
    if (fPlaceholder)
    {
        // On leaving placeholder mode the hidden row becomes a real row at the default height.
        fPlaceholder = false;
        SetRowHeights(fixed, DefaultRowHeight());
        // When the request equals the base count, fixed + 1, no resize happens. SizeChanged is
        // then called with the old count fixed, so the former placeholder row is reset as new.
        // Example: 1 fixed row with a placeholder, SetRowCount(2) calls SizeChanged(cols, 1).
        if (value == TStringGridEx::RowCount())
        {
            SizeChanged(ColCount(), fixed);  // the placeholder row counts as new
            return;
        }
    }
    TStringGridEx::SetRowCount(value);
}

void TFloatGrid::SetColCount(int value)
{
    TStringGridEx::SetColCount(value);
}

void TFloatGrid::SetFixedRows(int value)
{
    // rows is the visible count, restored once the fixed count has changed; the base grid first
    // gets at least value + 1 rows, so one non-fixed row remains.
    const int rows = RowCount();
    if (value >= TStringGridEx::RowCount())
        TStringGridEx::SetRowCount(value + 1);
    if (fPlaceholder)
    {
        // The placeholder row moves with the fixed rows.
        SetRowHeights(TStringGridEx::FixedRows(), DefaultRowHeight());
        fPlaceholder = false;
    }
    TStringGridEx::SetFixedRows(value);
    // Re-applying the visible count brings the placeholder back if that count is still at or below
    // the new fixed count.
    SetRowCount(rows);
    fFormatCacheValid = false;
}

void TFloatGrid::SetFixedCols(int value)
{
    const int cols = ColCount();
    // Same rule for columns: at least one non-fixed column remains, and the count is never reduced
    // here.
    if (value >= cols)
        TStringGridEx::SetColCount(value + 1);
    TStringGridEx::SetFixedCols(value);
    SetColCount(std::max(cols, value + 1));
}

void TFloatGrid::SetFixedHeight(int value)
{
    for (int r = 0; r < TStringGridEx::FixedRows(); ++r)
        SetRowHeights(r, value);
}

void TFloatGrid::SetFixedWidth(int value)
{
    for (int c = 0; c < FixedCols(); ++c)
        SetColWidths(c, value);
}

// The enabled state is stored in cached format entries and also affects the menu, so both are
// rebuilt.
void TFloatGrid::SetCellsEnabled(bool value)
{
    fCellsEnabled = value;
    fFormatCacheValid = false;
    RebuildMenu();
    InvalidateGrid();
}

void TFloatGrid::SetHeaderCollapse(bool value)
{
    fHeaderCollapse = value;
    InvalidateGrid();
}

void TFloatGrid::SetFormatType(TFormatType value)
{
    // Changing the type changes what a format index refers to (column or row), so both caches are
    // reset and code sizes are applied again.
    fFormatType = value;
    fFormatTypeAssigned = true;
    fFormatCacheValid = false;
    fValueIndexCacheValid = false;
    NormalizeFormats();
    InvalidateGrid();
}

void TFloatGrid::SizeChanged(int OldColCount, int OldRowCount)
{
    const int cols = ColCount();
    const int rows = TStringGridEx::RowCount();
    // When the flag is set, every new cell loses its object and text; data cells then get their
    // value-name default, all others an empty text.
    if (fClearDataOnSizeChange)
    {
        // The defaults by value index, worked out once for all new cells.
        std::vector<QString> defaults(size_t(fValueNames.Count()));
        // Only entries containing '=' carry a default; the others stay empty.
        for (int i = 0; i < fValueNames.Count(); ++i)
            if (fValueNames[i].contains(QLatin1Char('=')))
                defaults[size_t(i)] = GetValueDefault(i);
        auto reset = [&](int c, int r) {
            SetObjects(c, r, 0);
            const int idx = FormatIndex(c, r);
            // A cell whose index has no value name gets an empty text.
            SetCells(c, r, IsDataCell(c, r) && idx < int(defaults.size()) ? defaults[size_t(idx)] : QString());
        };
        // New columns are reset in every row, fixed rows included, and their column mark in list 2
        // is cleared.
        for (int c = OldColCount; c < cols; ++c)
        {
            for (int r = 0; r < rows; ++r)
                reset(c, r);
            if (c < int(fBoolLists[2].size()))
                fBoolLists[2][size_t(c)] = false;
        }
        // New rows are reset only within the old columns, since new columns were done above.
        // Example: growing 3x4 to 5x6 resets columns 3-4 in all 6 rows, then rows 4-5 in columns
        // 0-2.
        for (int r = OldRowCount; r < rows; ++r)
        {
            for (int c = 0; c < std::min(OldColCount, cols); ++c)
                reset(c, r);
            for (int list : {1, 5})
                if (r < int(fBoolLists[list].size()))
                    fBoolLists[list][size_t(r)] = false;
        }
    }
    fFormatCacheValid = false;
    UpdateSize();
    if (OnSizeChanged)
        OnSizeChanged(this);
    // Headers are written last, so new fixed cells show header text instead of the blanks left by
    // the reset.
    WriteHeaders();
}

void TFloatGrid::RowMoved(int FromIndex, int ToIndex)
{
    // Changed and bold marks travel with their rows.
    for (int list : {1, 5})
    {
        // Moves entry FromIndex to ToIndex in lists 1 and 5, after padding with false so that both
        // indices exist. Example: [a,b,c] moved 0→2 gives [b,c,a].
        std::vector<bool>& v = fBoolLists[list];
        const size_t need = size_t(std::max(FromIndex, ToIndex)) + 1;
        if (v.size() < need)
            v.resize(need, false);
        const bool moved = v[size_t(FromIndex)];
        v.erase(v.begin() + FromIndex);
        v.insert(v.begin() + ToIndex, moved);
    }
}

void TFloatGrid::ColWidthsChanged()
{
    UpdateSize();
}

void TFloatGrid::RowHeightsChanged()
{
    UpdateSize();
}

void TFloatGrid::SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight)
{
    if (fLockCount > 0 || (!SetBoundsWidth && !SetBoundsHeight))
        return;
    // Fits the widget to all visible rows and all columns, each with 1 px for its line, plus the
    // frame. Example: no frame and two 18 px rows give a height of 1 + 19 + 19 = 39.
    const int frame = 2 * frameWidth();
    // With no frame, 1 px is added instead.
    int h = frame + (frame == 0 ? 1 : 0);
    for (int r = 0; r < TStringGridEx::RowCount(); ++r)
        if (RowHeights(r) >= 0)
            h += RowHeights(r) + 1;
    int w = frame + (frame == 0 ? 1 : 0);
    for (int c = 0; c < ColCount(); ++c)
        w += ColWidths(c) + 1;
    // A dimension clamped to the maximum adds 20 px to the other one, for the scroll bar the clamp
    // brings.
    if (maximumHeight() < h)
    {
        h = maximumHeight();
        if (SetBoundsWidth)
            w += 20;  // room for the vertical scroll bar
    }
    if (maximumWidth() < w)
    {
        w = maximumWidth();
        if (SetBoundsHeight)
            h += 20;
    }
    resize(SetBoundsWidth ? w : width(), SetBoundsHeight ? h : height());
}

void TFloatGrid::WriteHeaders()
{
    // Column headers fill row 0 and row headers fill column 0. With a fixed row, row headers start
    // at row 1, so cell (0,0) keeps its column header; entries beyond the grid's size are ignored.
    if (TStringGridEx::FixedRows() > 0)
        for (int c = 0; c < std::min(fColumnHeaders.Count(), ColCount()); ++c)
            SetCells(c, 0, fColumnHeaders[c]);
    if (FixedCols() > 0)
    {
        const int first = TStringGridEx::FixedRows() > 0 ? 1 : 0;
        for (int i = 0; i < fRowHeaders.Count() && first + i < TStringGridEx::RowCount(); ++i)
            SetCells(0, first + i, fRowHeaders[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Formats

void TFloatGrid::FormatsChanged()
{
    // Normalising rewrites fFormats entries, which fires OnChange again; the flag stops that
    // recursion.
    if (fNormalizing)
        return;
    fFormatCacheValid = false;
    fLimitCache.clear();
    NormalizeFormats();
    InvalidateGrid();
}

void TFloatGrid::NormalizeFormats()
{
    // Does nothing until a format type has been set.
    if (!fFormatTypeAssigned || fNormalizing)
        return;
    // The flag is reset on exit even if a rewrite throws.
    TReentryGuard guard(fNormalizing);
    for (int i = 0; i < fFormats.Count(); ++i)
    {
        const QString n = NormalizeLegacyFormatCode(fFormats[i]);
        if (n != fFormats[i])
            fFormats.SetStrings(i, n);
    }
    // Each code whose size is non-negative becomes the width of its column or the height of its
    // row, for indices that exist in the grid.
    const int count = fFormatType == ftColumn ? ColCount() : TStringGridEx::RowCount();
    for (int i = 0; i < std::min(fFormats.Count(), count); ++i)
    {
        const int size = FormatCodeSize(fFormats[i]);
        if (size < 0)
            continue;
        if (fFormatType == ftColumn)
            SetColWidths(i, size);
        else
            SetRowHeights(i, size);
    }
    fFormatCacheValid = false;
}

// Returns either a cache entry or r filled in, so callers must use the returned reference. The
// cache is used only without OnGetCellFormat and for indices 0 to 4095; any other index is
// resolved anew on every call.
const TFloatGrid::TResolved& TFloatGrid::Resolve(int ACol, int ARow, TResolved& r)
{
    const int idx = FormatIndex(ACol, ARow);
    // Cell (0,0) resolves to the header code "h" when there is a fixed row and header collapse is
    // on; an 'r' code still disables it.
    if (ACol == 0 && ARow == 0 && TStringGridEx::FixedRows() > 0 && fHeaderCollapse)
    {
        r.Format = QStringLiteral("h");
        r.Suffix.clear();
        r.Strings = nullptr;
        r.Enabled = fCellsEnabled && !(idx < fFormats.Count() && fFormats[idx].startsWith(QLatin1Char('r')));
        return r;
    }
    if (!OnGetCellFormat)
    {
        // Without the event the answer depends on the column (row) alone.
        if (!fFormatCacheValid)
        {
            fFormatCache.clear();
            fFormatCacheValid = true;
        }
        if (idx >= 0 && idx < 4096)
        {
            // The cache grows on demand; a null Format marks an entry not yet filled.
            if (size_t(idx) >= fFormatCache.size())
                fFormatCache.resize(size_t(idx) + 1);
            TResolved& c = fFormatCache[size_t(idx)];
            if (c.Format.isNull())
            {
                // An index with no format entry uses "0.00".
                const QString raw = idx < fFormats.Count() ? fFormats[idx] : QStringLiteral("0.00");
                const int semi = raw.indexOf(QLatin1Char(';'));
                // The suffix is the text from the first ';' on, the ';' included. Example:
                // "0.00;kg" gives Format "0.00" and Suffix ";kg".
                c.Format = semi >= 0 ? raw.left(semi) : raw;
                c.Suffix = semi >= 0 ? raw.mid(semi) : QString();
                c.Enabled = fCellsEnabled && !raw.startsWith(QLatin1Char('r'));
                // The format list's object slot holds a pointer to the cell's item list.
                c.Strings = idx < fFormats.Count() ? reinterpret_cast<TGridStrings*>(fFormats.Objects(idx)) : nullptr;
                c.Info = CodeInfo(c.Format);
                c.HasInfo = true;
            }
            return c;
        }
    }
    const QString raw = idx >= 0 && idx < fFormats.Count() ? fFormats[idx] : QStringLiteral("0.00");
    QString fmt = raw;
    r.Strings = idx >= 0 && idx < fFormats.Count() ? reinterpret_cast<TGridStrings*>(fFormats.Objects(idx)) : nullptr;
    r.Enabled = fCellsEnabled;
    // The handler may change the format, the strings and the enabled state; this path fills no
    // Info, and callers fall back to CodeInfo when HasInfo is not set.
    if (OnGetCellFormat)
        OnGetCellFormat(this, ACol, ARow, fmt, r.Strings, r.Enabled);
    // An 'r' prefix on the stored code disables the cell whatever the handler answered.
    if (raw.startsWith(QLatin1Char('r')))
        r.Enabled = false;
    const int semi = fmt.indexOf(QLatin1Char(';'));
    r.Format = semi >= 0 ? fmt.left(semi) : fmt;
    r.Suffix = semi >= 0 ? fmt.mid(semi) : QString();
    return r;
}

TFloatGrid::TCodeInfo TFloatGrid::ResolvedInfo(int ACol, int ARow)
{
    TResolved scratch;
    const TResolved& r = Resolve(ACol, ARow, scratch);
    if (r.HasInfo)
        return r.Info;
    return CodeInfo(r.Format);
}

TFloatGrid::TCodeInfo TFloatGrid::CodeInfo(const QString& code)
{
    // Classifications are memoised by code; the whole memo is dropped once it holds more than 2048
    // codes.
    auto it = fCodeInfo.constFind(code);
    if (it != fCodeInfo.constEnd())
        return *it;
    if (fCodeInfo.size() > 2048)
        fCodeInfo.clear();
    TCodeInfo info;
    info.Code = code;
    info.Stripped = StripFormatPrefix(code);
    info.Lower = info.Stripped.toLower();
    info.Numeric = IsNumericFormat(code);
    info.Text = IsTextFormat(info.Stripped);
    info.DateCode = IsDateFormat(code);
    fCodeInfo.insert(code, info);
    return info;
}

QString TFloatGrid::GetFormat(int ACol, int ARow)
{
    TResolved scratch;
    return Resolve(ACol, ARow, scratch).Format;
}

void TFloatGrid::GetCellFormat(int ACol, int ARow, QString& Format, QString& Suffix)
{
    TResolved scratch;
    const TResolved& r = Resolve(ACol, ARow, scratch);
    Format = r.Format;
    Suffix = r.Suffix;
}

bool TFloatGrid::IsCellEnabled(int ACol, int ARow)
{
    TResolved scratch;
    return Resolve(ACol, ARow, scratch).Enabled;
}

bool TFloatGrid::IsReadOnlyFigure(int ACol, int ARow)
{
    // True only when cells are enabled and the stored code starts with 'r', and OnGetCellFormat
    // leaves enabled set. Resolve reports such cells as disabled, so this tells read-only figures
    // apart from other disabled cells.
    const int idx = FormatIndex(ACol, ARow);
    if (!fCellsEnabled || idx < 0 || idx >= fFormats.Count() ||
        !fFormats[idx].startsWith(QLatin1Char('r')))
        return false;
    bool enabled = true;
    if (OnGetCellFormat)
    {
        QString format = fFormats[idx];
        TGridStrings* strings = reinterpret_cast<TGridStrings*>(fFormats.Objects(idx));
        OnGetCellFormat(this, ACol, ARow, format, strings, enabled);
    }
    return enabled;
}

TGridStrings* TFloatGrid::GetCellStrings(int ACol, int ARow)
{
    const int idx = FormatIndex(ACol, ARow);
    TGridStrings* strings =
        idx >= 0 && idx < fFormats.Count() ? reinterpret_cast<TGridStrings*>(fFormats.Objects(idx)) : nullptr;
    if (OnGetCellFormat)
    {
        // The handler gets an empty format here; only the strings it returns are used.
        QString empty;
        bool enabled = fCellsEnabled;
        OnGetCellFormat(this, ACol, ARow, empty, strings, enabled);
    }
    return strings;
}

const TFloatGrid::TLimitEntry& TFloatGrid::LimitEntry(int ACol, int ARow)
{
    static const TLimitEntry none;
    // Limits are parsed lazily for each index. The cache is rebuilt whenever its size differs from
    // the limit count, and FormatsChanged clears it; an index with no limit entry gets a shared
    // empty entry.
    const int idx = FormatIndex(ACol, ARow);
    if (idx < 0 || idx >= fLimits.Count())
        return none;
    if (fLimitCache.size() != size_t(fLimits.Count()))
        fLimitCache.assign(size_t(fLimits.Count()), TLimitEntry());
    TLimitEntry& e = fLimitCache[size_t(idx)];
    if (!e.Parsed)
    {
        ParseLimits(fLimits[idx], e.HasMin, e.Min, e.HasMax, e.Max);
        e.Parsed = true;
    }
    return e;
}

bool TFloatGrid::GetLimitMin(int ACol, int ARow, double& Value)
{
    const TLimitEntry& e = LimitEntry(ACol, ARow);
    if (e.HasMin)
        Value = e.Min;
    return e.HasMin;
}

bool TFloatGrid::GetLimitMax(int ACol, int ARow, double& Value)
{
    const TLimitEntry& e = LimitEntry(ACol, ARow);
    if (e.HasMax)
        Value = e.Max;
    return e.HasMax;
}

// ---------------------------------------------------------------------------------------------
// Values by name

void TFloatGrid::ValueNamesChanged()
{
    fValueIndexCacheValid = false;
}

int TFloatGrid::GetSafeValueIndex(const QString& Name)
{
    // The name-to-index map is built once after each change to the value names. Each entry
    // registers its whole text and, when it has '=', its key. Example: ["Temp=20", "Temp"] maps
    // both "Temp=20" and "Temp" to 0, so the second entry adds nothing; an unknown name gives -1.
    if (!fValueIndexCacheValid)
    {
        fValueIndexCache.clear();
        for (int i = 0; i < fValueNames.Count(); ++i)
        {
            const QString& entry = fValueNames[i];
            // The first entry that matches wins, by its whole text or its key.
            if (!fValueIndexCache.contains(entry))
                fValueIndexCache.insert(entry, i);
            const int eq = entry.indexOf(QLatin1Char('='));
            if (eq >= 0 && !fValueIndexCache.contains(entry.left(eq)))
                fValueIndexCache.insert(entry.left(eq), i);
        }
        fValueIndexCacheValid = true;
    }
    return fValueIndexCache.value(Name, -1);
}

int TFloatGrid::GetValueIndex(const QString& Name)
{
    // Throwing variant, for callers that require the name to exist.
    const int idx = GetSafeValueIndex(Name);
    if (idx < 0)
        throw Exception(Format(QStringLiteral("ValueName %s not found in ValueNames..."), {Name}));
    return idx;
}

bool TFloatGrid::GetValueExists(const QString& Name)
{
    return GetSafeValueIndex(Name) >= 0;
}

QString TFloatGrid::GetSafeValueName(int Idx) const
{
    if (Idx < 0 || Idx >= fValueNames.Count())
        return QString();
    return ParseValueNameEntry(fValueNames[Idx]).Key;
}

void TFloatGrid::MapValue(const QString& Name, int Index, int& ACol, int& ARow)
{
    const int vi = GetValueIndex(Name);
    // In column format the value index is the column and Index the row; in row format the two
    // swap.
    if (fFormatType == ftColumn)
    {
        ACol = vi;
        ARow = Index;
    }
    else
    {
        ACol = Index;
        ARow = vi;
    }
}

// Each accessor maps the name and record to the cell and calls the cell operation.
QString TFloatGrid::GetValueAsString(const QString& Name, int Index)
{
    return ByName(Name, Index, [this](int c, int r) { return Cells(c, r); });
}

void TFloatGrid::SetValueAsString(const QString& Name, int Index, const QString& Value)
{
    ByName(Name, Index, [&](int c, int r) { SetCells(c, r, Value); });
}

double TFloatGrid::GetValueAsDouble(const QString& Name, int Index)
{
    return ByName(Name, Index, [this](int c, int r) { return GetCell(c, r); });
}

void TFloatGrid::SetValueAsDouble(const QString& Name, int Index, double Value)
{
    ByName(Name, Index, [&](int c, int r) { SetCell(c, r, Value); });
}

int TFloatGrid::GetValueAsInteger(const QString& Name, int Index)
{
    return ByName(Name, Index, [this](int c, int r) { return GetCellInteger(c, r); });
}

void TFloatGrid::SetValueAsInteger(const QString& Name, int Index, int Value)
{
    ByName(Name, Index, [&](int c, int r) { SetCellInteger(c, r, Value); });
}

bool TFloatGrid::GetValueAsBool(const QString& Name, int Index)
{
    return ByName(Name, Index, [this](int c, int r) { return GetCellBool(c, r); });
}

void TFloatGrid::SetValueAsBool(const QString& Name, int Index, bool Value)
{
    ByName(Name, Index, [&](int c, int r) { SetCellBool(c, r, Value); });
}

TDateTime TFloatGrid::GetValueAsDateTime(const QString& Name, int Index)
{
    return ByName(Name, Index, [this](int c, int r) { return GetCellDateTime(c, r); });
}

void TFloatGrid::SetValueAsDateTime(const QString& Name, int Index, TDateTime Value)
{
    ByName(Name, Index, [&](int c, int r) { SetCellDateTime(c, r, Value); });
}

int TFloatGrid::GetValueID(const QString& Name, int Index)
{
    return ByName(Name, Index, [this](int c, int r) { return GetCellID(c, r); });
}

void TFloatGrid::SetValueID(const QString& Name, int Index, int Value)
{
    ByName(Name, Index, [&](int c, int r) { SetCellID(c, r, Value); });
}

// ---------------------------------------------------------------------------------------------
// Typed cells

QString TFloatGrid::GetCellString(int ACol, int ARow)
{
    // Every typed getter reads through here, so OnInterpretCell can supply a replacement text for
    // any of them.
    const QString text = Cells(ACol, ARow);
    if (OnInterpretCell)
    {
        QString out;
        bool interpreted = false;
        OnInterpretCell(this, ACol, ARow, text, out, interpreted);
        if (interpreted)
            return out;
    }
    return text;
}

double TFloatGrid::GetCell(int ACol, int ARow)
{
    double v = 0;
    // Text that does not parse reads as 0; GetCellIsValid tells that apart from a real 0.
    if (!TryStrToFloat(GetCellString(ACol, ARow), v))
        return 0;
    return v;
}

bool TFloatGrid::GetCellIsValid(int ACol, int ARow)
{
    double v = 0;
    return TryStrToFloat(GetCellString(ACol, ARow), v);
}

int TFloatGrid::GetCellInteger(int ACol, int ARow)
{
    const double v = GetCell(ACol, ARow);
    // The negated test also rejects NaN. Example: 2147483648.0 throws, while 2147483647.4 rounds
    // to 2147483647.
    if (!(std::fabs(v) < 2147483648.0))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {GetCellString(ACol, ARow)}));
    return Round(v);
}

void TFloatGrid::SetCellInteger(int ACol, int ARow, int Value)
{
    SetCell(ACol, ARow, Value);
}

bool TFloatGrid::GetCellBool(int ACol, int ARow)
{
    const QString s = GetCellString(ACol, ARow);
    // Only "True" is matched case-sensitively. Any other text is true unless it is empty, "no" or
    // "false" in any case, or exactly "0", so "0.0" and " " read as true.
    if (s == QLatin1String("True"))
        return true;
    return !(s.isEmpty() || s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
             s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"));
}

void TFloatGrid::SetCellBool(int ACol, int ARow, bool Value)
{
    // Bools are stored as 1 or 0 through SetCell, so limits and the format code apply to them.
    SetCell(ACol, ARow, Value ? 1 : 0);
}

TDateTime TFloatGrid::GetCellDateTime(int ACol, int ARow)
{
    // '&' formats hold the date-time as a number; 't' formats hold text in the pattern after the
    // 't', or in the default pattern.
    const QString fmt = GetFormat(ACol, ARow);
    if (fmt.startsWith(QLatin1Char('&')))
        return GetCell(ACol, ARow);
    if (fmt.startsWith(QLatin1Char('t'), Qt::CaseInsensitive))
    {
        const QString pattern = fmt.size() > 1 ? fmt.mid(1) : fDefaultDateTimeFormat;
        TDateTime v = 0;
        if (!TryParseCellDateTime(pattern, GetCellString(ACol, ARow), v))
            return 0;
        return v;
    }
    throw Exception(QStringLiteral("Error getting datetime. No DateTime format for this cell"));
}

void TFloatGrid::SetCellDateTime(int ACol, int ARow, TDateTime Value)
{
    const QString fmt = GetFormat(ACol, ARow);
    if (fmt.startsWith(QLatin1Char('&')))
        SetCells(ACol, ARow, GeneralText(Value));
    else if (fmt.startsWith(QLatin1Char('t'), Qt::CaseInsensitive))
        SetCells(ACol, ARow, FormatCellDateTime(fmt.size() > 1 ? fmt.mid(1) : fDefaultDateTimeFormat, Value));
    else
        throw Exception(QStringLiteral("Error getting datetime. No DateTime format for this cell"));
}

int TFloatGrid::GetCellID(int ACol, int ARow) const
{
    // The object slot stores ID + 1, so a cleared slot (0) reads as ID -1.
    return int(Objects(ACol, ARow) - 1);
}

void TFloatGrid::SetCellID(int ACol, int ARow, int Value)
{
    SetObjects(ACol, ARow, qintptr(Value) + 1);
}

void* TFloatGrid::GetCellIDP(int ACol, int ARow) const
{
    // Uses the same slot as the ID, but stores the pointer without the +1 offset.
    return reinterpret_cast<void*>(Objects(ACol, ARow));
}

void TFloatGrid::SetCellIDP(int ACol, int ARow, void* Value)
{
    SetObjects(ACol, ARow, reinterpret_cast<qintptr>(Value));
}

bool TFloatGrid::GetBoolList(int Item, int Index) const
{
    // Only lists 1 to 7 exist; any other item throws, and an index past the end of a list reads as
    // false.
    if (Item < 1 || Item > 7)
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Item}));
    const std::vector<bool>& v = fBoolLists[Item];
    return Index >= 0 && Index < int(v.size()) && v[size_t(Index)];
}

void TFloatGrid::SetBoolList(int Item, int Index, bool Value)
{
    if (Item < 1 || Item > 7)
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Item}));
    // Negative indices are ignored, and setting false past the end does nothing, so lists grow
    // only for true marks.
    if (Index < 0)
        return;
    std::vector<bool>& v = fBoolLists[Item];
    if (Index >= int(v.size()))
    {
        if (!Value)
            return;
        v.resize(size_t(Index) + 1, false);
    }
    v[size_t(Index)] = Value;
}

// ---------------------------------------------------------------------------------------------
// Writes and validation

void TFloatGrid::SetCell(int ACol, int ARow, double Value)
{
    // Clamps to the limits before formatting, so a numeric write is never refused. The maximum is
    // applied before the minimum, so if the minimum lies above the maximum, the minimum wins.
    double limit = 0;
    if (GetLimitMax(ACol, ARow, limit) && Value > limit)
        Value = limit;
    if (GetLimitMin(ACol, ARow, limit) && Value < limit)
        Value = limit;
    TResolved scratch;
    const TResolved& res = Resolve(ACol, ARow, scratch);
    const TCodeInfo info = res.HasInfo ? res.Info : CodeInfo(res.Format);
    const QString& f = info.Lower;
    QString text;
    // "i" rounds to a whole number; text codes and "x", "r" and "f" ignore numeric writes
    // altogether.
    if (f == QLatin1String("i"))
    {
        Value = double(Round64(Value));
        text = QString::number(qint64(Value));
    }
    else if (info.Text || f == QLatin1String("x") || f == QLatin1String("r") || f == QLatin1String("f"))
        return;
    else
        text = GeneralText(Value);
    // Passes the number along, so ValidateText checks the limits against it without parsing the
    // text again.
    WriteCellText(ACol, ARow, text, false, res, &Value);
}

void TFloatGrid::SetCellText(int ACol, int ARow, const QString& Text, bool FromUser)
{
    TResolved scratch;
    WriteCellText(ACol, ARow, Text, FromUser, Resolve(ACol, ARow, scratch), nullptr);
}

void TFloatGrid::WriteCellText(int ACol, int ARow, const QString& Text, bool FromUser, const TResolved& Res,
                               const double* Number)
{
    const bool editing = EditorMode();
    // Outside the editor, the editing option stays off.
    if (!editing)
        SetOptions(Options() - TGridOptions{goEditing});
    QString text = Text;
    // For typed text in a numeric cell the number is read by the format, converted to storage
    // units and, once accepted, rewritten with 16 significant digits.
    if (FromUser)
    {
        // Only numbers are converted: a text cell keeps what was typed ("007" stays "007").
        const TCodeInfo info = Res.HasInfo ? Res.Info : CodeInfo(Res.Format);
        double v = 0;
        if (info.Numeric && ReadCellNumberText(text, Res.Format, v))
        {
            v = ConvertValue(ACol, ARow, true, v);
            // The value must be enterable both in storage units and when converted back to display
            // units.
            if (!IsEnterableNumber(v) || !IsEnterableNumber(ConvertValue(ACol, ARow, false, v)))
            {
                // Too large to carry: an open editor keeps the text for the commit to refuse;
                // anything else leaves the cell as it was.
                if (editing)
                    SetCells(ACol, ARow, text);
                else
                    RefuseValue(ACol, ARow, TooLargeReason(text));
                return;
            }
            v += 0.0;  // -0 is 0
            double current = 0;
            // A stored number within 1e-10 of the typed one leaves the cell unchanged and
            // unmarked. Example: stored "2.5", typed "2.50".
            if (TryStrToFloat(Cells(ACol, ARow), current) && std::fabs(current - v) < 1e-10)
                return;
            text = FloatToStrF(v, ffGeneral, 16, 0);
        }
    }
    // Text identical to the current text is no change.
    if (text == Cells(ACol, ARow))
        return;
    // Valid text is written, remembered as the edited cell while the editor is open, and marked
    // changed. Invalid text is still written while the editor is open, so the commit can clamp or
    // clear it; otherwise the cell keeps its old text.
    if (ValidateText(ACol, ARow, false, false, text, FromUser, Res.Format, Number))
    {
        SetCells(ACol, ARow, text);
        if (editing)
            SetEditingCell(ACol, ARow);
        MarkCellChanged(ACol, ARow);
    }
    else if (editing)
        SetCells(ACol, ARow, text);
}

bool TFloatGrid::ValidateCellText(int ACol, int ARow, bool ClearInvalid, bool ClampToLimits, QString& Text,
                                  bool ReadDateText)
{
    // Non-data cells always pass.
    if (!IsDataCell(ACol, ARow))
        return true;
    return ValidateText(ACol, ARow, ClearInvalid, ClampToLimits, Text, ReadDateText, GetFormat(ACol, ARow), nullptr);
}

bool TFloatGrid::ValidateText(int ACol, int ARow, bool ClearInvalid, bool ClampToLimits, QString& Text,
                              bool ReadDateText, const QString& Format, const double* Number)
{
    // Returns false when the number breaks a limit or when invalid text was cleared. ClampToLimits
    // replaces the text with the broken limit. Date text read under an '&' code becomes a day
    // number and returns true with no limit check.
    if (!IsDataCell(ACol, ARow))
        return true;
    const QString code = StripUnitPrefix(Format);
    bool result = true;
    if (ReadDateText && code.startsWith(QLatin1Char('&')))
    {
        InitGridDateFormats();
        const QString l = code.toLower();
        TDateTime v = 0;
        bool ok = false;
        if (l == QLatin1String("&datetime"))
            ok = TryStrToDateTime(Text, v, GridDateFormats(false));
        else if (l == QLatin1String("&date"))
            ok = TryStrToDate(Text, v, GridDateFormats(false));
        else if (l == QLatin1String("&time") || l == QLatin1String("&duration") || l == QLatin1String("&durationlong"))
            ok = TryStrToTime(Text, v);
        else if (l == QLatin1String("&durationhours"))
        {
            // Hours become days. Example: "36" gives 1.5.
            ok = TryStrToFloat(Text, v);
            v /= 24;
        }
        if (ok)
        {
            Text = GeneralText(v);
            return true;
        }
    }
    double v = 0;
    // A given number is used as is, without parsing the text.
    const bool isNumber = Number ? (v = *Number, true) : TryStrToFloat(Text, v);
    if (isNumber)
    {
        double limit = 0;
        if (GetLimitMax(ACol, ARow, limit) && v > limit)
        {
            result = false;
            if (ClampToLimits)
                Text = GeneralText(limit);
        }
        else if (GetLimitMin(ACol, ARow, limit) && v < limit)
        {
            result = false;
            if (ClampToLimits)
                Text = GeneralText(limit);
        }
    }
    else if (ClearInvalid && !IsTextFormat(code))
    {
        // Non-numeric text is emptied only for codes with no text form of their own; lookups, '&',
        // '[' and 't' codes keep their text.
        const QString l = code.toLower();
        if (!l.startsWith(QLatin1String("lookup")) && !l.startsWith(QLatin1Char('&')) && !l.startsWith(QLatin1Char('[')) &&
            !l.startsWith(QLatin1Char('t')))
        {
            Text.clear();
            result = false;
        }
    }
    // The handler sees the final text and may change it; that does not change the result.
    if (OnValidateEditText)
        OnValidateEditText(this, ACol, ARow, Text);
    return result;
}

bool TFloatGrid::ConversionOf(int ACol, int ARow, double& Multiplier, double& Offset)
{
    Multiplier = 1;
    Offset = 0;
    // A conversion exists only when the entry has a default and its text from '=' on contains a
    // comma; ParseUnitConversion reads the multiplier and offset.
    const int idx = FormatIndex(ACol, ARow);
    if (idx < 0 || idx >= fValueNames.Count())
        return false;
    const TValueNameEntry e = ParseValueNameEntry(fValueNames[idx]);
    if (!e.HasDefault || !fValueNames[idx].mid(fValueNames[idx].indexOf(QLatin1Char('='))).contains(QLatin1Char(',')))
        return false;
    ParseUnitConversion(e.Conversion, Multiplier, Offset);
    return true;
}

double TFloatGrid::ConvertValue(int ACol, int ARow, bool ToStorage, double Value)
{
    // Two stages. An '&x:' code first scales days by 24, 1440 or 86400 for h, m or s; then any
    // conversion applies display = stored * m + o, storage = (shown - o) / m. Example: "&h:" shown
    // 36 is stored 1.5; m 1.8 and o 32 show stored 100 as 212.
    const QString fmt = GetFormat(ACol, ARow);
    if (fmt.size() >= 3 && fmt[0] == QLatin1Char('&') && fmt[2] == QLatin1Char(':'))
    {
        double k = 1;
        switch (fmt[1].toLower().unicode())
        {
        case 'h': k = 24; break;
        case 'm': k = 1440; break;
        case 's': k = 86400; break;
        default: break;
        }
        Value = ToStorage ? Value / k : Value * k;
    }
    double m = 1, o = 0;
    if (ConversionOf(ACol, ARow, m, o))
        Value = ToStorage ? (Value - o) / m : Value * m + o;
    return Value;
}

QString TFloatGrid::GetValueDefault(int Index)
{
    // An integer default is rewritten by GeneralText unless the format is string-valued. Example:
    // "007" under "0.00" becomes "7"; under a string-valued format it stays "007".
    if (Index < 0 || Index >= fValueNames.Count())
        return QString();
    const TValueNameEntry e = ParseValueNameEntry(fValueNames[Index]);
    const QString raw = Index < fFormats.Count() ? fFormats[Index] : QStringLiteral("0.00");
    int whole = 0;
    if (!IsStringValuedFormat(raw) && TryStrToInt(e.Default, whole))
        return GeneralText(whole);
    return e.Default;
}

// Fills empty cells only: a grid initialised late (on first show) keeps what a screen already wrote.
void TFloatGrid::WriteValueDefaults()
{
    // Indices in the fixed range, or beyond the grid, have no data cells and are skipped.
    for (int i = 0; i < fValueNames.Count(); ++i)
    {
        if (!fValueNames[i].contains(QLatin1Char('=')))
            continue;
        const QString def = GetValueDefault(i);
        if (fFormatType == ftColumn)
        {
            if (i < FixedCols() || i >= ColCount())
                continue;
            for (int r = TStringGridEx::FixedRows(); r < TStringGridEx::RowCount(); ++r)
                if (Cells(i, r).isEmpty())
                    SetCells(i, r, def);
        }
        else
        {
            if (i < TStringGridEx::FixedRows() || i >= TStringGridEx::RowCount())
                continue;
            for (int c = FixedCols(); c < ColCount(); ++c)
                if (Cells(c, i).isEmpty())
                    SetCells(c, i, def);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Change tracking

void TFloatGrid::NotifyChange()
{
    // Cell editors are hidden on every change, even when there is no handler; the guard stops
    // OnChange from re-entering itself.
    HideCellEditors();
    if (!OnChange || fInOnChange)
        return;
    TReentryGuard guard(fInOnChange);
    OnChange(this);
}

void TFloatGrid::MarkCellChanged(int ACol, int ARow)
{
    // Row list 1 and column list 2 hold the changed marks.
    SetBoolList(1, ARow, true);
    SetBoolList(2, ACol, true);
    if (fMakeChangedBold)
        InvalidateRow(ARow);
    NotifyChange();
}

void TFloatGrid::SetEditingCell(int ACol, int ARow)
{
    // The remembered cell is what CommitEditedCell and DoChanged act on; -1 means none.
    fEditCol = ACol;
    fEditRow = ARow;
}

void TFloatGrid::CommitEditedCell()
{
    // Validates with clearing and clamping, writes back any corrected text, fires OnChanged as
    // csUser, and forgets the cell.
    if (fEditCol < 0 || fEditRow < 0)
        return;
    QString text = Cells(fEditCol, fEditRow);
    if (!ValidateCellText(fEditCol, fEditRow, true, true, text))
        SetCells(fEditCol, fEditRow, text);
    DoChanged(csUser);
    fEditCol = fEditRow = -1;
}

void TFloatGrid::DoChanged(TFloatGridChangedState State)
{
    // Fires only while a cell is remembered. The guard's destructor restores csUser and forgets
    // the cell even if the handler throws, so only OnChanged sees the state and the cell.
    if (fEditCol < 0 || fEditRow < 0)
        return;
    struct TStateReset
    {
        TFloatGrid* g;
        ~TStateReset()
        {
            g->fChangedState = csUser;
            g->fEditCol = g->fEditRow = -1;
        }
    } reset{this};
    fChangedState = State;
    if (OnChanged)
        OnChanged(this);
}

void TFloatGrid::DoChangedRange(const TGridRect& Range, TFloatGridChangedState State)
{
    // A range reaching into the fixed area is ignored as a whole. If OnChangedRange sets handled,
    // the per-cell work is skipped.
    if (Range.Top < TStringGridEx::FixedRows() || Range.Left < FixedCols())
        return;
    struct TStateReset
    {
        TFloatGrid* g;
        ~TStateReset()
        {
            g->fChangedState = csUser;
            g->fEditCol = g->fEditRow = -1;
        }
    } reset{this};
    fChangedState = State;
    bool handled = false;
    if (OnChangedRange)
        OnChangedRange(this, Range, State, handled);
    if (handled)
        return;
    for (int r = Range.Top; r <= Range.Bottom; ++r)
        for (int c = Range.Left; c <= Range.Right; ++c)
        {
            // Read-only cells were not written; validating them could still clear their text.
            if (CellReadOnly(c, r))
                continue;
            // Set before each DoChanged, because DoChanged forgets the cell when it returns.
            SetEditingCell(c, r);
            QString text = Cells(c, r);
            if (!ValidateCellText(c, r, true, true, text))
                SetCells(c, r, text);
            DoChanged(State);
        }
}

void TFloatGrid::DoGetCellColor(int ACol, int ARow, TColor& Color)
{
    if (OnGetCellColor)
        OnGetCellColor(this, ACol, ARow, Color);
}

void TFloatGrid::ClearUpdate()
{
    // Drops all changed marks; while the editor is open, the current row and column keep theirs.
    const bool keep = EditorMode();
    const bool rowMarked = keep && GetBoolList(1, Row());
    const bool colMarked = keep && GetBoolList(2, Col());
    fBoolLists[1].clear();
    fBoolLists[2].clear();
    if (rowMarked || colMarked)
    {
        // The cell being edited keeps its marks until its edit is committed.
        SetBoolList(1, Row(), true);
        SetBoolList(2, Col(), true);
    }
    InvalidateGrid();
}

void TFloatGrid::Clear()
{
    // Clears IDs everywhere but text only in data cells, marks every data row and column changed,
    // then sends one change notice and csClear change events for the data range.
    const int rows = TStringGridEx::RowCount();
    const int cols = ColCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
        {
            SetObjects(c, r, 0);
            if (IsDataCell(c, r))
                SetCells(c, r, QString());
        }
    for (int r = TStringGridEx::FixedRows(); r < rows; ++r)
        SetBoolList(1, r, true);
    for (int c = FixedCols(); c < cols; ++c)
        SetBoolList(2, c, true);
    NotifyChange();
    DoChangedRange({FixedCols(), TStringGridEx::FixedRows(), cols - 1, rows - 1}, csClear);
}

void TFloatGrid::ClearSelection(bool IncludeID)
{
    // Only when editing is allowed; read-only cells are skipped, and IncludeID also clears their
    // ID slots.
    if (!fMayEdit)
        return;
    const TGridRect sel = Selection();
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        for (int c = sel.Left; c <= sel.Right; ++c)
        {
            if (CellReadOnly(c, r))
                continue;
            SetCells(c, r, QString());
            if (IncludeID)
                SetObjects(c, r, 0);
            SetBoolList(2, c, true);
            SetBoolList(1, r, true);
        }
    NotifyChange();
    DoChangedRange(sel, csClear);
}

// ---------------------------------------------------------------------------------------------
// Row groups

bool TFloatGrid::IsHeaderRow(int ARow)
{
    // A header row is one whose column-0 format is "h", in any case.
    return GetFormat(0, ARow).compare(QLatin1String("h"), Qt::CaseInsensitive) == 0;
}

int TFloatGrid::GroupEnd(int HeaderRow)
{
    // Returns the last row before the next header or the end of the grid; a header followed
    // directly by another header returns itself, an empty group.
    int r = HeaderRow + 1;
    const int rows = TStringGridEx::RowCount();
    while (r < rows && !IsHeaderRow(r))
        ++r;
    return r - 1;
}

bool TFloatGrid::GetRowVisible(int index)
{
    // A header counts as visible (expanded) only when no row in its group is hidden.
    if (!IsHeaderRow(index))
        return RowHeights(index) >= 0;
    const int end = GroupEnd(index);
    for (int r = index + 1; r <= end; ++r)
        if (RowHeights(r) < 0)
            return false;
    return true;
}

void TFloatGrid::SetRowVisible(int index, bool Value)
{
    if (index < 0 || index >= TStringGridEx::RowCount())
        return;
    auto setOne = [this](int r, bool v) {
        if (!v)
            SetRowHeights(r, -1);
        else if (RowHeights(r) < 0)
        {
            // A shown row gets the default height, unless its column-0 code is "s<n>", which gives
            // height n.
            int h = DefaultRowHeight();
            const QString code = GetFormat(0, r);
            int n = 0;
            if (code.startsWith(QLatin1Char('s'), Qt::CaseInsensitive) && TryStrToInt(code.mid(1), n))
                h = n;
            SetRowHeights(r, h);
        }
    };
    if (!IsHeaderRow(index))
        setOne(index, Value);
    else
    {
        // The group is changed under one update lock; the catch keeps the lock count balanced when
        // a row throws.
        BeginUpdate();
        try
        {
            const int end = GroupEnd(index);
            // The placeholder row stays hidden whatever the header asks.
            for (int r = index + 1; r <= end; ++r)
                if (!(fPlaceholder && r == TStringGridEx::FixedRows()))
                    setOne(r, Value);
        }
        catch (...)
        {
            EndUpdate();
            throw;
        }
        EndUpdate();
        // List 7 marks collapsed headers.
        SetBoolList(7, index, !Value);
    }
    UpdateSize();
}

// ---------------------------------------------------------------------------------------------
// Editor host

QString TFloatGrid::GetEditText(int ACol, int ARow)
{
    const TCodeInfo info = ResolvedInfo(ACol, ARow);
    // '*' and secret formats open an empty editor, so the stored text is never shown.
    if (info.Lower == QLatin1String("*") || IsSecretFormat(info.Code))
        return QString();
    const QString text = Cells(ACol, ARow);
    double v = 0;
    // Numbers are edited in display units with 16 significant digits.
    if (info.Numeric && TryStrToFloat(text, v))
        return FloatToStrF(ConvertValue(ACol, ARow, false, v), ffGeneral, 16, 0);
    return text;
}

void TFloatGrid::SetEditText(int ACol, int ARow, const QString& Value)
{
    // The first change in a cell records its original text, which RefuseUnreadableEdit restores.
    if (fTypedCol != ACol || fTypedRow != ARow)
    {
        fTypedCol = ACol;
        fTypedRow = ARow;
        fTypedOriginal = Cells(ACol, ARow);
    }
    SetCellText(ACol, ARow, Value, true);
}

void TFloatGrid::HideEditor()
{
    // The base editor closes first; an unreadable number is then refused before the commit, so the
    // commit sees the restored text.
    const bool wasEditing = EditorMode();
    TStringGridEx::HideEditor();
    if (wasEditing)
    {
        RefuseUnreadableEdit();
        CommitEditedCell();
    }
    fTypedCol = fTypedRow = -1;
}

void TFloatGrid::RefuseUnreadableEdit()
{
    const int c = fTypedCol, r = fTypedRow;
    if (c < 0 || r < 0 || c >= ColCount() || r >= TStringGridEx::RowCount() || !IsDataCell(c, r))
        return;
    const QString typed = Cells(c, r);
    double v = 0;
    const TCodeInfo info = ResolvedInfo(c, r);
    if (!info.Numeric || typed == fTypedOriginal)
        return;
    // '&' codes count as dates, except the "&x:" duration scales.
    const bool date = info.Lower.startsWith(QLatin1Char('&')) &&
                      !(info.Lower.size() >= 3 && info.Lower[2] == QLatin1Char(':'));
    QString reason;
    if (typed.trimmed().isEmpty())
    {
        // An emptied editor is no value; the Delete key clears a cell on purpose.
        if (fTypedOriginal.trimmed().isEmpty())
            return;
        reason = date ? QStringLiteral("No date was typed.") : QStringLiteral("No number was typed.");
    }
    else if (!ReadCellNumberText(typed, info.Code, v))
        reason = QLatin1Char('"') + typed.trimmed() +
                 (date ? QStringLiteral("\" is not a valid date.") : QStringLiteral("\" is not a number."));
    else if (!IsEnterableNumber(v))
        reason = TooLargeReason(typed.trimmed());
    else
        return;
    // A number cell never keeps, nor empties itself for, a text that is no number; nothing changed.
    SetCells(c, r, fTypedOriginal);
    // Forgetting the cell keeps CommitEditedCell from firing OnChanged for a refused edit.
    fEditCol = fEditRow = -1;
    RefuseValue(c, r, reason);
}

QString TFloatGrid::TooLargeReason(const QString& Typed)
{
    return QLatin1Char('"') + Typed + QStringLiteral("\" is too large: the limit is ") +
           FloatToStr(MaxEnteredNumber) + QLatin1Char('.');
}

bool TFloatGrid::WidenColumnsToTexts()
{
    // Widens columns, never narrows them, to their widest visible text, measured in both normal
    // and bold, plus margins and any drop-down square. With scale 1 the margin is 2 * 3 + 6 = 12.
    const QFontMetrics normal(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // The painter's text margins on both sides, and a little air.
    const int margin = 2 * (GridPaintScale > 0 ? Round(GridPaintScale * 3) : 3) + 6;
    bool changed = false;
    for (int c = 0; c < ColCount(); ++c)
    {
        const int width = ColWidths(c);
        if (width <= 2)
            continue;  // hidden columns and separators
        int need = 0;
        for (int r = 0; r < TStringGridEx::RowCount(); ++r)
        {
            if (RowHeights(r) < 0)
                continue;
            QString text;
            int extra = 0;
            if (!IsDataCell(c, r))
                text = Cells(c, r);
            else
            {
                const QString code = StripPainterPrefixes(GetFormat(c, r).toLower());
                // Text, 'b', 'p', 'x', 's' and 'h' codes are not measured.
                if (IsTextFormat(code) || code.startsWith(QLatin1Char('b')) || code.startsWith(QLatin1Char('p')) ||
                    code == QLatin1String("x") || code.startsWith(QLatin1Char('s')) || code == QLatin1String("h"))
                    continue;
                GetCellDisplayText(c, r, text, true);
                if (fMayEdit && (code.startsWith(QLatin1Char('[')) || code.contains(QLatin1String("lookup"))))
                    extra = RowHeights(r);  // the drop-down square
            }
            if (!text.isEmpty())
                need = std::max(need, std::max(normal.horizontalAdvance(text), bold.horizontalAdvance(text)) + extra);
        }
        if (need > 0 && need + margin > width)
        {
            SetColWidths(c, need + margin);
            changed = true;
        }
    }
    return changed;
}

void TFloatGrid::RefuseValue(int ACol, int ARow, const QString& Reason)
{
    // Every refusal is counted and passed to OnValueRefused; while bulk rows are pending only the
    // first one is kept for display.
    ++fRefusalCount;
    // Rows written in steps show their first refusal, with how many there were, once they are
    // done: a balloon per refused cell would cost more than the rows.
    if (fBulkPending)
    {
        // The post-increment means only the refusal found at count 0 is recorded.
        if (fBulkRefusal.Count++ == 0)
        {
            fBulkRefusal.Col = ACol;
            fBulkRefusal.Row = ARow;
            fBulkRefusal.Reason = Reason;
        }
    }
    else
        ShowRefusal(ACol, ARow, Reason);
    if (OnValueRefused)
        OnValueRefused(this, ACol, ARow, Reason);
}

void TFloatGrid::ShowRefusal(int ACol, int ARow, const QString& Reason)
{
    // One balloon is created on first use and reused, shown over the cell's screen rectangle.
    if (!fRefusalHint)
    {
        fRefusalHint = std::make_unique<TQuickHelpBalloonHint>();
        // It only tells: the next click belongs to the table, and it has no close button to hit.
        fRefusalHint->SetOptions({});
        fRefusalHint->SetTransparentForMouse(true);
    }
    const QRect cell = CellRect(ACol, ARow);
    const QRect screen(viewport()->mapToGlobal(cell.topLeft()), cell.size());
    fRefusalHint->ActivateHintRect(screen, QStringLiteral("Value not accepted"), Reason, 5000, ikWarning);
}

void TFloatGrid::SelectionMoved(const TGridRect& OldSel)
{
    // The base handler runs first, then editing is switched off, then the handler is told.
    TStringGridEx::SelectionMoved(OldSel);
    // Editing is switched on only while the text editor is open.
    if (!EditorMode())
        SetOptions(Options() - TGridOptions{goEditing});
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

QString TFloatGrid::DateTimeToStr(const QString& Format, TDateTime Value, bool IncludeSeconds)
{
    // The member hides the global function of the same name, so the call needs "::".
    return ::DateTimeToStr(Format, Value, IncludeSeconds);
}
