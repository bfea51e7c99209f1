#include "grid/GridEditors.h"

#include "grid/FloatGrid.h"
#include "grid/GridDateTime.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>
#include <cmath>
#include <memory>

namespace {

bool IsDigitLetter(QChar c)
{
    return QStringLiteral("dMyhms").contains(c);
}

// Which reading a code asks for.
struct TDateKind
{
    bool Date = false;
    bool Time = false;
    bool Duration = false;
};

TDateKind KindOf(const QString& code)
{
    const QString l = code.toLower();
    TDateKind k;
    k.Date = l.contains(QLatin1String("date"));
    k.Time = l.contains(QLatin1String("time"));
    k.Duration = !k.Date && !k.Time && l.contains(QLatin1String("duration"));
    return k;
}

int LeadingHours(const QString& pattern)
{
    int n = 0;
    while (n < pattern.size() && pattern[n] == QLatin1Char('h'))
        ++n;
    return n;
}

}  // namespace

QString DateTimeEditPattern(const QString& Code, bool IncludeSeconds, int MinHourDigits)
{
    InitGridDateFormats();
    const QString l = Code.toLower();
    const QString time = IncludeSeconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    const QString date = GridDateFormats(false).ShortDateFormat;
    QString pattern;
    if (l.contains(QLatin1String("date")) && l.contains(QLatin1String("time")))
        return date + QLatin1Char(' ') + time;
    if (l.contains(QLatin1String("date")))
        return date;
    if (l.contains(QLatin1String("durationlong")))
        pattern = QStringLiteral("hh") + time;
    else if (l.contains(QLatin1String("durationhours")))
        pattern = IncludeSeconds ? QStringLiteral("hh") + time : time;
    else if (l.contains(QLatin1String("duration")))
        pattern = time;
    else
        return time;
    const int hours = LeadingHours(pattern);
    if (MinHourDigits > hours)
        pattern = QString(MinHourDigits - hours, QLatin1Char('h')) + pattern;
    return pattern;
}

QString DateTimeEditMask(const QString& Pattern)
{
    const TFormatSettings& fs = GridDateFormats(false);
    static const QString meta = QStringLiteral("AaNnXx90DdHhBb#><![]{}\\;");
    QString mask;
    for (const QChar c : Pattern)
    {
        QChar literal = c;
        if (IsDigitLetter(c))
        {
            mask += QLatin1Char('9');
            continue;
        }
        if (c == QLatin1Char('/'))
            literal = fs.DateSeparator;
        else if (c == QLatin1Char(':'))
            literal = fs.TimeSeparator;
        if (meta.contains(literal))
            mask += QLatin1Char('\\');
        mask += literal;
    }
    return mask + QStringLiteral("; ");
}

QString DateTimeEditText(const QString& Code, const QString& Pattern, TDateTime Value, bool IncludeSeconds)
{
    QString text = ::DateTimeToStr(Code, Value, IncludeSeconds);
    if (KindOf(Code).Duration)
    {
        // Zeros up to the pattern's hour positions ("&durationlong" has four).
        const int colon = text.indexOf(QLatin1Char(':'));
        const int want = LeadingHours(Pattern);
        if (colon >= 0 && colon < want)
            text = QString(want - colon, QLatin1Char('0')) + text;
    }
    return text;
}

int DurationHourDigits(const QString& Code, TDateTime Value, bool IncludeSeconds)
{
    const int own = LeadingHours(DateTimeEditPattern(Code, IncludeSeconds));
    const QString text = ::DateTimeToStr(Code, Value, IncludeSeconds);
    return std::max(own, int(text.indexOf(QLatin1Char(':'))));
}

bool IsDurationSeparator(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char('.') || c == GridDateFormats(false).TimeSeparator;
}

