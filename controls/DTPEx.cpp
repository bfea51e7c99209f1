/*
 * Implements a date-time spin box whose text is built from a parsed format rather than typed
 * freely. ParseFormat splits the active format into sections. Render joins each section's text and
 * records where each one starts. fCurrent picks the field that keys, the mouse and stepBy act on.
 * Digits gather in fPending until CommitPending decodes the value, changes one part and hands the
 * result to UserValue, which clamps it, clears the parts the format hides, renders and fires
 * OnChange. The blank state swaps in the blank format and reports 0, and focusing in and out fills
 * and restores it through fWasBlank.
 */
#include "controls/DTPEx.h"

#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The calendar the tables hold.
TDateTime FirstMoment()
{
    return EncodeDate(1, 1, 1);
}

TDateTime LastMoment()
{
    return EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
}

// Brings any value into the years 1 to 9999: a non-finite value becomes 0, and a value before the
// first or after the last moment becomes that end.
TDateTime InCalendar(TDateTime value)
{
    if (!std::isfinite(value))
        return 0;
    if (DateTimeBefore(value, FirstMoment()))
        return FirstMoment();
    if (DateTimeBefore(LastMoment(), value))
        return LastMoment();
    return value;
}

// A modulo whose result is never negative, so stepping below the first value wraps to the last:
// Wrap(-1, 12) is 11 and Wrap(12, 12) is 0.
int Wrap(int value, int count)
{
    return ((value % count) + count) % count;
}

} // namespace

TDateTimePickerEx::TDateTimePickerEx(QWidget* parent) : QAbstractSpinBox(parent)
{
    // The default format is the program's short date followed by a 24-hour time with seconds, so a
    // new picker shows both parts.
    fFormatString = ShortDateFormat() + QStringLiteral(" HH:mm:ss");
    // The text is ours: keys choose and fill the fields, the editor only shows them.
    lineEdit()->setReadOnly(true);
    // The filter takes mouse presses on the editor so that a click chooses a field instead of
    // placing a cursor.
    lineEdit()->installEventFilter(this);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    fCalendarButton = new QToolButton(this);
    fCalendarButton->setArrowType(Qt::DownArrow);
    fCalendarButton->setAutoRaise(true);
    fCalendarButton->setFocusPolicy(Qt::NoFocus);
    fCalendarButton->setCursor(Qt::ArrowCursor);
    connect(fCalendarButton, &QToolButton::clicked, this, &TDateTimePickerEx::ShowCalendar);
    SetDateTime(Now());
}

TDateTimePickerEx::~TDateTimePickerEx() = default;

// Worked example: a short date of "d/m/yy" gives "d", the date separator, "M" and then "yyyy"
// once, because the second 'y' is skipped while the output already ends in 'y'; with '/' as
// separator the result is "d/M/yyyy". A double quote becomes the picker's single-quote literal
// mark.
QString TDateTimePickerEx::ShortDateFormat()
{
    const TFormatSettings& fs = FormatSettings();
    QString out;
    for (const QChar c : fs.ShortDateFormat)
    {
        const QChar l = c.toLower();
        if (l == QLatin1Char('m'))
            out += QLatin1Char('M');  // a short date has no minutes
        else if (l == QLatin1Char('y'))
        {
            if (!out.endsWith(QLatin1Char('y')))
                out += QStringLiteral("yyyy");
        }
        else if (l == QLatin1Char('d'))
            out += l;
        else if (c == QLatin1Char('/'))
            out += fs.DateSeparator;
        else if (c == QLatin1Char('"'))
            out += QLatin1Char('\'');
        else
            out += c;
    }
    return out;
}

