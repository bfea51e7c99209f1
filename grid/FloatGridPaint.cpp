// Cell display texts and painting of the table control.
#include "grid/FloatGrid.h"

#include "grid/GridCellText.h"
#include "grid/GridFormat.h"
#include "grid/GridDateTime.h"
#include "platform/core/DateText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

// Non-data cells return their stored string unchanged. Data cells are formatted by CellDisplayText
// from the raw string, the cell's format and suffix, and a context that carries the cell's string
// list, the default date-time format, the null-as-minus setting and KeepSeconds. Convert decides
// whether values pass through ConvertValue before formatting.
void TFloatGrid::GetCellDisplayText(int ACol, int ARow, QString& Text, bool Convert, bool KeepSeconds)
{
    const QString raw = GetCellString(ACol, ARow);
    if (!IsDataCell(ACol, ARow))
    {
        Text = raw;
        return;
    }
    QString fmt, suffix;
    GetCellFormat(ACol, ARow, fmt, suffix);
    TCellTextContext context;
    context.Strings = GetCellStrings(ACol, ARow);
    context.DefaultDateTimeFormat = fDefaultDateTimeFormat;
    context.DisplayNullAsMinus = fDisplayNullAsMinus;
    context.KeepSeconds = KeepSeconds;
    if (Convert)
        context.Convert = [&](double v) { return ConvertValue(ACol, ARow, false, v); };
    Text = CellDisplayText(raw, fmt, suffix, context);
}

// Data cells start from their formatted, converted text and other cells from their stored text.
// The format, with its prefix stripped and lowercased, then picks a special case: "listcheckbox"
// returns the text unchanged and skips the interpret hook, "b" gives True or False, "p..." gives
// the format's own caption, and "c..." gives the caption part of the cell. Anything else goes
// through OnInterpretCell.
QString TFloatGrid::GetCellDisplay(int ACol, int ARow)
{
    const bool data = IsDataCell(ACol, ARow);
    QString text;
    if (data)
        GetCellDisplayText(ACol, ARow, text, true);
    else
        text = Cells(ACol, ARow);
    // The lowercased copy is only used for matching; the "p" branch reads the format again so the
    // caption keeps its case.
    const QString fmt = StripFormatPrefix(GetFormat(ACol, ARow)).toLower();
    if (fmt == QLatin1String("listcheckbox"))
        return text;
    if (data && fmt == QLatin1String("b"))
        return GetCell(ACol, ARow) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (data && fmt.startsWith(QLatin1Char('p')))
        return StripFormatPrefix(GetFormat(ACol, ARow)).mid(1);
    if (data && fmt.startsWith(QLatin1Char('c')))
    {
        const QString cell = Cells(ACol, ARow);
        const int comma = cell.indexOf(QLatin1Char(','));
        // Example: a cell holding "255,Red" displays "Red"; a cell holding "255" with no comma
        // displays an empty string.
        return comma < 0 ? QString() : cell.mid(comma + 1);
    }
    if (OnInterpretCell)
    {
        QString out;
        bool interpreted = false;
        // The hook may replace the text by setting interpreted; when interpreted stays false, out
        // is ignored.
        OnInterpretCell(this, ACol, ARow, text, out, interpreted);
        if (interpreted)
            text = out;
    }
    return text;
}

// Data cells with a secret format come back masked as "***". Numeric data cells that are not dates
// return their converted value as general float text with up to 15 significant digits. Every other
// cell, including date cells and non-data cells, returns its stored string.
QString TFloatGrid::GetCellsConverted(int aCol, int aRow)
{
    const QString fmt = GetFormat(aCol, aRow);
    if (IsDataCell(aCol, aRow))
    {
        if (IsSecretFormat(fmt))
            return QStringLiteral("***");
        if (IsNumericFormat(fmt) && !IsDateFormat(fmt))
            return FloatToStrF(ConvertValue(aCol, aRow, false, GetCell(aCol, aRow)), ffGeneral, 15, 0);
    }
    return GetCellString(aCol, aRow);
}

// Row flag 1 (the one SortRows copies as Changed) makes the row bold only while fMakeChangedBold
// is set; row flag 5 makes it bold on its own.
bool TFloatGrid::RowMarkedBold(int ARow) const
{
    return (fMakeChangedBold && GetBoolList(1, ARow)) || GetBoolList(5, ARow);
}

