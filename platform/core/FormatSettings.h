#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class QLocale;

// The user's number and date conventions, as the classic formatting functions use them.
// One process-wide instance; tests replace it with SetFormatSettings().
struct TFormatSettings
{
    QString CurrencyString = QStringLiteral("$");
    quint8 CurrencyFormat = 0;
    quint8 NegCurrFormat = 0;
    quint8 CurrencyDecimals = 2;
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DecimalSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar ListSeparator = QLatin1Char(',');
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QStringList ShortMonthNames;  // 12 entries, January first
    QStringList LongMonthNames;
    QStringList ShortDayNames;    // 7 entries, Sunday first
    QStringList LongDayNames;
    int TwoDigitYearCenturyWindow = 50;

    // English names and US conventions: a fixed, locale-free starting point.
    static TFormatSettings Invariant();
    // The conventions of a Qt locale (numbers, dates, names, separators). A locale without a
    // currency symbol gets DefaultCurrencySymbol(); a short date that names the month becomes
    // all digits in the same order ("d MMM yyyy" gives "dd-MM-yyyy").
    static TFormatSettings FromLocale(const QLocale& locale);
};

// The currency of amounts when the user's locale names none: "€".
QString DefaultCurrencySymbol();

// The settings every formatting function uses unless given others.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// Changes with every SetFormatSettings: what was read under other settings may read otherwise.
quint64 FormatSettingsGeneration();
