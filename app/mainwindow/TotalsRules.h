#pragma once

// The totals under the hour table without widgets: the eight sums and the rows of the totals
// grid with the underspend/overspend rule.

#include <QString>

#include <optional>
#include <vector>

class TZentavoActivity;

namespace Totals {

// Durations in days, amounts as shown (0 while the project hides prices).
struct THourTotals
{
    double TotalHours = 0, TotalEuro = 0;          // standard and fixed-price tasks
    double TotalHoursOpen = 0, TotalEuroOpen = 0;  // the same, open only
    double BudgetHours = 0, BudgetEuro = 0;        // budget tasks
    double BudgetHoursOpen = 0, BudgetEuroOpen = 0;

    // Adds one shown activity (deleted ones count nothing).
    void Add(const TZentavoActivity& Activity);
};

// Budget against spent figures of one comparison.
struct TFigures
{
    double BudgetHours = 0, BudgetEuro = 0;
    double SpentHours = 0, SpentEuro = 0;
};

TFigures OpenFigures(const THourTotals& T);
// Budget and spent sums of a selection, whatever the status.
TFigures SelectionFigures(const std::vector<const TZentavoActivity*>& Activities);

// The rows 1, 2 and 4 of the totals grid; empty optionals are empty cells.
struct TTotalsRows
{
    std::optional<double> BudgetDuration, BudgetTotal;
    double SpentDuration = 0, SpentTotal = 0;
    bool Underspend = false;
    QString ResultCaption;  // "Underspend" or "Overspend"
    std::optional<double> ResultDuration, ResultTotal;
};

TTotalsRows TotalsRows(const TFigures& F);

}  // namespace Totals