void TFloatGrid::DrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State)
{
    // Nothing is drawn while fLockCount is positive. Screen painting uses GridPaintScale, with
    // interactive parts and screen colours switched on.
    if (fLockCount > 0)
        return;
    DrawCellEx(Canvas, ACol, ARow, Rect, State, GridPaintScale, true, true);
}

// Picks one of four bitmaps by checked and disabled state, and draws nothing if that bitmap is
// missing. From scale 1.5 up, the bitmap is scaled and centred. If the scaled side would exceed
// 95% of the cell height, it falls back to the bitmap width times the integer part of the scale.
// Example: a 13-pixel bitmap at scale 1.75 in a 20-pixel cell gives Round(22.75) = 23, which is
// more than 19, so the side becomes 13 * 1 = 13.
void TFloatGrid::DrawCheckBox(QPainter& Canvas, const QRect& Rect, bool Checked, bool Disabled, double scale)
{
    const char* name = Checked ? (Disabled ? "GRID_CHECK_TRUE_DISABLED" : "GRID_CHECK_TRUE")
                               : (Disabled ? "GRID_CHECK_FALSE_DISABLED" : "GRID_CHECK_FALSE");
    const QImage& bmp = GridBitmap(QString::fromLatin1(name));
    if (bmp.isNull())
        return;
    const int left = Rect.left(), top = Rect.top();
    // Here right and bottom lie one past the last pixel, so (left + right - side) / 2 centres the
    // square exactly.
    const int right = Rect.left() + Rect.width(), bottom = Rect.top() + Rect.height();
    if (scale >= 1.5)
    {
        int side = Round(bmp.width() * scale);
        if (side > 0.95 * Rect.height())
            side = bmp.width() * Trunc(scale);
        const QRect target((left + right - side) / 2, (top + bottom - side) / 2, side, side);
        Canvas.drawImage(target, bmp);
    }
    else
        Canvas.drawImage(QPoint((left + right - 10) / 2, (top + bottom - 10) / 2), bmp);
}