QString TypedDurationText(const QString& Code, bool IncludeSeconds, const QString& Typed, QString& Pattern, int& Caret)
{
    const QString own = DateTimeEditPattern(Code, IncludeSeconds);
    const int ownHours = LeadingHours(own);
    const int fields = int(own.count(QLatin1Char(':'))) + 1;
    QStringList groups{QString()};
    for (const QChar c : Typed)
    {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            groups.last() += c;
        else if (IsDurationSeparator(c) && groups.size() < fields)
            groups << QString();
    }
    std::vector<QString> values(static_cast<size_t>(fields));
    std::vector<int> widths(static_cast<size_t>(fields), 2);
    widths[0] = ownHours;
    const bool separated = groups.size() > 1;
    if (separated)
    {
        // The hours typed before the separator are all hours, however many.
        values[0] = groups[0].left(MaxTypedHourDigits);
        widths[0] = std::max(ownHours, int(values[0].size()));
    }
    int field = separated ? 1 : 0;
    for (int g = separated ? 1 : 0; g < groups.size(); ++g)
    {
        field = std::max(field, g);
        for (const QChar c : groups[g])
        {
            while (field < fields && int(values[size_t(field)].size()) >= widths[size_t(field)])
                ++field;
            if (field >= fields)
                break;
            values[size_t(field)] += c;
        }
    }
    const QChar separator = GridDateFormats(false).TimeSeparator;
    Pattern = QString(widths[0], QLatin1Char('h')) + own.mid(ownHours);
    QString text;
    Caret = 0;
    std::vector<int> starts(static_cast<size_t>(fields), 0);
    for (int f = 0; f < fields; ++f)
    {
        if (f > 0)
            text += separator;
        starts[size_t(f)] = int(text.size());
        const QString& v = values[size_t(f)];
        const int width = widths[size_t(f)];
        if (f == 0 && separated)
            text += QString(width - int(v.size()), QLatin1Char('0')) + v;  // complete: "2:" is 02
        else
            text += v + QString(width - int(v.size()), QLatin1Char(' '));
        if (!v.isEmpty())
            Caret = starts[size_t(f)] + (f == 0 && separated ? width : int(v.size()));
    }
    // Just after a separator the caret waits at the start of the next field.
    if (separated && !Typed.isEmpty() && IsDurationSeparator(Typed.back()))
        Caret = std::max(Caret, starts[size_t(std::min(int(groups.size()) - 1, fields - 1))]);
    Caret = std::min(Caret, int(text.size()));
    return text;
}

QString SolidEditText(const QString& Code, const QString& Text)
{
    // A blank left in a digit position is no digit: "2 :30" is 2:30, a field ended early.
    const auto solid = [](QString s) { return s.remove(QLatin1Char(' ')); };
    const TDateKind k = KindOf(Code);
    if (k.Date && k.Time)
    {
        const qsizetype date = GridDateFormats(false).ShortDateFormat.size();
        return solid(Text.left(date)) + QLatin1Char(' ') + solid(Text.mid(date));
    }
    return solid(Text.trimmed());
}

bool DateTimeEditValue(const QString& Code, const QString& Text, bool IncludeSeconds, TDateTime& Value)
{
    const TDateKind k = KindOf(Code);
    const TFormatSettings& fs = GridDateFormats(IncludeSeconds);
    const QString t = SolidEditText(Code, Text);
    TDateTime v = 0;
    bool ok = false;
    if (k.Date && k.Time)
        ok = TryStrToDateTime(t, v, fs);
    else if (k.Time)
        ok = TryStrToTime(t, v, fs);
    else if (k.Date)
        ok = TryStrToDate(t, v, fs);
    else if (k.Duration)
        // No entry can last longer than the calendar it lies in.
        ok = ParseDuration(t, v) && v >= 0 && v < MaxCalendarDuration;
    if (ok)
        Value = v;
    return ok;
}

bool RollDateTimeDigit(const QString& Code, QString& Text, int Pos, int Step, bool IncludeSeconds)
{
    if (Pos < 0 || Pos >= Text.size() || !Text[Pos].isDigit())
        return false;
    QString rolled = Text;
    const int digit = (Text[Pos].digitValue() + (Step > 0 ? 1 : 9)) % 10;
    rolled[Pos] = QChar(u'0' + digit);
    TDateTime v = 0;
    if (!DateTimeEditValue(Code, rolled, IncludeSeconds, v))
        return false;
    Text = rolled;
    return true;
}

QString DateCodeKindWord(const QString& Code)
{
    const TDateKind k = KindOf(Code);
    if (k.Duration)
        return QStringLiteral("duration");
    if (k.Date && k.Time)
        return QStringLiteral("date and time");
    return k.Date ? QStringLiteral("date") : QStringLiteral("time");
}

