/*
 * Pure rules behind the hour table, with no state of their own. They pick cell colors and formats
 * from an activity's facts, and work out how an edit of a time column moves the start and end.
 * They check moments against the calendar and cloud bounds, decide whether an activity's invoice
 * lets it change, split the table width among the columns, and word the questions and refusals
 * shown to the user. Callers gather the facts (RowFactsOf, TFormatFacts, TTimeFacts) and act on
 * the value returned. InvoiceStateIn feeds InvoiceGuardDecision, and RunInvoiceGuard carries out
 * its result through the Ask and ShowRefusal hooks.
 */
#include "app/mainwindow/HourTableRules.h"

#include "platform/core/ClockChange.h"
#include "platform/core/DateText.h"
#include "platform/core/Format.h"
#include "platform/core/TextFile.h"

#include "grid/GridDateTime.h"

#include <cstdlib>
#include "model/Invoices.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <algorithm>
#include <cmath>

namespace HourTable {

// Copies what CellColor needs into a plain value; Budget comes from the caller rather than from
// the activity.
TRowFacts RowFactsOf(const TZentavoActivity& Activity, int Row, bool Budget)
{
    TRowFacts f;
    f.Row = Row;
    f.Closed = Activity.StatusType() == ptsClosed;
    f.State = Activity.ActiveState();
    f.Budget = Budget;
    f.Start = Activity.StartTime();
    f.End = Activity.EndTime();
    f.Refused = Activity.Refused();
    return f;
}

// Precedence runs from the top. A refused row paints the empty-named column as a warning, and
// closed rows keep their closed color in every other column, so their column warnings never show.
// Otherwise the base color comes from the running state, then budget, then row parity, and a
// column warning may replace it. Example: odd row 3, inactive, not budget: clOddRow; in "Duration"
// with end 1.5 days after start it becomes clWarning.
TColor CellColor(const TRowFacts& Facts, const QString& Column, TDateTime NowTime)
{
    const bool odd = Facts.Row % 2 == 1;
    if (Facts.Refused && Column.isEmpty())
        return clWarning;
    if (Facts.Closed)
        return odd ? clClosedOdd : clClosedEven;
    TColor color;
    if (Facts.State == asActive)
        color = clRunningHere;
    else if (Facts.State == asRemote)
        color = clRunningElsewhere;
    else if (Facts.Budget)
        color = odd ? clBudgetOdd : clBudgetEven;
    else
        color = odd ? clOddRow : clEvenRow;
    // Since TDateTime counts days, these bounds mean more than one day for a duration and more
    // than 730 days from the start to now.
    if (Column == QLatin1String("Duration") && !Facts.Budget && DateTimeSpan(Facts.Start, Facts.End) > 1)
        color = clWarning;
    else if (Column == QLatin1String("EndTime") && DateTimeBefore(Facts.End, Facts.Start))
        color = clWarning;
    else if (Column == QLatin1String("StartDate") && DateTimeSpan(Facts.Start, NowTime) > 730)
        color = clWarning;
    return color;
}

// Shift is in seconds, as the division by SecsPerDay shows. Examples: -3600 gives 60 minutes, so
// "went back 1 hour" and a wall-clock end one hour before End; 7200 gives "2 hours"; 5400 gives
// "90 min"; 0 gives an empty note.
QString ClockChangeNote(TDateTime End, int Shift)
{
    if (Shift == 0)
        return QString();
    // Whole minutes only, so a shift under 60 seconds reads "0 min".
    const int minutes = std::abs(Shift) / 60;
    const QString moved = minutes == 60        ? QStringLiteral("1 hour")
                          : minutes % 60 == 0 ? Format("%d hours", {minutes / 60})
                                              : Format("%d min", {minutes});
    return Format(Shift < 0 ? "The clock went back %s while this entry ran. " : "The clock went forward %s while this entry ran. ",
                  {moved})
           + Format("It counts the time that passed: its end %s read %s on the wall clock.",
                    {TimeToStr(End), TimeToStr(IncDateTime(End, double(Shift) / SecsPerDay))});
}

// With no project selected every column is "_n.a." and disabled, whatever else holds. Later steps
// override earlier ones, so hidden prices replace the Price and Total format even for read-only
// users. A budget task shows its Duration in an hours format.
TCellFormat CellFormat(const TFormatFacts& Facts, const QString& Column, const QString& BaseFormat)
{
    TCellFormat r{BaseFormat, true};
    if (!Facts.ProjectSelected)
        return {QStringLiteral("_n.a."), false};
    const bool isStatus = Column == QLatin1String("Status");
    // Read-only users can edit no column, and Status and Task get the "$" format; personal and
    // restricted users lose only Status.
    if (Facts.UserType == utReadOnly) {
        r.Enabled = false;
        if (isStatus || Column == QLatin1String("Task"))
            r.Format = QStringLiteral("$");
    } else if ((Facts.UserType == utPersonal || Facts.UserType == utRestricted) && isStatus) {
        r.Format = QStringLiteral("$");
        r.Enabled = false;
    }
    const bool isPrice = Column == QLatin1String("Price");
    if (isPrice && Facts.PricesReadOnly)
        r.Enabled = false;
    if (Column == QLatin1String("Duration") && Facts.BudgetTask)
        r.Format = QStringLiteral("&h:0.0h");
    if ((isPrice || Column == QLatin1String("Total")) && Facts.PricesHidden)
        r.Format = QStringLiteral("_n.a.");
    return r;
}

// Returns which of start and end to set and whether to stop a running activity; nothing is applied
// here.
TTimeEdit ApplyTimeEdit(TTimeColumn Column, const TTimeFacts& Facts, TDateTime NewValue)
{
    TTimeEdit e;
    switch (Column) {
    case TTimeColumn::StartDate:
        e.SetStart = true;
        e.Start = NewValue;
        // A new start date carries the end along only when the kept duration differs from the
        // default and the activity is not running here.
        if (Facts.KeepDuration && Facts.State != asActive
            && std::fabs(Facts.Duration - Facts.DefaultDuration) >= TimeEpsilon) {
            e.SetEnd = true;
            e.End = IncDateTime(NewValue, Facts.Duration);
            e.EndShown = true;
        }
        break;
    case TTimeColumn::StartTime: {
        // A zero duration counts as the default, so an activity without an end never has its end
        // shifted. Example: 9:00 to 10:30 with KeepDuration, new start 9:15: the end moves by the
        // same 15 minutes to 10:45.
        const TDateTime duration = Facts.Duration < TimeEpsilon ? Facts.DefaultDuration : Facts.Duration;
        e.SetStart = true;
        e.Start = NewValue;
        // Unlike the start-date case, this needs asInactive, so an activity running elsewhere
        // keeps its end too.
        if (Facts.KeepDuration && Facts.State == asInactive
            && std::fabs(duration - Facts.DefaultDuration) >= TimeEpsilon) {
            e.SetEnd = true;
            e.End = IncDateTime(Facts.End, DateTimeSpan(Facts.Start, NewValue));
            e.EndShown = true;
        }
        break;
    }
    case TTimeColumn::EndDate:
    case TTimeColumn::EndTime:
        // Giving an end, or a duration below, stops an activity that is running here.
        e.Stop = Facts.State == asActive;
        e.SetEnd = true;
        e.End = NewValue;
        break;
    case TTimeColumn::Duration:
        e.Stop = Facts.State == asActive;
        e.SetEnd = true;
        e.End = IncDateTime(Facts.Start, NewValue);
        e.EndShown = true;
        break;
    }
    return e;
}

// Checks the start, then the end, and returns the first refusal; an absent moment is skipped and
// an empty result means both pass.
QString CalendarRefusal(std::optional<TDateTime> Start, std::optional<TDateTime> End, bool Cloud)
{
    // The date as the table shows dates: the locale's order with the whole year.
    auto shown = [](TDateTime Date) { return DateTimeToStr(QStringLiteral("Date"), Date, false); };
    for (const auto& [moment, what] : {std::pair{Start, "start"}, std::pair{End, "end"}}) {
        if (!moment)
            continue;
        // The data file keeps that one moment for "no time": an entry there would show times
        // and count nothing.
        if (std::fabs(*moment) < TimeEpsilon)
            return Format("The %s of this activity cannot be %s 00:00: the data file keeps that moment for \"no time\".",
                          {what, shown(0)});
        if (!IsCalendarDateTime(*moment)) {
            // Any moment outside the calendar that is not below its lower bound plus one day is
            // taken as lying past the upper end.
            const bool late = !(*moment < MinCalendarDateTime + 1);
            const QString bound = shown(late ? EncodeDate(9999, 12, 31) : EncodeDate(1, 1, 1));
            return Format("The %s of this activity would lie %s %s, outside the calendar.",
                          {what, late ? "after" : "before", bound});
        }
        if (Cloud && DateTimeBefore(*moment, CloudEarliestMoment))
            return Format("The %s of this activity would lie before %s, which the cloud cannot hold.",
                          {what, shown(CloudEarliestMoment)});
    }
    return QString();
}

QString RunningRewriteQuestion()
{
    return QStringLiteral("The pasted values change the times of the running activity (a new end stops it). Change them?");
}

QString NoStartRefusal()
{
    return QStringLiteral("This activity has no start time: set its In date and In time first.");
}

void StoredRowTimes(TDateTime StartDate, TDateTime StartTime, TDateTime EndDate, TDateTime EndTime,
                    TDateTime NowTime, TDateTime& Start, TDateTime& End)
{
    // Empty cells read as zero; a moment before 1899-12-30 is negative, not empty.
    Start = ComposeDateTime(StartDate, StartTime);
    // Example: both start cells empty and now 45000.6 give Start 45000.0, today at midnight; an
    // empty end then equals Start, so the duration is zero.
    if (std::fabs(Start) < TimeEpsilon)
        Start = std::trunc(NowTime);
    End = ComposeDateTime(EndDate, EndTime);
    if (std::fabs(End) < TimeEpsilon)
        End = Start;
}

// The task-price flag wins whatever the cell holds; a blank or whitespace-only cell falls back to
// the task's price.
TRowPrice StoredRowPrice(bool UseTaskPrice, const QString& PriceText)
{
    if (UseTaskPrice)
        return TRowPrice::LookupRemembered;
    return PriceText.trimmed().isEmpty() ? TRowPrice::LookupTask : TRowPrice::FromCell;
}

TInvoiceState InvoiceStateIn(const TZentavoInvoiceList* Invoices, const QString& Number)
{
    // No lookup happens for an empty number; a null invoice list makes every number Missing, and a
    // status outside the five listed gives Other.
    if (Number.isEmpty())
        return TInvoiceState::NoNumber;
    const TZentavoInvoice* invoice = Invoices ? Invoices->GetByName(Number) : nullptr;
    if (!invoice)
        return TInvoiceState::Missing;
    switch (invoice->Status()) {
    case isDraft: return TInvoiceState::Draft;
    case isSubmitted: return TInvoiceState::Submitted;
    case isApproved: return TInvoiceState::Approved;
    case isPaid: return TInvoiceState::Paid;
    case isRejected: return TInvoiceState::Rejected;
    }
    return TInvoiceState::Other;
}

// An edit against a draft passes silently and only a delete asks. Closed invoices refuse edits but
// let a delete go after a question. A missing invoice asks in a local project, asks a cloud owner
// or moderator, and refuses anyone else.
TGuardDecision InvoiceGuardDecision(TInvoiceState State, bool CloudProject, bool OwnerOrModerator, bool Deleting)
{
    switch (State) {
    case TInvoiceState::NoNumber:
    case TInvoiceState::Other:
        return {};
    case TInvoiceState::Draft:
        if (!Deleting)
            return {};
        return {TGuardAction::Ask,
                QStringLiteral("Changing this activity will change the associated draft invoice. Are you sure?")};
    case TInvoiceState::Submitted:
        // A submitted invoice keeps what was sent; only a restore to Draft takes the change in.
        return {TGuardAction::Ask, QStringLiteral("The associated invoice is submitted and keeps what it was sent "
                                                  "with; restore it to Draft to bill this change. Are you sure?")};
    case TInvoiceState::Approved:
    case TInvoiceState::Paid:
    case TInvoiceState::Rejected:
        if (Deleting)
            return {TGuardAction::Ask,
                    QStringLiteral("The associated invoice is closed. This means when you delete the corresponding "
                                   "activities, you cann't set the invoice back to an editable draft. Are you sure?")};
        return {TGuardAction::Refuse, QStringLiteral("The associated invoice is closed. Cannot change activity.")};
    case TInvoiceState::Missing:
        if (!CloudProject)
            return {TGuardAction::Ask,
                    QStringLiteral("The associated invoice cannot be found. Are you sure to continue editing?")};
        if (OwnerOrModerator)
            return {TGuardAction::Ask, QStringLiteral("The associated invoice is not available. Changing this activity "
                                                      "might change a remote invoice. Are you sure to continue?")};
        return {TGuardAction::Refuse, QStringLiteral("You cannot change activity.")};
    }
    return {};
}

// Ask and Refuse call the matching hook, so the hook for the action taken must be set; Allow
// touches neither.
bool RunInvoiceGuard(const TGuardDecision& Decision, const std::function<bool(const QString&)>& Ask,
                     const std::function<void(const QString&)>& ShowRefusal)
{
    switch (Decision.Action) {
    case TGuardAction::Allow:
        return true;
    case TGuardAction::Ask:
        return Ask(Decision.Text);
    case TGuardAction::Refuse:
        ShowRefusal(Decision.Text);
        return false;
    }
    return false;
}

// Width is given up in order: the invoice column first, then the end date, then both scroll bars.
// Example: width 800, scroll bar 20, others 600 leave 180 against MinFree 200. Invoice 80 with
// minimum 50 shrinks to max(50, 60) = 60, so free reaches 200 and the description gets 200.
TLayout LayoutColumns(const TLayoutInput& In)
{
    TLayout r{0, In.InvoiceWidth, In.EndDateWidth, false};
    int free = In.TableWidth - In.ScrollBarWidth - In.OtherColumns;
    if (free < In.MinFree && In.HasInvoice) {
        // The invoice column shrinks only by the shortfall and not below MinInvoice, unless it was
        // already narrower.
        r.InvoiceWidth = std::max(std::min(In.InvoiceWidth, In.MinInvoice), In.InvoiceWidth - (In.MinFree - free));
        free += In.InvoiceWidth - r.InvoiceWidth;
    }
    if (free < In.MinFree) {
        free += r.EndDateWidth;
        r.EndDateWidth = 0;
    } else if (free > In.ShowEndDateFree && r.EndDateWidth == 0) {
        r.EndDateWidth = In.EndDateDefault;
        free -= In.EndDateDefault;
    }
    // Narrowed while the table was small, the invoice column grows back once there is room; the
    // end date, hidden after it, comes back first.
    if (In.HasInvoice && r.EndDateWidth > 0 && free > In.MinFree && r.InvoiceWidth < In.InvoiceWanted) {
        const int grow = std::min(free - In.MinFree, In.InvoiceWanted - r.InvoiceWidth);
        r.InvoiceWidth += grow;
        free -= grow;
    }
    // When even that is too little, the description keeps MinFree and the grid scrolls both ways.
    if (free < In.MinFree) {
        free = In.MinFree;
        r.BothScrollBars = true;
    }
    r.DescriptionWidth = free;
    return r;
}

// Line breaks change between the editor's form and the stored form; EditorDescription goes the
// other way.
QString StoredDescription(const QString& EditorText)
{
    return StoredLineBreaks(EditorText);
}

QString EditorDescription(const QString& StoredText)
{
    return EditorLineBreaks(StoredText);
}

namespace {

// Only the singular or plural wording differs.
QString KeptReason(int Kept)
{
    return Kept == 1 ? QStringLiteral("the service holds it and you have no right to change it in this project.")
                     : QStringLiteral("the service holds them and you have no right to change them in this project.");
}

}  // namespace

// Empty when nothing is refused and nothing kept, so a plain delete asks nothing here. Example:
// Going 3, Refused 1, Kept 2 gives "Delete 3 entries? 1 of them the service refused: …" followed
// by "The other 2 selected entries stay: …".
QString DeleteQuestion(int Going, int Refused, int Kept)
{
    if (Refused <= 0 && Kept <= 0)
        return QString();
    QString text;
    // When every entry going was refused, the question names only those, without a total.
    if (Refused == Going)
        text = Refused == 1 ? QStringLiteral("Delete the entry the service refused? It exists only on this computer and "
                                             "cannot be restored.")
                            : Format("Delete %d entries the service refused? They exist only on this computer and "
                                     "cannot be restored.",
                                     {Refused});
    else
        text = Format("Delete %d entries? ", {Going})
            + (Refused == 1 ? QStringLiteral("1 of them the service refused: it exists only on this computer and "
                                             "cannot be restored.")
                            : Format("%d of them the service refused: they exist only on this computer and cannot be "
                                     "restored.",
                                     {Refused}));
    if (Kept == 1)
        text += QStringLiteral(" The other selected entry stays: ") + KeptReason(Kept);
    else if (Kept > 1)
        text += Format(" The other %d selected entries stay: ", {Kept}) + KeptReason(Kept);
    return text;
}

// The kept-entries wording alone, without a delete question.
QString DeleteKeepsText(int Kept)
{
    return (Kept == 1 ? QStringLiteral("The selected entry stays: ") : QStringLiteral("The selected entries stay: "))
        + KeptReason(Kept);
}

}  // namespace HourTable