// Skips hidden rows, resolves the format code, and works out the colours and font through the
// hooks. OnDrawCell then gets a chance to draw the cell itself. Otherwise the text and alignment
// are chosen, and the cell goes to the renderer for its code ("h", "b", "%", "c", "p") or to the
// plain text path. DrawGridToEx calls this with Interactive and ScreenColours both false.
void TFloatGrid::DrawCellEx(QPainter& Canvas, int ACol, int ARow, QRect Rect, TGridDrawState State, double scale,
                            bool Interactive, bool ScreenColours)
{
    // A negative row height marks a hidden row, and nothing is drawn for it.
    if (RowHeights(ARow) < 0)
        return;
    const bool data = IsDataCell(ACol, ARow);
    const bool fixed = !data;
    QString fmtOrig, suffix;
    GetCellFormat(ACol, ARow, fmtOrig, suffix);
    // fmtOrig keeps its case for captions and FormatFloat; the lowercased fmt is used for matching
    // codes.
    fmtOrig = StripUnitPrefix(fmtOrig);
    const QString fmt = fmtOrig.toLower();
    bool hasButton = false, drawnDisabled = false;
    // The pointers report whether the format asks for a "..." button and for the disabled look;
    // codeOrig strips the same prefixes but keeps its case.
    const QString code = StripPainterPrefixes(fmt, &hasButton, &drawnDisabled);
    const QString codeOrig = StripPainterPrefixes(fmtOrig);
    // Only data cells can carry the button.
    if (!data)
        hasButton = false;
    // Fixed cells get the header look only in non-screen output; data cells get it when their code
    // starts with a quote or 's', or is exactly "f" or "h".
    const bool fixedLook = (fixed && !ScreenColours) ||
                           (data && (code.startsWith(QLatin1Char('"')) || code.startsWith(QLatin1Char('s')) ||
                                     code == QLatin1String("f") || code == QLatin1String("h")));

    Canvas.save();
    // The destructor restores the painter on every return below, including the early ones, so pen,
    // brush and font changes do not carry over to the next cell.
    struct TRestore
    {
        QPainter& p;
        ~TRestore() { p.restore(); }
    } restore{Canvas};

    // Read-only columns ("r") hold figures to read (totals, names): drawn like the others, not
    // in the disabled look of cells that are switched off.
    const bool disabled = !isEnabled() || !fCellsEnabled || drawnDisabled ||
                          (!IsCellEnabled(ACol, ARow) && !IsReadOnlyFigure(ACol, ARow));
    // The grid also counts as focused while its in-place editor has focus.
    const bool focused = hasFocus() || (InplaceEditor() && InplaceEditor()->hasFocus());
    const bool textCode = IsTextFormat(code);

    // Drop-down square of list cells.
    if (Interactive && data && fMayEdit &&
        (code.startsWith(QLatin1Char('[')) || code.startsWith(QLatin1String("$[")) ||
         code.contains(QLatin1String("lookup")) || code.contains(QLatin1String("listcheckbox"))))
    {
        // The square is as wide as the row is high, and the arrow is inset by a quarter of the
        // side: a 20-pixel row gets a 20 by 20 square with a 10 by 10 arrow.
        const int side = Rect.height();
        const QRect button(Rect.right() - side + 1, Rect.top(), side, side);
        Canvas.fillRect(button, ColorToQColor(focused ? clBtnFace : clWindow));
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = button.adjusted(side / 4, side / 4, -side / 4, -side / 4);
        if (disabled)
            opt.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &Canvas, this);
        // Everything drawn later stays to the left of the drop-down square.
        Rect.setRight(button.left() - 1);
    }

    // Colours and font (the cell colour hook, selection shift, text colour hook).
    TColor brush = QColorToColor(fixed ? FixedColor() : Color());
    TColor textColor = ScreenColours ? QColorToColor(palette().color(QPalette::WindowText)) : clBlack;
    QFont font = Canvas.font();
    font.setBold(RowMarkedBold(ARow));
    // Only data cells without the header look get the cell-colour hook, the selection luminance
    // shift and, for text codes, fStringColor.
    if (!fixedLook && !fixed)
    {
        brush = QColorToColor(Color());
        DoGetCellColor(ACol, ARow, brush);
        if (State.Contains(gdSelected))
            brush = ChangeLuminance(brush, fSelectionLumaOffset);
        if (textCode)
            textColor = fStringColor;
    }
    if (OnGetTextColor)
        OnGetTextColor(this, ACol, ARow, textColor);
    if (OnGetCellFont)
        OnGetCellFont(this, ACol, ARow, font);
    // Non-screen output forces silver and black on header-look cells, overriding what the hooks
    // chose.
    if (fixedLook && !ScreenColours)
    {
        brush = clSilver;
        textColor = clBlack;
    }
    // Disabled cells switch to the read-only colour, and the text-colour hook runs a second time
    // so it can adjust that colour as well.
    if (disabled)
    {
        textColor = (fixed || fixedLook) ? fReadOnlyColorFixed : fReadOnlyColor;
        if (OnGetTextColor)
            OnGetTextColor(this, ACol, ARow, textColor);
    }

    if (OnDrawCell)
    {
        TGridDrawState passState = State;
        TColor b = brush, t = textColor;
        // When the grid is unfocused, a selected cell is handed to the hook with plain window
        // colours and an empty state.
        if (!focused && State.Contains(gdSelected))
        {
            b = clWindow;
            t = clWindowText;
            passState = {};
        }
        Canvas.save();
        Canvas.setBrush(ColorToQColor(b));
        Canvas.setPen(ColorToQColor(t));
        Canvas.setFont(font);
        bool defaultDraw = true;
        // The hook receives the row before the column. Clearing defaultDraw ends drawing here, and
        // the inner save and restore undo whatever the hook changed on the painter.
        OnDrawCell(Canvas, ARow, ACol, Rect, passState, disabled, defaultDraw);
        Canvas.restore();
        if (!defaultDraw)
            return;
    }

    Canvas.setFont(font);
    const QColor brushQ = ColorToQColor(brush);
    // Whatever colours the screen chose, the text stays readable on its cell: disabled text a
    // little less so, to look disabled.
    const QColor textQ = ColorToQColor(ReadableTextColor(textColor, brush, disabled ? DisabledTextContrast : TextContrast));

    // The text and its alignment.
    QString text;
    // With code "f", an ftColumn grid shows the text in column 0 of this row, and any other grid
    // shows row 0 of this column.
    if (fixed)
        text = Cells(ACol, ARow);
    else if (code == QLatin1String("f"))
        text = fFormatType == ftColumn ? Cells(0, ARow) : Cells(ACol, 0);
    else
        GetCellDisplayText(ACol, ARow, text, true);
    // Data cells align right unless they hold text, list, "*" or lookup codes. Header columns and
    // header rows use their configured alignments, and corner cells are centred.
    Qt::Alignment align = Qt::AlignRight;
    if (data)
    {
        if (textCode || code.startsWith(QLatin1Char('[')) || code.startsWith(QLatin1Char('*')) ||
            code.startsWith(QLatin1String("lookup")))
            align = Qt::AlignLeft;
    }
    else if (ACol < FixedCols() && ARow >= TStringGridEx::FixedRows())
        align = fAlignmentFixedCol;
    else if (ARow < TStringGridEx::FixedRows() && ACol >= FixedCols())
        align = fAlignmentFixedRow;
    else
        align = Qt::AlignHCenter;
    // Only the horizontal part is kept, because drawText adds vertical centring itself.
    align &= Qt::AlignHorizontal_Mask;

    // Two-line header: the part from "[" on goes below.
    QString line2;
    bool split = false;
    // Example: the header "Flow [m3/s]" in a row 0 taller than 30 pixels becomes "Flow" with
    // "[m3/s]" as line2.
    if (ARow == 0 && RowHeights(0) > 30 && text.contains(QLatin1Char('[')))
    {
        const int i = text.indexOf(QLatin1Char('['));
        line2 = text.mid(i).trimmed();
        text = text.left(i).trimmed();
        split = true;
    }

    // Example: scale 2 gives a 6-pixel margin; a scale of zero or below keeps 3 pixels.
    const int margin = scale > 0 ? Round(std::fabs(scale) * 3) : 3;
    QRect textRect = Rect.adjusted(margin, 0, -margin, 0);
    // The text area leaves room for the "..." square drawn at the right edge.
    if (hasButton)
        textRect.setRight(textRect.right() - Rect.height());

    if (fixedLook)
    {
        if (ScreenColours)
            DrawCellBackground(Canvas, Rect, FixedColor(), State + TGridDrawState{gdFixed});
        else
        {
            Canvas.fillRect(Rect, brushQ);
            Canvas.setPen(FixedLineColor());
            Canvas.setBrush(Qt::NoBrush);
            // The rectangle is shrunk by one pixel so that its right and bottom edges stay inside
            // the cell.
            Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
        }
    }

    // Text is elided to the rectangle's width, never below zero, and drawn centred vertically on a
    // single line.
    auto drawText = [&](const QRect& r, const QString& s, Qt::TextElideMode elide, Qt::Alignment a) {
        const QString shown = Canvas.fontMetrics().elidedText(s, elide, std::max(0, r.width()));
        Canvas.drawText(r, int(a | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    };

    // Column 0 of an "h" cell shows a collapse or expand glyph, except on the last row, and the
    // column 0 text 16 pixels in. The glyph is centred as if it were 9 pixels high. Cell (0,0)
    // uses the text colour when fHeaderCollapse is set; other cells use the shadow colour, or the
    // disabled colour.
    if (code == QLatin1String("h") && ACol == 0)
    {
        const bool headerCollapseCell = ARow == 0 && ACol == 0 && fHeaderCollapse;
        if (ARow < TStringGridEx::RowCount() - 1)
        {
            const QImage& glyph = GridBitmap(GetRowVisible(ARow) ? QStringLiteral("GRID_COLLAPSE")
                                                                  : QStringLiteral("GRID_EXPAND"));
            Canvas.drawImage(QPoint(Rect.left() + 4, (Rect.top() + Rect.top() + Rect.height() - 9) / 2), glyph);
        }
        Canvas.setPen(headerCollapseCell ? textQ : ColorToQColor(disabled ? textColor : clBtnShadow));
        drawText(QRect(Rect.left() + 16, Rect.top(), std::max(0, Rect.width() - 16), Rect.height()), Cells(0, ARow),
                 Qt::ElideRight, Qt::AlignLeft);
        return;
    }
    if (data && code.startsWith(QLatin1Char('b')))
    {
        Canvas.fillRect(Rect, brushQ);
        // The box is checked when the stored string reads as a non-zero integer, with 0 as the
        // default: "1" is checked, "0" and "" are not.
        DrawCheckBox(Canvas, Rect, StrToIntDef(GetCellString(ACol, ARow), 0) != 0, disabled, scale);
        return;
    }
    double number = 0;
    // Percentage bar: the converted value gives the bar's share of the cell width, clamped. In an
    // 80-pixel cell, 25 gives 20 pixels, 150 gives 80, and a negative value draws no bar. A value
    // within 1e-9 of zero shows "-".
    if (data && code.contains(QLatin1Char('%')) && !code.contains(QLatin1Char('"')) &&
        TryStrToFloat(GetCellString(ACol, ARow), number))
    {
        Canvas.fillRect(Rect, brushQ);
        number = ConvertValue(ACol, ARow, false, number);
        const int w = std::clamp(Round(Rect.width() * number / 100), 0, Rect.width());
        if (w > 0)
            Canvas.fillRect(QRect(Rect.left(), Rect.top(), w, Rect.height()), ColorToQColor(RGB(238, 237, 255)));
        Canvas.setPen(textQ);
        const QString barText = std::fabs(number) < 1e-9 ? QStringLiteral("-") : FormatFloat(fmtOrig, number);
        drawText(textRect, barText, Qt::ElideRight, Qt::AlignRight);
        return;
    }
    if (data && code.startsWith(QLatin1Char('c')))
    {
        const QString cell = Cells(ACol, ARow);
        const int comma = cell.indexOf(QLatin1Char(','));
        // Example: "255,Red" gives colour 255 with caption "Red". An empty or non-integer colour
        // part falls back to the grid colour.
        const QString colourText = comma < 0 ? cell : cell.left(comma);
        const QString caption = comma < 0 ? QString() : cell.mid(comma + 1);
        qint64 n = 0;
        const TColor cellColour = colourText.isEmpty() || !TryStrToInt64(colourText, n) ? QColorToColor(Color())
                                                                                         : TColor(n);
        Canvas.setPen(textQ);
        // The gradient style fills the whole cell with the colour; otherwise only the caption's
        // bounding box is filled.
        if (EffectiveDrawingStyle() == gdsGradient)
        {
            Canvas.fillRect(Rect, ColorToQColor(cellColour));
            drawText(textRect, caption, Qt::ElideRight, Qt::AlignHCenter);
        }
        else
        {
            Canvas.fillRect(Rect, brushQ);
            const QString shown = Canvas.fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width());
            QRect bounds = Canvas.fontMetrics().boundingRect(textRect, int(Qt::AlignCenter | Qt::TextSingleLine), shown);
            Canvas.fillRect(bounds, ColorToQColor(cellColour));
            Canvas.drawText(textRect, int(Qt::AlignCenter | Qt::TextSingleLine), shown);
        }
        return;
    }
    if (data && code.startsWith(QLatin1Char('p')))
    {
        const QString cell = Cells(ACol, ARow);
        // The caption is the format text after 'p', keeping its case, or the cell text when the
        // format is just "p".
        const QString caption = codeOrig.size() > 1 ? codeOrig.mid(1) : cell;
        font.setBold(false);
        Canvas.setFont(font);
        if (EffectiveDrawingStyle() == gdsGradient)
            Canvas.fillRect(Rect, ColorToQColor(clBtnFace));
        if (!cell.isEmpty())
        {
            Canvas.setPen(textQ);
            drawText(Rect, caption, Qt::ElideRight, Qt::AlignHCenter);
        }
        else
        {
            // With an empty cell, the caption is drawn in highlight colour and then in shadow
            // colour. The second rectangle is 2 pixels smaller, so the centred copy sits one pixel
            // up and to the left.
            Canvas.setPen(ColorToQColor(clBtnHighlight));
            drawText(Rect, caption, Qt::ElideRight, Qt::AlignHCenter);
            Canvas.setPen(ColorToQColor(clBtnShadow));
            drawText(Rect.adjusted(0, 0, -2, -2), caption, Qt::ElideRight, Qt::AlignHCenter);
        }
        return;
    }

    // The cell was already filled for the header look. Fixed cells on screen get no fill in this
    // method.
    if (!fixedLook && !(fixed && ScreenColours))
        Canvas.fillRect(Rect, brushQ);
    if (hasButton)
    {
        const int side = Rect.height();
        const QRect square(Rect.right() - side + 1, Rect.top(), side, side);
        Canvas.fillRect(square, ColorToQColor(clBtnFace));
        Canvas.setPen(ColorToQColor(clBtnShadow));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(square.adjusted(0, 0, -1, -1));
        Canvas.drawText(square, int(Qt::AlignCenter | Qt::TextSingleLine), QStringLiteral("..."));
    }
    Canvas.setPen(textQ);
    // In design mode, data cells show their own coordinates instead of their values.
    if (fDesignMode && fShowCellCoordsInDesign && data)
        text = QStringLiteral("c:") + QString::number(ACol) + QStringLiteral(",r:") + QString::number(ARow);
    // Code "$\" elides in the middle so that both ends of the text stay visible.
    const Qt::TextElideMode elide = code == QLatin1String("$\\") ? Qt::ElideMiddle : Qt::ElideRight;
    // A row 0 taller than the default height is drawn in two halves, and the lower half holds
    // line2 only if the header was split.
    if (ARow == 0 && RowHeights(0) > DefaultRowHeight())
    {
        const int half = textRect.height() / 2;
        drawText(QRect(textRect.left(), textRect.top(), textRect.width(), half), text, elide, align);
        drawText(QRect(textRect.left(), textRect.top() + half, textRect.width(), textRect.height() - half),
                 split ? line2 : QString(), elide, align);
    }
    else
        drawText(textRect, text, elide, align);
}