// Each run of one letter becomes one section, its length kept in Count: "dd.MM.yyyy" gives day
// (2), the literal ".", month (2) and year (4). Text between single quotes is literal, and a quote
// with no closing one runs to the end. An empty pair adds nothing, so the default blank format
// "''" parses to no sections and the picker shows empty text. Literals next to each other merge
// into one section.
std::vector<TDateTimePickerEx::TSection> TDateTimePickerEx::ParseFormat(const QString& Format)
{
    std::vector<TSection> out;
    auto literal = [&](const QString& text) {
        if (text.isEmpty())
            return;
        if (!out.empty() && out.back().Kind == skLiteral)
            out.back().Literal += text;
        else
        {
            TSection s;
            s.Literal = text;
            out.push_back(s);
        }
    };
    const int n = int(Format.size());
    int i = 0;
    while (i < n)
    {
        const QChar c = Format.at(i);
        if (c == QLatin1Char('\''))
        {
            // An unmatched quote runs to the end of the format; j = n then makes i pass the end
            // and stop the loop.
            int j = int(Format.indexOf(QLatin1Char('\''), i + 1));
            if (j < 0)
                j = n;
            literal(Format.mid(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        int run = 1;
        while (i + run < n && Format.at(i + run) == c)
            ++run;
        TSection s;
        s.Count = run;
        switch (c.unicode())
        {
        case 'd': s.Kind = run <= 2 ? skDay : skDayName; break;
        case 'M': s.Kind = run <= 2 ? skMonth : skMonthName; break;
        case 'y': s.Kind = skYear; break;
        case 'h': s.Kind = skHour12; break;
        case 'H': s.Kind = skHour24; break;
        case 'm': s.Kind = skMinute; break;
        case 's': s.Kind = skSecond; break;
        case 't': s.Kind = skAmPm; break;
        case 'g': i += run; continue;  // era: none here
        default: literal(QString(run, c)); i += run; continue;
        }
        out.push_back(s);
        i += run;
    }
    return out;
}

// Example: "dd/MM/yyyy HH:mm:ss" lowers to "dd/mm/yyyy hh:mm:ss", with the 'h' at 11, the first
// 'm' at 3 (the month) and the last at 15. Minutes therefore stay, seconds stay, and only
// milliseconds are cleared because there is no 'z'. A format with "tt" keeps every part. A date
// that fails to encode is returned unchanged.
TDateTime TDateTimePickerEx::ClearHiddenParts(const QString& Format, TDateTime Value)
{
    if (Format.contains(QStringLiteral("tt")))
        return Value;
    const QString f = Format.toLower();
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    const int hpos = int(f.indexOf(QLatin1Char('h')));
    if (hpos >= 0)
    {
        const int firstM = int(f.indexOf(QLatin1Char('m'))), lastM = int(f.lastIndexOf(QLatin1Char('m')));
        // Minutes are cleared unless an 'n' appears, or some 'm' lies after the hour and the first
        // 'm' starts less than four characters past it. Lowering the text makes the month's 'M'
        // count as an 'm' here as well.
        if (!f.contains(QLatin1Char('n')) && (firstM < 0 || lastM < hpos || firstM >= hpos + 4))
            mi = s = ms = 0;
        else if (!f.contains(QLatin1Char('s')))
            s = ms = 0;
        else if (!f.contains(QLatin1Char('z')))
            ms = 0;
    }
    else
    {
        s = ms = 0;
        if (!f.contains(QLatin1Char('t')))
            h = mi = 0;
    }
    TDateTime result = 0;
    if (!TryEncodeDate(y, mo, d, result))
        return Value;
    TDateTime time = 0;
    TryEncodeTime(h, mi, s, ms, time);
    return ComposeDateTime(result, time);
}

QDate TDateTimePickerEx::ClampDay(int Year, int Month, int Day)
{
    return QDate(Year, Month, std::clamp(Day, 1, DaysInAMonth(Year, Month)));
}

void TDateTimePickerEx::SetKind(TDateTimeKind value)
{
    fKind = value;
    LayoutChildren();
}

void TDateTimePickerEx::SetFormatString(const QString& value)
{
    fFormatString = value;
    ApplyFormat();
    updateGeometry();
}

void TDateTimePickerEx::SetFormatBlank(const QString& value)
{
    fFormatBlank = value;
    ApplyFormat();
}

// The kind of the field being edited is remembered across the re-parse, so switching between the
// blank and normal formats or changing the format keeps the same field chosen where the new format
// has it. Otherwise the first editable field is chosen.
void TDateTimePickerEx::ApplyFormat()
{
    const int was = fCurrent;
    const TSectionKind wasKind = was >= 0 && was < int(fSections.size()) ? fSections[size_t(was)].Kind : skLiteral;
    fSections = ParseFormat(fIsBlank ? fFormatBlank : fFormatString);
    fPending.clear();
    fCurrent = -1;
    if (wasKind != skLiteral)
        SetCurrentSection(wasKind);
    if (fCurrent < 0)
        fCurrent = NextEditable(-1, 1);
    Render();
}

// The search starts one step past from, so NextEditable(-1, 1) finds the first editable field and
// NextEditable(size, -1) finds the last; -1 means there is none in that direction.
int TDateTimePickerEx::NextEditable(int from, int step) const
{
    for (int i = from + step; i >= 0 && i < int(fSections.size()); i += step)
        if (Editable(fSections[size_t(i)].Kind))
            return i;
    return -1;
}

TDateTimePickerEx::TSectionKind TDateTimePickerEx::CurrentSection() const
{
    return fCurrent >= 0 ? fSections[size_t(fCurrent)].Kind : skLiteral;
}

// Only the first section of the kind is chosen, and only if that kind is editable. Moving to a
// different field first commits what was typed into the old one.
bool TDateTimePickerEx::SetCurrentSection(TSectionKind kind)
{
    for (int i = 0; i < int(fSections.size()); ++i)
        if (fSections[size_t(i)].Kind == kind && Editable(kind))
        {
            if (i != fCurrent)
                CommitPending();
            fCurrent = i;
            SelectCurrent();
            return true;
        }
    return false;
}

// The digit limit of a field: a year of one or two letters takes 2 digits and a longer one takes
// 4. AM/PM takes none, because TypeChar refuses digits there.
int TDateTimePickerEx::MaxDigits(const TSection& section) const
{
    switch (section.Kind)
    {
    case skYear: return section.Count <= 2 ? 2 : 4;
    case skAmPm: return 0;
    default: return 2;
    }
}

// The text of one section for the current value. Numbers are zero-padded to the letter count. A
// name uses the short form for three letters and the long form otherwise.
QString TDateTimePickerEx::SectionText(const TSection& section) const
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(fLastDateTime, y, mo, d, h, mi, s, ms);
    const QLocale loc = locale();
    auto number = [&](int value, int digits) { return QString::number(value).rightJustified(digits, QLatin1Char('0')); };
    switch (section.Kind)
    {
    case skLiteral: return section.Literal;
    case skDay: return number(d, section.Count);
    case skDayName:
        return loc.dayName(DayOfTheWeek(fLastDateTime), section.Count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    case skMonth: return number(mo, section.Count);
    case skMonthName: return loc.monthName(mo, section.Count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    case skYear: return section.Count <= 2 ? number(y % 100, 2) : number(y, 4);
    // Hour 0 shows as 12, 13 as 1 and 12 as 12.
    case skHour12: return number(h % 12 == 0 ? 12 : h % 12, section.Count);
    case skHour24: return number(h, section.Count);
    case skMinute: return number(mi, section.Count);
    case skSecond: return number(s, section.Count);
    case skAmPm:
    {
        const QString text = h < 12 ? loc.amText() : loc.pmText();
        return section.Count == 1 ? text.left(1) : text;
    }
    }
    return QString();
}

// Start and Length are recomputed on every render, because names and pending digits change section
// widths. While digits are pending they replace the current field's text. A month name always
// shows the name itself, since letters typed there already set the value.
void TDateTimePickerEx::Render()
{
    QString text;
    for (int i = 0; i < int(fSections.size()); ++i)
    {
        TSection& s = fSections[size_t(i)];
        s.Start = int(text.size());
        const QString part = (i == fCurrent && !fPending.isEmpty() && s.Kind != skMonthName) ? fPending : SectionText(s);
        s.Length = int(part.size());
        text += part;
    }
    // The text is only replaced when it differs, so an unchanged render does not reset the editor.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    SelectCurrent();
}

// A selection is only shown while the picker has focus. focusInEvent calls this again once focus
// arrives.
void TDateTimePickerEx::SelectCurrent()
{
    if (fCurrent < 0 || !hasFocus())
        return;
    const TSection& s = fSections[size_t(fCurrent)];
    lineEdit()->setSelection(s.Start, s.Length);
}

TDateTime TDateTimePickerEx::DateTime() const
{
    return fIsBlank ? 0 : fLastDateTime;
}

void TDateTimePickerEx::SetShown(TDateTime value)
{
    fLastDateTime = value;
    Render();
}

// A programmatic set: it clears the blank state and the remembered day and does not fire OnChange.
// Coming out of blank re-parses, because the sections shown while blank came from the blank
// format.
void TDateTimePickerEx::SetDateTime(TDateTime value)
{
    const bool wasBlank = fIsBlank;
    fWantedDay = 0;
    fIsBlank = false;
    fWasBlank = false;
    fLastDateTime = ClearHiddenParts(fFormatString, InCalendar(value));
    if (wasBlank)
        ApplyFormat();
    else
    {
        fPending.clear();
        Render();
    }
}

void TDateTimePickerEx::SetBlank()
{
    fIsBlank = true;
    ApplyFormat();
}

QString TDateTimePickerEx::DisplayText() const
{
    return lineEdit()->text();
}

// The check box is created or destroyed on demand, so Checked() is true whenever there is no box.
// A click on it fires OnChange as a user change.
void TDateTimePickerEx::SetShowCheckbox(bool value)
{
    if (value == ShowCheckbox())
        return;
    if (value)
    {
        fCheckBox = new QCheckBox(this);
        fCheckBox->setFocusPolicy(Qt::NoFocus);
        fCheckBox->show();
        connect(fCheckBox, &QCheckBox::clicked, this, [this] {
            UpdateLook();
            Changed();
        });
    }
    else
    {
        delete fCheckBox;
        fCheckBox = nullptr;
    }
    LayoutChildren();
    UpdateLook();
    updateGeometry();
}

bool TDateTimePickerEx::Checked() const
{
    return !fCheckBox || fCheckBox->isChecked();
}

void TDateTimePickerEx::SetChecked(bool value)
{
    if (!fCheckBox)
        return;
    fCheckBox->setChecked(value);
    UpdateLook();
}

// Only the Active and Inactive text colours are replaced, so a disabled picker keeps its own
// style.
void TDateTimePickerEx::UpdateLook()
{
    // An unchecked picker reads as off, yet typing, stepping or the calendar still check it.
    QPalette pal = palette();
    if (!Checked())
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::Text, palette().color(QPalette::Disabled, QPalette::Text));
    lineEdit()->setPalette(pal);
}

// The editor's margins leave room on the left for the check box and on the right for the calendar
// button. At a height of 24 the button is 20 wide and sits at x = width - 22. A time picker shows
// up/down arrows instead.
void TDateTimePickerEx::LayoutChildren()
{
    const int left = fCheckBox ? fCheckBox->sizeHint().width() + 2 : 0;
    const bool calendar = fKind == dtkDate;
    setButtonSymbols(calendar ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    fCalendarButton->setVisible(calendar);
    const int button = calendar ? std::max(12, height() - 4) : 0;
    lineEdit()->setTextMargins(left, 0, button, 0);
    if (fCheckBox)
    {
        const QSize s = fCheckBox->sizeHint();
        fCheckBox->setGeometry(3, (height() - s.height()) / 2, s.width(), s.height());
    }
    if (calendar)
        fCalendarButton->setGeometry(width() - button - 2, 2, button, std::max(0, height() - 4));
}

// The width comes from the normal format even while blank, so the picker does not resize when it
// goes blank. Numbers are measured as runs of '8', names as the widest of the locale's 7 day or 12
// month names, and AM/PM as the wider of the two texts. Eight pixels of padding are added before
// the style adds its frame.
QSize TDateTimePickerEx::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const QLocale loc = locale();
    int w = 0;
    for (const TSection& s : ParseFormat(fFormatString))
    {
        int part = 0;
        switch (s.Kind)
        {
        case skLiteral: part = fm.horizontalAdvance(s.Literal); break;
        case skDayName:
            for (int d = 1; d <= 7; ++d)
                part = std::max(part, fm.horizontalAdvance(loc.dayName(d, s.Count == 3 ? QLocale::ShortFormat : QLocale::LongFormat)));
            break;
        case skMonthName:
            for (int m = 1; m <= 12; ++m)
                part = std::max(part, fm.horizontalAdvance(loc.monthName(m, s.Count == 3 ? QLocale::ShortFormat : QLocale::LongFormat)));
            break;
        case skAmPm: part = std::max(fm.horizontalAdvance(loc.amText()), fm.horizontalAdvance(loc.pmText())); break;
        default: part = fm.horizontalAdvance(QString(MaxDigits(s), QLatin1Char('8'))); break;
        }
        w += part;
    }
    w += 8;
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const int h = lineEdit()->sizeHint().height();
    QSize hint = style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(w, h), this);
    if (fCheckBox)
        hint.rwidth() += fCheckBox->sizeHint().width() + 2;
    if (fKind == dtkDate)
        hint.rwidth() += std::max(12, hint.height() - 4);
    return hint;
}

QSize TDateTimePickerEx::minimumSizeHint() const
{
    return sizeHint();
}

void TDateTimePickerEx::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);
    LayoutChildren();
}

