#pragma once

#include "platform/core/Types.h"

#include <QString>
#include <QStringList>

// Shared text and period helpers of the model.

enum TZentavoPeriodType : int { ptpNone, ptDay, ptWeek, ptMonth, ptQuarter, ptYear };

// Cuts S to MaxLength characters when it is longer (never inside a surrogate pair or a CR LF).
void TruncateText(QString& S, int MaxLength);
// The parts between the separators; the text after the last separator is always the last part,
// even when empty.
QStringList SplitByChar(const QString& Text, QChar Separator);

// -1, 0 or 1 in natural order ignoring case: runs of digits compare as numbers, every other
// character by its code ("item9" < "item10", "A2" = "a2", "ab" < "abc", "2ab" < "2b").
int NaturalCompareText(const QString& A, const QString& B);
// Sort callback: NaturalCompareText of two entries of List.
int NaturalSortCompare(const QStringList& List, int Index1, int Index2);

// Duration in days, shown to the second rounded: "%d m" / "%d min" under an hour with
// MinutesOnlyUnderOneHour, else "%d h %d m" / "%d hours %d min" (hours not limited to 24).
QString FormatDuration(bool MinutesOnlyUnderOneHour, bool Short, double Duration);
// "hh:mm:ss" or "hh:mm"; hours may exceed 24.
QString FormatDurationClock(bool WithSeconds, double Duration);
// DateTime in the classic date format Format when after 18 February 1982 (30000), else Default;
// Default as well when the format fails.
QString FormatDateTimeDef(const QString& Format, const QString& Default, TDateTime DateTime);

// The period number of Date: the day number, ISO year x 100 + ISO week (Week when not 0),
// year x 100 + month, year x 100 + quarter, the year; 0 for ptpNone.
int GetPeriodNumber(TZentavoPeriodType PeriodType, int Week, TDateTime Date);
// The text of a period number; "(all)" for ptpNone.
QString PeriodToStr(int Period, TZentavoPeriodType PeriodType, bool Long);

// The description of an activity started with no earlier one to copy it from.
QString DefaultActivityDescription();