// Renders the header rows and columns plus the selected block at Left, Top, scaled, without
// interactive parts and with print colours. The header rows are drawn first, then the selected
// rows below them, then the header rows again at their saved places, and finally a black frame
// around everything.
void TFloatGrid::DrawGridToEx(QPainter& Canvas, int Left, int Top, TGridRect Selection, double scale)
{
    // A zero or negative scale is treated as 1.
    if (scale < 1e-9)
        scale = 1;
    Canvas.save();
    QFont f = font();
    // Scales between 1 and 1.1 keep the font size. Larger scales multiply either the pixel or the
    // point size: 10 points at scale 2 become 20.
    if (scale > 1.1)
    {
        if (f.pixelSize() > 0)
            f.setPixelSize(Round(f.pixelSize() * scale));
        else
            f.setPointSizeF(f.pointSizeF() * scale);
    }
    Canvas.setFont(f);
    const int fixedRows = TStringGridEx::FixedRows();
    const int fixedCols = FixedCols();
    // The selection is clamped to the data area, so a selection reaching into the headers starts
    // at the first data row and column.
    Selection.Left = std::max(Selection.Left, fixedCols);
    Selection.Top = std::max(Selection.Top, fixedRows);
    Selection.Right = std::min(Selection.Right, ColCount() - 1);
    Selection.Bottom = std::min(Selection.Bottom, TStringGridEx::RowCount() - 1);
    std::vector<int> cols;
    for (int c = 0; c < fixedCols; ++c)
        cols.push_back(c);
    for (int c = Selection.Left; c <= Selection.Right; ++c)
        cols.push_back(c);
    const int lw = GridLineWidth();
    auto drawRow = [&](int r, int y) {
        // Example: a 20-pixel row at scale 1.5 takes Round(31.5) = 32 pixels. Hidden rows take no
        // space and are not drawn.
        const int h = RowHeights(r) < 0 ? 0 : Round((RowHeights(r) + 1) * scale);
        if (h == 0)
            return 0;
        int x = Left;
        for (int c : cols)
        {
            // Example: a 64-pixel column with 1-pixel lines at scale 2 is 130 pixels wide.
            const int w = Round((ColWidths(c) + lw) * scale);
            const QRect cell(x, y, w, h);
            Canvas.save();
            // The clip keeps each cell's fills and text inside its own rectangle.
            Canvas.setClipRect(cell);
            DrawCellEx(Canvas, c, r, cell, {}, scale, false, false);
            Canvas.restore();
            // Grid lines are drawn as right and bottom strips inside each cell, in button-face
            // colour for data cells and in the fixed line colour for header cells.
            if (lw > 0)
            {
                const QColor lc = IsDataCell(c, r) ? ColorToQColor(clBtnFace) : FixedLineColor();
                Canvas.fillRect(QRect(cell.right() - lw + 1, cell.top(), lw, h), lc);
                Canvas.fillRect(QRect(cell.left(), cell.bottom() - lw + 1, w, lw), lc);
            }
            x += w;
        }
        return h;
    };
    int y = Top;
    std::vector<std::pair<int, int>> fixedPlaces;
    for (int r = 0; r < fixedRows; ++r)
    {
        fixedPlaces.push_back({r, y});
        y += drawRow(r, y);
    }
    for (int r = Selection.Top; r <= Selection.Bottom; ++r)
        y += drawRow(r, y);
    // The fixed rows once more, their lines on top.
    for (const auto& [r, ry] : fixedPlaces)
        drawRow(r, ry);
    // The frame width is summed with the same rounding drawRow uses, so it meets the cells
    // exactly.
    int width = 0;
    for (int c : cols)
        width += Round((ColWidths(c) + lw) * scale);
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(QRect(Left, Top, width, y - Top).adjusted(0, 0, -1, -1));
    Canvas.restore();
}