// A new locale changes names and AM/PM texts, and a new font changes widths, so both re-render and
// ask for a new size.
void TDateTimePickerEx::changeEvent(QEvent* event)
{
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange)
    {
        Render();
        updateGeometry();
    }
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        UpdateLook();
}

void TDateTimePickerEx::Changed()
{
    if (OnChange)
        OnChange(this);
}

// With an empty format, a time picker keeps the current date and takes the time from the new
// value, and a date picker keeps the current time. The box is checked before OnChange fires, so a
// handler sees the picker as checked.
void TDateTimePickerEx::UserValue(TDateTime value)
{
    TDateTime v = InCalendar(value);
    if (fFormatString.isEmpty())
        v = fKind == dtkTime ? ComposeDateTime(fLastDateTime, v) : ComposeDateTime(v, fLastDateTime);
    fIsBlank = false;
    fWasBlank = false;
    fPending.clear();
    fLastDateTime = ClearHiddenParts(fFormatString, v);
    Render();
    if (fCheckBox && !fCheckBox->isChecked())
        SetChecked(true);
    Changed();
}

// Turns the typed digits into the current field's value. It returns false and restores the field's
// text when there is nothing pending, when the digits are out of range, or for a month name typed
// as letters, which was applied while typing. The day's range check is 1 to 31 whatever the month;
// DayIn then cuts it to the month's length.
bool TDateTimePickerEx::CommitPending()
{
    if (fPending.isEmpty() || fCurrent < 0)
        return false;
    const TSection s = fSections[size_t(fCurrent)];
    const QString typed = fPending;
    fPending.clear();
    if (s.Kind == skMonthName && !typed.at(0).isDigit())
    {
        Render();  // the name was taken as it was typed
        return false;
    }
    int y, mo, d, h, mi, sec, ms;
    DecodeDateTime(fLastDateTime, y, mo, d, h, mi, sec, ms);
    const int n = typed.toInt();
    bool ok = true;
    switch (s.Kind)
    {
    case skDay:
        ok = n >= 1 && n <= 31;
        d = n;
        if (ok)
            fWantedDay = n;
        break;
    case skMonth:
    case skMonthName: ok = n >= 1 && n <= 12; mo = n; break;
    case skYear:
        // As a date typed into a table: one or two digits are placed by the century window.
        y = typed.size() <= 2 ? WindowedYear(n, FormatSettings()) : n;
        ok = y >= 1 && y <= 9999;
        break;
    case skHour24: ok = n <= 23; h = n; break;
    // The typed hour keeps the current half of the day: with 15:00 shown, typing 3 gives 15 and
    // typing 12 gives 12. With 09:00 shown, typing 12 gives 0.
    case skHour12: ok = n >= 1 && n <= 12; h = n % 12 + (h >= 12 ? 12 : 0); break;
    case skMinute: ok = n <= 59; mi = n; break;
    case skSecond: ok = n <= 59; sec = n; break;
    default: ok = false;
    }
    if (!ok)
    {
        Render();
        return false;
    }
    UserValue(EncodeDateTime(y, mo, DayIn(y, mo, d), h, mi, sec, ms));
    return true;
}