QString DateTextRefusal(const QString& Code, const QString& Text, const QString& Verb)
{
    const QString text = Text.trimmed();
    const QString kind = DateCodeKindWord(Code);
    // An emptied mask leaves only its separators.
    const TFormatSettings& fs = GridDateFormats(false);
    if (std::all_of(text.begin(), text.end(), [&](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char(':') || c == QLatin1Char('/') || c == fs.TimeSeparator ||
                   c == fs.DateSeparator;
        }))
        return QStringLiteral("No ") + kind + QStringLiteral(" was ") + Verb + QLatin1Char('.');
    const QString refused = QLatin1Char('"') + text + QStringLiteral("\" is not a valid ") + kind;
    TDateTime v = 0;
    if (KindOf(Code).Duration && ParseDuration(QString(text).remove(QLatin1Char(' ')), v))
    {
        if (v < 0)
            return refused + QStringLiteral(": a duration cannot be negative.");
        if (!(v < MaxCalendarDuration))
            return refused + Format(": a duration cannot be longer than the %d hours of the calendar.",
                                    {qint64(MaxCalendarDuration * 24)});
    }
    return refused + QLatin1Char('.');
}

bool IsMaskedDateCode(const QString& Code)
{
    const QString l = Code.toLower();
    return l == QLatin1String("&date") || l == QLatin1String("&time") || l == QLatin1String("&datetime") ||
           l.startsWith(QLatin1String("&duration"));
}

// ---------------------------------------------------------------------------------------------
template <class TBase>
TGridCellEditor<TBase>::TGridCellEditor(TFloatGrid* Grid) : TBase(Grid->viewport()), fGrid(Grid)
{
    this->hide();
}

template <class TBase>
void TGridCellEditor<TBase>::Close(bool Write)
{
    if (fClosing || Col < 0)
        return;
    fClosing = true;
    const int c = Col, r = Row;
    TDateTime v = 0;
    const bool write = Write && fUserChanged && EditedValue(v);
    // The cell keeps its value; the user learns why what was typed was not taken.
    const QString refused = Write && fUserChanged && !write ? RefusedReason() : QString();
    Col = Row = -1;
    const bool hadFocus = this->hasFocus();
    this->hide();
    if (hadFocus)
        fGrid->setFocus();
    fClosing = false;
    if (write)
        fGrid->WriteEditorValue(c, r, v);
    else if (!refused.isEmpty())
        fGrid->RefuseValue(c, r, refused);
}

template <class TBase>
void TGridCellEditor<TBase>::CloseAndPass(QKeyEvent* e)
{
    const int refusals = fGrid->RefusalCount();
    Close(true);
    // The grid goes on as for its own key; a refused value keeps its cell current.
    if (refusals == fGrid->RefusalCount())
    {
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
        QApplication::sendEvent(fGrid, &copy);
    }
    e->accept();
}

template <class TBase>
bool TGridCellEditor<TBase>::CloseKey(QKeyEvent* e)
{
    switch (e->key())
    {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CloseAndPass(e);
        break;
    case Qt::Key_Escape:
        // Esc ends the edit and keeps what was typed, as Enter does, without moving on.
        Close(true);
        break;
    default:
        return false;
    }
    e->accept();
    return true;
}

template <class TBase>
bool TGridCellEditor<TBase>::event(QEvent* e)
{
    // Tab belongs to the grid.
    if (e->type() == QEvent::KeyPress)
    {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
        {
            CloseKey(k);
            return true;
        }
    }
    return TBase::event(e);
}

template <class TBase>
void TGridCellEditor<TBase>::focusOutEvent(QFocusEvent* e)
{
    TBase::focusOutEvent(e);
    // A calendar pop-up or another window taking the focus does not end the edit.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        Close(true);
}

template class TGridCellEditor<QLineEdit>;
template class TGridCellEditor<QDateTimeEdit>;

// ---------------------------------------------------------------------------------------------
TDateTimeInplaceEdit::TDateTimeInplaceEdit(TFloatGrid* Grid) : TGridCellEditor<QLineEdit>(Grid)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, [this] { fUserChanged = true; });
}

void TDateTimeInplaceEdit::SetFormatStr(const QString& Code)
{
    fFormatStr = Code.startsWith(QLatin1Char('&')) ? Code.mid(1) : Code;
    fPattern = DateTimeEditPattern(fFormatStr, GridIncludeSeconds);
    setInputMask(DateTimeEditMask(fPattern));
}

bool TDateTimeInplaceEdit::EditedValue(TDateTime& Value)
{
    return DateTimeEditValue(fFormatStr, displayText(), GridIncludeSeconds, Value);
}

QString TDateTimeInplaceEdit::KindWord() const
{
    return DateCodeKindWord(fFormatStr);
}

