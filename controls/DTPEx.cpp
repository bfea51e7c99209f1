#include "controls/DTPEx.h"

#include "platform/core/FormatSettings.h"

#include "platform/core/DateTime.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace {

QDateTime ToQt(TDateTime value)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    return dt.isValid() ? dt : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

TDateTimePickerEx::TDateTimePickerEx(QWidget* parent) : QDateTimeEdit(parent)
{
    fFormatString = ShortDateFormat() + QStringLiteral(" HH:mm:ss");
    setCalendarPopup(true);
    setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &TDateTimePickerEx::ControlChanged);
    SetDateTime(Now());
}

TDateTimePickerEx::~TDateTimePickerEx() = default;

QString TDateTimePickerEx::ShortDateFormat()
{
    const TFormatSettings& fs = FormatSettings();
    QString out;
    for (const QChar c : fs.ShortDateFormat)
    {
        const QChar l = c.toLower();
        if (l == QLatin1Char('m'))
            out += QLatin1Char('M');  // a short date has no minutes
        else if (l == QLatin1Char('d') || l == QLatin1Char('y'))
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

QString TDateTimePickerEx::ToQtFormat(const QString& Format)
{
    QString out;
    const int n = int(Format.size());
    int i = 0;
    while (i < n)
    {
        const QChar c = Format.at(i);
        if (c == QLatin1Char('\''))
        {
            int j = int(Format.indexOf(QLatin1Char('\''), i + 1));
            if (j < 0)
                j = n;
            const QString literal = Format.mid(i + 1, j - i - 1);
            if (!literal.isEmpty())
                out += QLatin1Char('\'') + literal + QLatin1Char('\'');
            i = j + 1;
            continue;
        }
        int run = 1;
        while (i + run < n && Format.at(i + run) == c)
            ++run;
        auto repeat = [&](QChar ch, int count) { out += QString(count, ch); };
        switch (c.unicode())
        {
        case 'd': repeat(c, std::min(run, 4)); break;
        case 'M': repeat(c, std::min(run, 4)); break;
        case 'y': out += run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case 'h':
        case 'H':
        case 'm':
        case 's': repeat(c, std::min(run, 2)); break;
        case 't': out += run >= 2 ? QStringLiteral("AP") : QStringLiteral("A"); break;
        case 'g': break;  // era: none here
        default:
            if (c.isLetter())
                out += QLatin1Char('\'') + QString(run, c) + QLatin1Char('\'');
            else
                repeat(c, run);
        }
        i += run;
    }
    return out;
}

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
    return result < 0 ? result - time : result + time;
}

QDate TDateTimePickerEx::ClampDay(int Year, int Month, int Day)
{
    return QDate(Year, Month, std::clamp(Day, 1, DaysInAMonth(Year, Month)));
}

void TDateTimePickerEx::SetKind(TDateTimeKind value)
{
    fKind = value;
    setCalendarPopup(value == dtkDate);
}

void TDateTimePickerEx::SetFormatString(const QString& value)
{
    fFormatString = value;
    ApplyFormat();
}

void TDateTimePickerEx::SetFormatBlank(const QString& value)
{
    fFormatBlank = value;
    ApplyFormat();
}

void TDateTimePickerEx::ApplyFormat()
{
    const QString shown = fIsBlank ? fFormatBlank : fFormatString;
    QString qt = ToQtFormat(shown);
    // A format that shows nothing keeps the full format's sections and hides the text.
    const bool hideText = QLocale().toString(ToQt(0), qt).isEmpty();
    if (hideText)
        qt = ToQtFormat(fFormatString);
    fSetting = true;
    if (!qt.isEmpty() && displayFormat() != qt)
        setDisplayFormat(qt);
    fSetting = false;
    // Per colour group, so that a disabled picker still looks disabled.
    QPalette pal = lineEdit()->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText, QPalette::Highlight})
            pal.setColor(group, role, hideText ? QColor(Qt::transparent) : palette().color(group, role));
    lineEdit()->setPalette(pal);
}

TDateTime TDateTimePickerEx::DateTime() const
{
    return fIsBlank ? 0 : fLastDateTime;
}

void TDateTimePickerEx::SetShown(TDateTime value)
{
    fSetting = true;
    setDateTime(ToQt(value));
    fSetting = false;
    fLastDateTime = value;
}

void TDateTimePickerEx::SetDateTime(TDateTime value)
{
    if (value != 0)
    {
        fIsBlank = false;
        fWasBlank = false;
    }
    else
        fIsBlank = true;
    ApplyFormat();
    SetShown(ClearHiddenParts(fFormatString, value));
}

QString TDateTimePickerEx::DisplayText() const
{
    if (lineEdit()->palette().color(QPalette::Text).alpha() == 0)
        return QString();
    return text();
}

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
            lineEdit()->setEnabled(fCheckBox->isChecked());
            Changed();
        });
        lineEdit()->setEnabled(false);
        lineEdit()->setTextMargins(fCheckBox->sizeHint().width() + 2, 0, 0, 0);
        updateGeometry();
        resizeEvent(nullptr);
    }
    else
    {
        delete fCheckBox;
        fCheckBox = nullptr;
        lineEdit()->setEnabled(true);
        lineEdit()->setTextMargins(0, 0, 0, 0);
    }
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
    lineEdit()->setEnabled(value);
}

QSize TDateTimePickerEx::sizeHint() const
{
    QSize s = QDateTimeEdit::sizeHint();
    if (fCheckBox)
        s.rwidth() += fCheckBox->sizeHint().width() + 2;
    return s;
}

QSize TDateTimePickerEx::minimumSizeHint() const
{
    QSize s = QDateTimeEdit::minimumSizeHint();
    if (fCheckBox)
        s.rwidth() += fCheckBox->sizeHint().width() + 2;
    return s;
}

void TDateTimePickerEx::resizeEvent(QResizeEvent* event)
{
    if (event)
        QDateTimeEdit::resizeEvent(event);
    if (fCheckBox)
    {
        const QSize s = fCheckBox->sizeHint();
        fCheckBox->setGeometry(3, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void TDateTimePickerEx::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TDateTimePickerEx::ControlChanged(const QDateTime& value)
{
    if (fSetting)
        return;
    if (!value.isValid())
    {
        if (fCheckBox)
            SetChecked(false);
        return;
    }
    const QDate d = ClampDay(value.date().year(), value.date().month(), value.date().day());
    TDateTime v = QDateTimeToDateTime(QDateTime(d, value.time()));
    if (fFormatString.isEmpty())
        v = fKind == dtkTime ? ComposeDateTime(fLastDateTime, v) : ComposeDateTime(v, fLastDateTime);
    SetDateTime(v);
    if (fCheckBox && !fCheckBox->isChecked())
        SetChecked(true);
    Changed();
}

void TDateTimePickerEx::focusInEvent(QFocusEvent* event)
{
    if (fIsBlank)
    {
        SetDateTime(Now());
        fWasBlank = true;
    }
    QDateTimeEdit::focusInEvent(event);
}

void TDateTimePickerEx::focusOutEvent(QFocusEvent* event)
{
    if (fWasBlank)
    {
        fWasBlank = false;
        SetDateTime(0);
    }
    QDateTimeEdit::focusOutEvent(event);
}

void TDateTimePickerEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2 && fWasBlank)
    {
        fWasBlank = false;
        fIsBlank = false;
        Changed();
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}