// Typed digits are committed first, so a step applies to the committed value. Days wrap within the
// current month's length (31 January + 1 is 1 January) and years stop at 1 and 9999. A 12-hour
// field wraps over all 24 hours. AM/PM flips only for an odd number of steps.
void TDateTimePickerEx::stepBy(int steps)
{
    if (fIsBlank || fCurrent < 0 || steps == 0)
        return;
    CommitPending();
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(fLastDateTime, y, mo, d, h, mi, s, ms);
    switch (fSections[size_t(fCurrent)].Kind)
    {
    case skDay:
        d = Wrap(d - 1 + steps, DaysInAMonth(y, mo)) + 1;
        fWantedDay = d;
        break;
    case skMonth:
    case skMonthName: mo = Wrap(mo - 1 + steps, 12) + 1; break;
    case skYear: y = std::clamp(y + steps, 1, 9999); break;
    case skHour12:
    case skHour24: h = Wrap(h + steps, 24); break;
    case skMinute: mi = Wrap(mi + steps, 60); break;
    case skSecond: s = Wrap(s + steps, 60); break;
    case skAmPm:
        if (steps % 2 != 0)
            h = (h + 12) % 24;
        break;
    default: return;
    }
    UserValue(EncodeDateTime(y, mo, DayIn(y, mo, d), h, mi, s, ms));
}