void TDateTimeInplaceEdit::RefuseKey(const QString& Key)
{
    fKeyRefused = true;
    if (Col >= 0)
        fGrid->RefuseValue(Col, Row, QLatin1Char('"') + Key + QStringLiteral("\" is not a valid ") + KindWord() + QLatin1Char('.'));
}

QString TDateTimeInplaceEdit::RefusedReason()
{
    // What was typed, not the mask's blanks around it.
    return DateTextRefusal(fFormatStr, SolidEditText(fFormatStr, displayText()), QStringLiteral("typed"));
}

TDateTime TDateTimeInplaceEdit::DateTime()
{
    TDateTime v = 0;
    if (EditedValue(v))
        fDateTime = v;
    return fDateTime;
}

QString TDateTimeInplaceEdit::ShownText(const QString& Code, TDateTime Value, QString& Pattern)
{
    // A duration shows whole: 100 hours and more get the hour positions they need.
    Pattern = KindOf(Code).Duration
                  ? DateTimeEditPattern(Code, GridIncludeSeconds, DurationHourDigits(Code, Value, GridIncludeSeconds))
                  : DateTimeEditPattern(Code, GridIncludeSeconds);
    return DateTimeEditText(Code, Pattern, Value, GridIncludeSeconds);
}

void TDateTimeInplaceEdit::SetDateTime(TDateTime Value)
{
    fDateTime = Value;
    const QString text = ShownText(fFormatStr, Value, fPattern);
    fFreeText = false;
    setInputMask(DateTimeEditMask(fPattern));
    ShowText(text);
    fUserChanged = false;
    fFresh = true;
    fFieldStart = false;
    fTyped.clear();
    fTypedCaret = -1;
    Special = 0;
}

void TDateTimeInplaceEdit::ShowText(const QString& Text)
{
    // Digit by digit at their positions: a masked setText would shift the text over blanks.
    setText(QString());
    for (int i = 0; i < Text.size() && i < fPattern.size(); ++i)
        if (Text[i].isDigit() && IsDigitLetter(fPattern[i]))
        {
            setCursorPosition(i);
            insert(QString(Text[i]));
        }
}

void TDateTimeInplaceEdit::CaretHome()
{
    const QString text = displayText();
    int pos = 0;
    while (pos < text.size() && text[pos] == QLatin1Char(' '))
        ++pos;
    setCursorPosition(pos);
}

void TDateTimeInplaceEdit::FreeText(const QString& Text, int Caret)
{
    fFreeText = true;
    setInputMask(QString());
    setText(Text);
    setCursorPosition(Caret);
    fTyped.clear();  // after: Text may be it
    fUserChanged = true;
}

void TDateTimeInplaceEdit::InsertFreeText(const QString& Text, bool FromStart)
{
    if (FromStart)
    {
        FreeText(fTyped + Text, int(fTyped.size() + Text.size()));
        return;
    }
    // At the caret of what the mask shows; its blanks are no characters.
    QString text = displayText();
    int caret = cursorPosition();
    if (hasSelectedText())
    {
        caret = selectionStart();
        text.remove(caret, selectedText().size());
    }
    const int blanksBefore = int(text.left(caret).count(QLatin1Char(' ')));
    text.insert(caret, Text);
    text.remove(QLatin1Char(' '));
    FreeText(text, caret - blanksBefore + int(QString(Text).remove(QLatin1Char(' ')).size()));
}

bool TDateTimeInplaceEdit::TypeText(const QString& Text)
{
    fKeyRefused = false;
    for (const QChar ch : Text)
    {
        // Enter, Tab and Esc would close the editor: no key types a line break or a Tab.
        if (!ch.isPrint())
            return false;
        // Qt's key of a Latin-1 character is the code of its upper case; the editor reads the text.
        const ushort up = ch.toUpper().unicode();
        QKeyEvent key(QEvent::KeyPress, up < 0x100 ? int(up) : int(Qt::Key_unknown), Qt::NoModifier, QString(ch));
        keyPressEvent(&key);
        if (fKeyRefused)
            return false;
    }
    return true;
}

void TDateTimeInplaceEdit::PasteAsTyped()
{
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    if (fFresh || (hasSelectedText() && selectedText().size() == displayText().size()))
        selectAll();
    fTyped.clear();
    if (!TypeText(pasted) && !fKeyRefused && Col >= 0)
        fGrid->RefuseValue(Col, Row, DateTextRefusal(fFormatStr, pasted, QStringLiteral("pasted")));
}

