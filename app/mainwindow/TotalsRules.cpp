/*
 * Sums activities into overall and open hours and amounts, kept apart for budget tasks and for all
 * other tasks, and turns one budget-against-spent comparison into the rows of the totals grid.
 * THourTotals gathers the sums one activity at a time through Add. OpenFigures builds a comparison
 * from its open sums. SelectionFigures builds one from a selection and checks neither Deleted nor
 * status. TotalsRows then derives the underspend or overspend result.
 */
#include "app/mainwindow/TotalsRules.h"

#include "model/Activities.h"

namespace Totals {

void THourTotals::Add(const TZentavoActivity& Activity)
{
    if (Activity.Deleted())
        return;
    const double hours = Activity.Duration();
    const double euro = Activity.DisplayEuro();
    const bool open = Activity.StatusType() == ptsOpen;
    if (Activity.TaskType() == ttBudget) {
        BudgetHours += hours;
        BudgetEuro += euro;
        if (open) {
            BudgetHoursOpen += hours;
            BudgetEuroOpen += euro;
        }
    } else {
        TotalHours += hours;
        TotalEuro += euro;
        if (open) {
            TotalHoursOpen += hours;
            TotalEuroOpen += euro;
        }
    }
}

TFigures OpenFigures(const THourTotals& T)
{
    return {T.BudgetHoursOpen, T.BudgetEuroOpen, T.TotalHoursOpen, T.TotalEuroOpen};
}

TFigures SelectionFigures(const std::vector<const TZentavoActivity*>& Activities)
{
    TFigures f;
    for (const TZentavoActivity* a : Activities) {
        if (a->TaskType() == ttBudget) {
            f.BudgetHours += a->Duration();
            f.BudgetEuro += a->DisplayEuro();
        } else {
            f.SpentHours += a->Duration();
            f.SpentEuro += a->DisplayEuro();
        }
    }
    return f;
}

TTotalsRows TotalsRows(const TFigures& F)
{
    TTotalsRows r;
    if (F.BudgetHours > 0)
        r.BudgetDuration = F.BudgetHours;
    if (F.BudgetEuro > 0)
        r.BudgetTotal = F.BudgetEuro;
    r.SpentDuration = F.SpentHours;
    r.SpentTotal = F.SpentEuro;
    // Underspend holds when there is no budget amount and spent hours stay below budget hours, or
    // when the budget amount exceeds the spent amount. Example: budget 500 against spent 600 gives
    // Overspend, with sign -1 and ResultTotal = -1 * (500 - 600) = 100.
    r.Underspend = (F.BudgetEuro < 1e-9 && F.SpentHours < F.BudgetHours) || F.BudgetEuro > F.SpentEuro;
    r.ResultCaption = r.Underspend ? QStringLiteral("Underspend") : QStringLiteral("Overspend");
    const double sign = r.Underspend ? 1 : -1;
    if (F.BudgetHours > 0)
        r.ResultDuration = sign * (F.BudgetHours - F.SpentHours);
    if (F.BudgetEuro > 0)
        r.ResultTotal = sign * (F.BudgetEuro - F.SpentEuro);
    return r;
}

}  // namespace Totals
