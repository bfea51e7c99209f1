/*
 * Maps the settings page's stored numbers to entries in its drop-down lists and parses or formats
 * the font and due-period texts. Each choice list is built once as a function-local static and
 * returned by reference, with its Texts and Values matched by index. The Index functions pick an
 * entry through StepIndex, whose bounds lie between neighbouring values, so a stored value rounds
 * to the nearest entry. The text parsers rely on LeadingNumber.
 */
#include "app/settings/SettingsValues.h"

#include "platform/core/Format.h"

#include <initializer_list>
#include <utility>

namespace {

// The entry of Value: Negative below 0, else the first (upper bound, entry) whose bound is not
// exceeded, else Above.
int StepIndex(int Value, std::initializer_list<std::pair<int, int>> Steps, int Above, int Negative)
{
    // Negative values are checked before the bounds, so they never match a first bound of 0.
    if (Value < 0)
        return Negative;
    // The bounds must rise, because the first bound that is not exceeded decides the entry.
    for (const auto& s : Steps)
        if (Value <= s.first)
            return s.second;
    return Above;
}

int LeadingNumber(const QString& Text)
{
    const QString t = Text.trimmed();
    int i = 0;
    // At most nine digits are read, so the result always fits an int: "1234567890" yields
    // 123456789.
    while (i < t.size() && t[i].isDigit() && i < 9)
        ++i;
    // Text that does not start with a digit gives 0, as "Days 14" does; "14 days (two weeks)"
    // gives 14.
    return i == 0 ? 0 : t.left(i).toInt();
}

}  // namespace

const TSettingsChoice& ReminderIntervalChoice()
{
    static const TSettingsChoice c{{"Disabled (default)", "5 minutes", "10 minutes ", "15 minutes", "30 minutes",
                                    "1 hour", "2 hours", "4 hours"},
                                   {0, 5, 10, 15, 30, 60, 120, 240}};
    return c;
}

const TSettingsChoice& DefaultDurationChoice()
{
    static const TSettingsChoice c{
        {"0 minutes", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "60 minutes (1 hour)"},
        {0, 5, 10, 15, 30, 60}};
    return c;
}

const TSettingsChoice& MinimumDurationChoice()
{
    static const TSettingsChoice c{{"0 Seconds", "5 Seconds", "15 Seconds", "30 Seconds", "1 minutes", "5 minutes",
                                    "10 minutes", "15 minutes", "30 minutes", "60 minutes (1 hour)"},
                                   {0, 5, 15, 30, 60, 300, 600, 900, 1800, 3600}};
    return c;
}

const TSettingsChoice& IdleReminderTimeOutChoice()
{
    static const TSettingsChoice c{{"None", "5 minutes (default)", "10 minutes", "15 minutes", "30 minutes",
                                    "60 minutes", "2 hours", "4 hours", "8 hours", "12 hours", "24 hours"},
                                   {0, 5, 10, 15, 30, 60, 120, 240, 480, 720, 1440}};
    return c;
}

const TSettingsChoice& MinimumSyncIntervalChoice()
{
    static const TSettingsChoice c{
        {"Manual sync", "1 minutes (default)", "2 minutes", "5 minutes", "10 minutes", "15 minutes"},
        {0, 1, 2, 5, 10, 15}};
    return c;
}

int ReminderIntervalIndex(int Minutes)
{
    // The bounds sit between the values: 8 passes 7, meets 12 and shows entry 2; anything above
    // 180 shows entry 7, "4 hours".
    return StepIndex(Minutes, {{0, 0}, {7, 1}, {12, 2}, {20, 3}, {45, 4}, {90, 5}, {180, 6}}, 7, 0);
}

int DefaultDurationIndex(int Minutes)
{
    return StepIndex(Minutes, {{0, 0}, {7, 1}, {12, 2}, {20, 3}, {45, 4}}, 5, 5);
}

int MinimumDurationIndex(int Seconds)
{
    // Seconds here; values above 7200 and negative values both show entry 1, "5 Seconds".
    return StepIndex(Seconds,
                     {{0, 0}, {10, 1}, {25, 2}, {45, 3}, {180, 4}, {450, 5}, {750, 6}, {1320, 7}, {2700, 8}, {7200, 9}},
                     1, 1);
}

int IdleReminderTimeOutIndex(int Minutes)
{
    return StepIndex(Minutes,
                     {{0, 0}, {7, 1}, {12, 2}, {20, 3}, {45, 4}, {90, 5}, {180, 6}, {320, 7}, {600, 8}, {1000, 9}}, 10,
                     10);
}

int MinimumSyncIntervalIndex(int Minutes)
{
    // The values 1 and 2 match exactly; 4 passes 2, meets 7 and shows "5 minutes".
    return StepIndex(Minutes, {{0, 0}, {1, 1}, {2, 2}, {7, 3}, {12, 4}, {20, 5}}, 1, 1);
}

int GridFontSizeFromText(const QString& Text)
{
    // The text is trimmed and compared in any case, so " (AUTO) " also stores 0.
    if (Text.trimmed().compare(QLatin1String("(auto)"), Qt::CaseInsensitive) == 0)
        return 0;
    return LeadingNumber(Text);
}

QString GridFontSizeText(int Size)
{
    return Size == 0 ? QStringLiteral("(Auto)") : QString::number(Size);
}

QString GridFontNameFromText(const QString& Text)
{
    // Only the exact untrimmed text maps to the empty name; any other text is stored trimmed.
    return Text == QLatin1String("(Standaard)") ? QString() : Text.trimmed();
}

QString GridFontNameText(const QString& Stored)
{
    return Stored.isEmpty() ? QStringLiteral("(Standaard)") : Stored;
}

int DuePeriodFromText(const QString& Text)
{
    return LeadingNumber(Text);
}

QString DuePeriodText(int Days)
{
    // This pairs with DuePeriodFromText: 14 shows as "14 Days", which reads back as 14.
    return Format("%d Days", {Days});
}