int TDateTimePickerEx::DayIn(int Year, int Month, int Day) const
{
    // The day typed last comes back where the month has it: 31, then February, then 2024 is
    // 29 February 2024.
    return std::min(fWantedDay > 0 ? fWantedDay : Day, DaysInAMonth(Year, Month));
}

QAbstractSpinBox::StepEnabled TDateTimePickerEx::stepEnabled() const
{
    if (fIsBlank || fCurrent < 0 || isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

// Digits gather in fPending until the field is full or one more digit could not fit. In a month
// field, "1" waits because 10 fits in 12, but "2" commits at once because 20 does not. In a day
// field, "4" commits at once. A full field moves to the next one and sets fJustMoved, so the
// separator the user types next does not skip another field.
void TDateTimePickerEx::TypeChar(QChar ch)
{
    if (fCurrent < 0 || fIsBlank)
        return;
    const TSection& s = fSections[size_t(fCurrent)];
    const bool justMoved = std::exchange(fJustMoved, false);
    auto advance = [this] {
        const int next = NextEditable(fCurrent, 1);
        if (next >= 0)
            fCurrent = next;
        Render();
    };
    if (ch.isDigit())
    {
        if (s.Kind == skAmPm)
            return;
        if (s.Kind == skMonthName && !fPending.isEmpty() && !fPending.at(0).isDigit())
            fPending.clear();
        fPending += ch;
        int most = 59;
        switch (s.Kind)
        {
        case skDay: most = 31; break;
        case skMonth:
        case skMonthName: most = 12; break;
        case skYear: most = s.Count <= 2 ? 99 : 9999; break;
        case skHour12: most = 12; break;
        case skHour24: most = 23; break;
        default: break;
        }
        // With 59 as the default limit, minutes and seconds commit on a first digit of 6 or more.
        if (int(fPending.size()) >= MaxDigits(s) || fPending.toInt() * 10 > most)
        {
            CommitPending();
            advance();
            fJustMoved = true;
        }
        else
            Render();
        return;
    }
    if (ch.isLetter())
    {
        const QLocale loc = locale();
        if (s.Kind == skMonthName)
        {
            if (!fPending.isEmpty() && fPending.at(0).isDigit())
                fPending.clear();
            // The letters typed so far are tried first, then the new letter alone, against each
            // month's short and long names in order. "J" picks January, "Ju" June and "Jul" July.
            // A letter matching neither start discards what was typed.
            for (const QString& typed : {fPending + ch, QString(ch)})
            {
                for (int m = 1; m <= 12; ++m)
                    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat})
                        if (loc.monthName(m, type).startsWith(typed, Qt::CaseInsensitive))
                        {
                            int y, mo, d, h, mi, sec, ms;
                            DecodeDateTime(fLastDateTime, y, mo, d, h, mi, sec, ms);
                            UserValue(EncodeDateTime(y, m, DayIn(y, m, d), h, mi, sec, ms));
                            fPending = typed;
                            return;
                        }
            }
            fPending.clear();
        }
        else if (s.Kind == skAmPm)
        {
            int y, mo, d, h, mi, sec, ms;
            DecodeDateTime(fLastDateTime, y, mo, d, h, mi, sec, ms);
            // Only the first letter of the locale's AM and PM texts is compared; a letter matching
            // neither is ignored.
            if (loc.amText().startsWith(ch, Qt::CaseInsensitive))
                h %= 12;
            else if (loc.pmText().startsWith(ch, Qt::CaseInsensitive))
                h = h % 12 + 12;
            else
                return;
            UserValue(EncodeDateTime(y, mo, d, h, mi, sec, ms));
        }
        return;
    }
    // With nothing pending, a separator moves on only if the next section is a literal containing
    // that character. Otherwise it is ignored.
    if (ch.isSpace() || ch.isPunct() || ch.isSymbol())
    {
        // A separator ends the field; right after a full field moved on, it only passes.
        if (!fPending.isEmpty())
        {
            CommitPending();
            advance();
        }
        else if (!justMoved)
        {
            const int next = fCurrent + 1;
            if (next < int(fSections.size()) && fSections[size_t(next)].Kind == skLiteral &&
                fSections[size_t(next)].Literal.contains(ch))
                advance();
        }
    }
}

