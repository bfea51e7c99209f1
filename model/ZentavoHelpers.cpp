/*
 * Text, ordering, duration and period helpers for the model; none of the functions here keeps
 * state. Period numbers pack a year and an index into one int (year x 100 + index) so that they
 * sort by time, and PeriodToStr splits them back apart with /100 and %100.
 */
#include "model/ZentavoHelpers.h"

#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"

#include <cmath>

void TruncateText(QString& S, int MaxLength)
{
    // A negative MaxLength counts as 0, which empties S.
    MaxLength = qMax(MaxLength, 0);
    if (S.size() <= MaxLength)
        return;
    // Neither a character nor a line break is cut in two: a lone CR would read back as CR LF.
    if (MaxLength > 0 && S.at(MaxLength - 1).isHighSurrogate() && S.at(MaxLength).isLowSurrogate())
        --MaxLength;
    else if (MaxLength > 0 && S.at(MaxLength - 1) == QLatin1Char('\r') && S.at(MaxLength) == QLatin1Char('\n'))
        --MaxLength;
    // Example: "ab\r\n" with MaxLength 3 would end on the CR, so it is cut back to 2, giving "ab";
    // a surrogate pair split at the limit loses its high half the same way.
    S.truncate(MaxLength);
}

QStringList SplitByChar(const QString& Text, QChar Separator)
{
    // Empty parts between adjacent separators are kept too: "a,,b" gives three parts, and "" gives
    // one empty part.
    return Text.split(Separator, Qt::KeepEmptyParts);
}

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int Sign(qint64 v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

int NaturalCompareText(const QString& A, const QString& B)
{
    // Both sides are lowercased first, so case never decides the order.
    const QString a = A.toLower();
    const QString b = B.toLower();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the runs as numbers of any length: leading zeros dropped, then the
            // longer run is the larger number, else the digits decide.
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            qsizetype si = i, sj = j;
            // Zeros are stripped only up to the last digit, so a run of zeros keeps one and "000"
            // compares as "0".
            while (si < ei - 1 && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < ej - 1 && b[sj] == QLatin1Char('0'))
                ++sj;
            // Example: "item9" against "item10" has runs of 1 and 2 digits, giving -1; equal runs
            // such as "007" and "7" go on to the text after them.
            if (ei - si != ej - sj)
                return Sign(qint64(ei - si) - qint64(ej - sj));
            // Runs of equal length compare digit by digit; compare may return any magnitude, hence
            // Sign.
            const int c = QStringView(a).sliced(si, ei - si).compare(QStringView(b).sliced(sj, ej - sj));
            if (c != 0)
                return Sign(c);
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return Sign(int(a[i].unicode()) - int(b[j].unicode()));
        ++i;
        ++j;
    }
    // When one text runs out, the one with characters left is larger; if both run out together the
    // result is 0.
    return Sign(qint64(a.size() - i) - qint64(b.size() - j));
}

int NaturalSortCompare(const QStringList& List, int Index1, int Index2)
{
    return NaturalCompareText(List.at(Index1), List.at(Index2));
}

QString FormatDuration(bool MinutesOnlyUnderOneHour, bool Short, double Duration)
{
    const qint64 s = DurationSeconds(Duration);
    // Example: 5400 s gives 30 minutes and 1 hour, "1 h 30 m"; 1500 s with MinutesOnlyUnderOneHour
    // gives "25 m".
    const qint64 minutes = s / 60 % 60;
    if (s < 3600 && MinutesOnlyUnderOneHour)
        return Format(Short ? "%d m" : "%d min", {minutes});
    return Format(Short ? "%d h %d m" : "%d hours %d min", {s / 3600, minutes});
}

QString FormatDurationClock(bool WithSeconds, double Duration)
{
    const qint64 s = DurationSeconds(Duration);
    if (WithSeconds)
        return Format("%.2d:%.2d:%.2d", {s / 3600, s / 60 % 60, s % 60});
    return Format("%.2d:%.2d", {s / 3600, s / 60 % 60});
}

QString FormatDateTimeDef(const QString& Format, const QString& Default, TDateTime DateTime)
{
    if (!(DateTime > 30000))
        return Default;
    try {
        return FormatDateTime(Format, DateTime);
    } catch (...) {
        return Default;
    }
}

int GetPeriodNumber(TZentavoPeriodType PeriodType, int Week, TDateTime Date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(Date, year, month, day);
    switch (PeriodType) {
    case ptDay:
        return int(DateOf(Date));
    case ptWeek: {
        // The ISO week-numbering year, so the days around New Year share their week's period.
        int isoYear = year;
        const int isoWeek = WeekOfTheYear(Date, isoYear);
        // Example: Friday 1 January 2021 lies in ISO week 53 of 2020, so its period is 202053. A
        // nonzero Week replaces only the week and keeps the ISO year.
        return isoYear * 100 + (Week != 0 ? Week : isoWeek);
    }
    case ptMonth:
        return year * 100 + month;
    case ptQuarter:
        // Months 1-3 give 1 and months 10-12 give 4, so November 2024 gives 202404.
        return year * 100 + (month - 1) / 3 + 1;
    case ptYear:
        return year;
    default:
        return 0;
    }
}

QString PeriodToStr(int Period, TZentavoPeriodType PeriodType, bool Long)
{
    // For ptDay and ptYear the whole Period is used instead of these two parts.
    const QString y = QString::number(Period / 100);
    const int n = Period % 100;
    const TFormatSettings& fs = FormatSettings();
    switch (PeriodType) {
    case ptDay:
        return FormatDateTime(fs.LongDateFormat, TDateTime(Period));
    case ptWeek:
        return y + (Long ? QStringLiteral(" week ") : QStringLiteral(" wk")) + QString::number(n);
    case ptMonth: {
        const QStringList& names = Long ? fs.LongMonthNames : fs.ShortMonthNames;
        // A month index outside the names list is shown as its number.
        const QString name = (n >= 1 && n <= names.size()) ? names[n - 1] : QString::number(n);
        // Long puts the name before the year; short puts the year first.
        return Long ? name + QLatin1Char(' ') + y : y + QLatin1Char(' ') + name;
    }
    case ptQuarter:
        return y + (Long ? QStringLiteral(" Quarter ") : QStringLiteral(" Q")) + QString::number(n);
    case ptYear:
        return QString::number(Period);
    default:
        return QStringLiteral("(all)");
    }
}

QString DefaultActivityDescription()
{
    return QStringLiteral("New...");
}
