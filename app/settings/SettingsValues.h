#pragma once

#include <QString>
#include <QStringList>

// The settings page's lists and how stored values map to their entries, without widgets.

struct TSettingsChoice
{
    QStringList Texts;
    QList<int> Values;  // the stored value of each entry
};

const TSettingsChoice& ReminderIntervalChoice();      // minutes
const TSettingsChoice& DefaultDurationChoice();       // minutes
const TSettingsChoice& MinimumDurationChoice();       // seconds
const TSettingsChoice& IdleReminderTimeOutChoice();   // minutes
const TSettingsChoice& MinimumSyncIntervalChoice();   // minutes

// The entry shown for a stored value (ranges between the entries round to the nearest one;
// values outside fall to the entry the setting treats as its default).
int ReminderIntervalIndex(int Minutes);
int DefaultDurationIndex(int Minutes);
int MinimumDurationIndex(int Seconds);
int IdleReminderTimeOutIndex(int Minutes);
int MinimumSyncIntervalIndex(int Minutes);

// "(auto)" (any case) and texts without a number store 0; 0 shows as "(Auto)".
int GridFontSizeFromText(const QString& Text);
QString GridFontSizeText(int Size);
// "(Standaard)" stores the empty name; the empty name shows as "(Standaard)".
QString GridFontNameFromText(const QString& Text);
QString GridFontNameText(const QString& Stored);
// The number at the start of "14 days (two weeks)"; shown as "%d Days".
int DuePeriodFromText(const QString& Text);
QString DuePeriodText(int Days);