void TDateTimeInplaceEdit::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (!fFreeText)
        if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste")))
        {
            disconnect(paste, nullptr, this, nullptr);
            connect(paste, &QAction::triggered, this, [this] { PasteAsTyped(); });
        }
    menu->exec(e->globalPos());
}

void TDateTimeInplaceEdit::ShowTyped()
{
    int caret = 0;
    const QString text = TypedDurationText(fFormatStr, GridIncludeSeconds, fTyped, fPattern, caret);
    setInputMask(DateTimeEditMask(fPattern));
    ShowText(text);
    setCursorPosition(caret);
    fTypedCaret = cursorPosition();
    fUserChanged = true;
}

bool TDateTimeInplaceEdit::DurationKey(QKeyEvent* e)
{
    switch (e->key())
    {
    case Qt::Key_Shift:  // the Shift of ":" must not end typing from the start
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return false;
    default:
        break;
    }
    const bool fresh = fFresh;
    fFresh = false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool typing = !fTyped.isEmpty() && cursorPosition() == fTypedCaret && !hasSelectedText();
    if (e->key() == Qt::Key_Backspace && mods == Qt::NoModifier && typing)
    {
        fTyped.chop(1);
        ShowTyped();
        return true;
    }
    const QString t = e->text();
    if (t.size() != 1 || mods != Qt::NoModifier || !t[0].isPrint())
    {
        fTyped.clear();
        return false;
    }
    const QChar c = t[0];
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // The whole text selected (Ctrl+A) is typed over as from the start.
    const bool all = hasSelectedText() && selectionStart() == 0 && selectionLength() >= displayText().size();
    const bool fromStart = (fresh && cursorPosition() == 0 && !hasSelectedText()) || all || typing;
    if (!digit && !IsDurationSeparator(c))
    {
        // "m", "h", a decimal comma, a sign: no mask position takes them, the duration reader
        // may. Dropping them would leave a value made of the digits alone.
        InsertFreeText(t, fromStart);
        return true;
    }
    if (fromStart)
    {
        // Typed from the start: the keys make the text, as the pattern reads them.
        fTyped += c;
        const int separator = int(std::find_if(fTyped.begin(), fTyped.end(), IsDurationSeparator) - fTyped.begin());
        if (separator < fTyped.size() && separator > MaxTypedHourDigits)
        {
            FreeText(fTyped, int(fTyped.size()));  // more hours than the editor shows
            return true;
        }
        // Four digits may still become hours ("1000:00"), and "m" or "h" may follow. Enter,
        // Tab, Up, Down or leaving the editor end the value.
        ShowTyped();
        return true;
    }
    fTyped.clear();
    if (digit)
        return false;
    EndField();
    return true;
}

void TDateTimeInplaceEdit::BlankFieldFromCaret()
{
    QString text = displayText();
    const int caret = cursorPosition();
    int pos = caret;
    while (pos < int(fPattern.size()) && pos < text.size() && IsDigitLetter(fPattern[pos]))
        text[pos++] = QLatin1Char(' ');
    if (pos == caret)
        return;
    ShowText(text);
    setCursorPosition(caret);
}

void TDateTimeInplaceEdit::EndField()
{
    // A separator ends the field the caret is in: its positions after the caret are left blank.
    QString text = displayText();
    int pos = cursorPosition();
    if (pos >= int(fPattern.size()))
        return;
    // The caret already waits at the start of a field (the mask moved it past the separator
    // after the last digit typed): the separator typed is that one.
    if (pos > 0 && !IsDigitLetter(fPattern[pos - 1]))
        return;
    while (pos < int(fPattern.size()) && IsDigitLetter(fPattern[pos]))
        text[pos++] = QLatin1Char(' ');
    ShowText(text);
    setCursorPosition(std::min(pos + 1, int(fPattern.size())));
    fUserChanged = true;
}

void TDateTimeInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    if (CloseKey(e))
        return;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (fFreeText && e->key() != Qt::Key_Up && e->key() != Qt::Key_Down)
    {
        QLineEdit::keyPressEvent(e);  // read as a whole when the editor closes
        e->accept();  // nothing reaches the grid behind it
        return;
    }
    if (e->key() == Qt::Key_Space && mods == Qt::NoModifier)
    {
        // From the date to the time part.
        fFresh = false;
        fTyped.clear();
        // The pattern's blank: a digit position left empty shows a blank too.
        const int blank = int(fPattern.indexOf(QLatin1Char(' ')));
        if (blank >= 0 && blank + 1 < displayText().size())
            setSelection(blank + 1, 1);
        Special = 2;
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) &&
        (fFreeText || (!fTyped.isEmpty() && cursorPosition() == fTypedCaret)))
    {
        // After a duration typed as a whole the arrows go on to the row above or below.
        CloseAndPass(e);
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)
    {
        fFresh = false;
        fTyped.clear();
        int pos = cursorPosition();
        if (hasSelectedText())
            pos = selectedText().size() == 1 ? selectionStart() : -1;
        QString text = displayText();
        if (RollDateTimeDigit(fFormatStr, text, pos, e->key() == Qt::Key_Up ? 1 : -1, GridIncludeSeconds))
        {
            ShowText(text);
            fUserChanged = true;
            setSelection(pos, 1);
            Special = 1;
        }
        e->accept();  // the text stays when the digit cannot roll
        return;
    }
    Special = 0;
    if (e->matches(QKeySequence::Paste))
    {
        PasteAsTyped();
        e->accept();
        return;
    }
    if (KindOf(fFormatStr).Duration)
    {
        if (DurationKey(e))
        {
            e->accept();
            return;
        }
    }
    else
    {
        fFresh = false;
        const QString t = e->text();
        const bool plain = t.size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier));
        const bool fieldStart = std::exchange(fFieldStart, false);
        if (plain && t[0].isLetter())
        {
            // The mask would drop it without a word.
            RefuseKey(t);
            e->accept();
            return;
        }
        if (plain && t[0].isPrint() && !t[0].isLetterOrNumber() && t[0] != QLatin1Char(' '))
        {
            // "2:30" over 09:00: the separator ends the hours, the old 9 does not stay.
            EndField();
            fFieldStart = true;
            e->accept();
            return;
        }
        // "3/1" over 06/16: the month typed after the separator is 1, not 1 and the old 6.
        if (plain && t[0].isDigit() && fieldStart)
            BlankFieldFromCaret();
    }
    // The value is taken when the editor closes, never while the user is still typing: a
    // commit redraws the row, which would close the editor under the next key.
    QLineEdit::keyPressEvent(e);
}

void TDateTimeInplaceEdit::mousePressEvent(QMouseEvent* e)
{
    // A click places the caret: typing goes on from there as the mask says.
    fFresh = false;
    fFieldStart = false;
    fTyped.clear();
    TGridCellEditor<QLineEdit>::mousePressEvent(e);
}

// ---------------------------------------------------------------------------------------------
TGridDateTimePicker::TGridDateTimePicker(TFloatGrid* Grid) : TGridCellEditor<QDateTimeEdit>(Grid)
{
    setCalendarPopup(true);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!fSetting)
            fUserChanged = true;
    });
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { Commit(); }, Qt::QueuedConnection);
}

bool TGridDateTimePicker::EditedValue(TDateTime& Value)
{
    Value = DateTime();
    return true;
}

TDateTime TGridDateTimePicker::DateTime() const
{
    // The picker edits the day; the time of day of the cell's value stays.
    return ComposeDateTime(QDateToDateTime(date()), fOriginal);
}

void TGridDateTimePicker::SetDateTime(TDateTime Value)
{
    InitGridDateFormats();
    QString qtFormat;
    for (const QChar c : GridDateFormats(false).ShortDateFormat)
    {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d'))
            qtFormat += QLatin1Char('d');
        else if (l == QLatin1Char('m'))
            qtFormat += QLatin1Char('M');
        else if (l == QLatin1Char('y'))
            qtFormat += QLatin1Char('y');
        else if (c == QLatin1Char('/'))
            qtFormat += GridDateFormats(false).DateSeparator;
        else
            qtFormat += QLatin1Char('\'') + QString(c) + QLatin1Char('\'');
    }
    fSetting = true;
    setDisplayFormat(qtFormat);
    fOriginal = Value;
    setDate(DateTimeToQDate(Value));
    fSetting = false;
    fUserChanged = false;
}

void TGridDateTimePicker::keyPressEvent(QKeyEvent* e)
{
    if (!CloseKey(e))
        QDateTimeEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
TGridButton::TGridButton(TFloatGrid* Grid) : QToolButton(Grid->viewport())
{
    setAutoRaise(true);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(this, &QToolButton::clicked, Grid, [this, Grid] {
        if (Grid->OnButtonClick && Col >= 0)
            Grid->OnButtonClick(Grid, Col, Row);
    });
}
