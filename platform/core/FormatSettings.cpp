#include "platform/core/FormatSettings.h"

#include "platform/core/Format.h"

#include <QLocale>

#include <memory>

namespace {

std::unique_ptr<TFormatSettings>& Current()
{
    static std::unique_ptr<TFormatSettings> current;
    return current;
}

// Qt's locale data writes no-break and narrow no-break spaces; users type plain blanks.
QString PlainText(QString s)
{
    s.replace(QChar(0x202F), QLatin1Char(' '));
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    s.replace(QChar(0x2212), QLatin1Char('-'));
    return s;
}

// Finds the classic currency layouts that write amounts the way the locale does.
void ReadCurrencyFormats(const QLocale& locale, TFormatSettings& s)
{
    const QString one = PlainText(locale.toCurrencyString(1.0, s.CurrencyString, 0));
    const QString minusOne = PlainText(locale.toCurrencyString(-1.0, s.CurrencyString, 0));
    TFormatSettings probe = s;
    for (int f = 0; f < 4; ++f) {
        probe.CurrencyFormat = quint8(f);
        if (ApplyCurrencyFormat(QStringLiteral("1"), false, probe) == one)
            s.CurrencyFormat = quint8(f);
    }
    for (int f = 15; f >= 0; --f) {
        probe.NegCurrFormat = quint8(f);
        if (ApplyCurrencyFormat(QStringLiteral("1"), true, probe) == minusOne)
            s.NegCurrFormat = quint8(f);
    }
    const QString sample = PlainText(locale.toCurrencyString(1.0, s.CurrencyString));
    const int point = sample.indexOf(s.DecimalSeparator);
    int decimals = 0;
    if (point >= 0)
        while (point + 1 + decimals < sample.size() && sample.at(point + 1 + decimals).isDigit())
            ++decimals;
    s.CurrencyDecimals = quint8(decimals);
}

QString ConvertQtDatePattern(const QString& qt)
{
    // Qt and the classic patterns agree on d, M, y, h, m, s; the classic one writes minutes as
    // "n"/"nn" only where "m" would be ambiguous, which is resolved by the date formatter.
    QString out;
    out.reserve(qt.size());
    for (int i = 0; i < qt.size(); ++i) {
        const QChar c = qt.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted literal: keep the quotes, the classic formatter understands them too.
            int j = qt.indexOf(QLatin1Char('\''), i + 1);
            if (j < 0)
                j = qt.size() - 1;
            out += QLatin1Char('"') + qt.mid(i + 1, j - i - 1) + QLatin1Char('"');
            i = j;
        } else if (c == QLatin1Char('a') || c == QLatin1Char('A') || c == QLatin1Char('p') || c == QLatin1Char('P')) {
            out += QStringLiteral("AMPM");
            while (i + 1 < qt.size() && qt.at(i + 1).toLower() == QLatin1Char('p'))
                ++i;
        } else if (c == QLatin1Char('t')) {
            // Time zone: no classic equivalent.
        } else {
            out += c;
        }
    }
    return PlainText(out).trimmed();
}

// A short date that names the month (the C locale's "d MMM yyyy") cannot be typed into a date
// cell; its fields keep their order with two-digit day and month, a four-digit year and "-".
QString NumericShortDate(const QString& pattern)
{
    if (!pattern.contains(QLatin1String("MMM")))
        return pattern;
    QString order;
    for (const QChar c : pattern)
        if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    for (const QChar c : QStringLiteral("dMy"))
        if (!order.contains(c))
            order += c;
    QStringList fields;
    for (const QChar c : order)
        fields << (c == QLatin1Char('d') ? QStringLiteral("dd") : c == QLatin1Char('M') ? QStringLiteral("MM")
                                                                                        : QStringLiteral("yyyy"));
    return fields.join(QLatin1Char('-'));
}

}  // namespace

TFormatSettings TFormatSettings::Invariant()
{
    TFormatSettings s;
    s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return s;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings s = Invariant();
    s.DecimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    s.ThousandSeparator = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().at(0);
    s.ListSeparator = s.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    s.CurrencyString = locale.currencySymbol();
    // A locale without a currency (C, POSIX) gets the program's own default.
    if (s.CurrencyString.isEmpty())
        s.CurrencyString = DefaultCurrencySymbol();
    ReadCurrencyFormats(locale, s);
    const QString shortDate = NumericShortDate(locale.dateFormat(QLocale::ShortFormat));
    s.ShortDateFormat = ConvertQtDatePattern(shortDate);
    s.LongDateFormat = ConvertQtDatePattern(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = ConvertQtDatePattern(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = ConvertQtDatePattern(locale.timeFormat(QLocale::LongFormat));
    for (const QChar c : shortDate) {
        if (!c.isLetter()) {
            s.DateSeparator = c;
            break;
        }
    }
    // The separator follows the hours; some locales put an AM/PM text and a blank first.
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    int h = shortTime.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (h >= 0) {
        while (h < shortTime.size() && (shortTime.at(h).isLetter() || shortTime.at(h).isSpace()))
            ++h;
        if (h < shortTime.size())
            s.TimeSeparator = shortTime.at(h);
    }
    if (!locale.amText().isEmpty())
        s.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;  // Qt: Monday=1..Sunday=7
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

QString DefaultCurrencySymbol()
{
    return QString(QChar(0x20AC));
}

const TFormatSettings& FormatSettings()
{
    auto& current = Current();
    if (!current)
        current = std::make_unique<TFormatSettings>(TFormatSettings::Invariant());
    return *current;
}

namespace {
quint64 settingsGeneration = 0;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    Current() = std::make_unique<TFormatSettings>(settings);
    ++settingsGeneration;
}

quint64 FormatSettingsGeneration()
{
    return settingsGeneration;
}