// F2 after entering a blank picker keeps the filled-in value: fWasBlank is cleared, so
// focusOutEvent will not blank it again, and OnChange fires.
void TDateTimePickerEx::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_F2 && fWasBlank)
    {
        fWasBlank = false;
        fIsBlank = false;
        Changed();
        event->accept();
        return;
    }
    if (fKind == dtkDate && (key == Qt::Key_F4 || (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))))
    {
        ShowCalendar();
        event->accept();
        return;
    }
    switch (key)
    {
    // Choosing a field commits what was typed in the old one. With no editable field in that
    // direction the current one stays.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    {
        fJustMoved = false;
        CommitPending();
        int to = -1;
        if (key == Qt::Key_Left)
            to = NextEditable(fCurrent, -1);
        else if (key == Qt::Key_Right)
            to = NextEditable(fCurrent, 1);
        else if (key == Qt::Key_Home)
            to = NextEditable(-1, 1);
        else
            to = NextEditable(int(fSections.size()), -1);
        if (to >= 0)
            fCurrent = to;
        Render();
        event->accept();
        return;
    }
    // Both keys only edit the typed digits: Backspace drops one and Delete drops all. The
    // committed value is never cleared by them.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        fJustMoved = false;
        if (!fPending.isEmpty())
        {
            if (key == Qt::Key_Backspace)
                fPending.chop(1);
            else
                fPending.clear();
            Render();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        fJustMoved = false;
        CommitPending();
        QAbstractSpinBox::keyPressEvent(event);
        return;
    // With nothing to discard the key is ignored, so it reaches the parent, for example a dialog
    // that closes on Escape.
    case Qt::Key_Escape:
        fJustMoved = false;
        if (!fPending.isEmpty())
        {
            fPending.clear();
            Render();
            event->accept();
            return;
        }
        event->ignore();
        return;
    // The base class turns these into stepBy calls.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        fJustMoved = false;
        QAbstractSpinBox::keyPressEvent(event);
        return;
    default: break;
    }
    const QString text = event->text();
    // Printable text without Control, Alt or Meta is typed one character at a time, so a
    // pasted-like burst such as "25" fills a field as two key presses would.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        text.at(0).isPrint())
    {
        for (const QChar ch : text)
            TypeChar(ch);
        event->accept();
        return;
    }
    // Copying and the like; the editor is read-only, so nothing else reaches the text.
    QAbstractSpinBox::keyPressEvent(event);
}

// A press picks the last editable field starting at or before the clicked position, stopping at
// the field that contains it. A click before all fields picks the first editable one. Move and
// release are swallowed so the editor never drags a selection of its own.
bool TDateTimePickerEx::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit())
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            const int pos = lineEdit()->cursorPositionAt(me->position().toPoint());
            int best = -1;
            for (int i = 0; i < int(fSections.size()); ++i)
            {
                const TSection& s = fSections[size_t(i)];
                if (!Editable(s.Kind))
                    continue;
                if (best < 0 || s.Start <= pos)
                    best = i;
                if (pos < s.Start + s.Length)
                    break;
            }
            fJustMoved = false;
            if (best >= 0 && best != fCurrent)
            {
                CommitPending();
                fCurrent = best;
            }
            Render();
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return true;
        default: break;
        }
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

// The popup is built on first use and kept. Choosing a day keeps the current time (midnight while
// blank) and clears the remembered day, so the chosen day is taken as it is. The popup opens below
// the picker, above it if it would pass the screen's bottom, and is moved sideways to stay on the
// screen.
void TDateTimePickerEx::ShowCalendar()
{
    if (fKind != dtkDate)
        return;
    if (!fCalendarPopup)
    {
        auto* frame = new QFrame(this, Qt::Popup);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(1, 1, 1, 1);
        fCalendar = new QCalendarWidget(frame);
        fCalendar->setMinimumDate(QDate(1, 1, 1));
        fCalendar->setMaximumDate(QDate(9999, 12, 31));
        layout->addWidget(fCalendar);
        fCalendarPopup = frame;
        const auto take = [this](QDate date) {
            fCalendarPopup->hide();
            fWantedDay = 0;
            const TDateTime time = fIsBlank ? 0 : TimeOf(fLastDateTime);
            UserValue(ComposeDateTime(QDateToDateTime(date), time));
        };
        connect(fCalendar, &QCalendarWidget::clicked, this, take);
        connect(fCalendar, &QCalendarWidget::activated, this, take);
    }
    fCalendar->setLocale(locale());
    fCalendar->setSelectedDate(DateTimeToQDate(fIsBlank ? Date() : fLastDateTime));
    fCalendarPopup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen())
    {
        const QRect area = screen->availableGeometry();
        const QSize size = fCalendarPopup->size();
        if (at.y() + size.height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    }
    fCalendarPopup->move(at);
    fCalendarPopup->show();
    fCalendar->setFocus();
}

// Entering a blank picker fills in now. fWasBlank is set after SetDateTime, because SetDateTime
// clears it.
void TDateTimePickerEx::focusInEvent(QFocusEvent* event)
{
    if (fIsBlank)
    {
        SetDateTime(Now());
        fWasBlank = true;
    }
    QAbstractSpinBox::focusInEvent(event);
    SelectCurrent();
}

// Typed digits are committed before focus leaves. A picker filled in on entry goes blank again
// unless F2 or a user change cleared fWasBlank.
void TDateTimePickerEx::focusOutEvent(QFocusEvent* event)
{
    fJustMoved = false;
    CommitPending();
    // The calendar dropping down is no leaving.
    if (fWasBlank && event->reason() != Qt::PopupFocusReason)
    {
        fWasBlank = false;
        SetBlank();
    }
    QAbstractSpinBox::focusOutEvent(event);
}
