#pragma once

#include <optional>

// The hour table's rules without widgets: cell colours and formats, edit arithmetic, the
// write-back of a pasted or cleared row and the invoice guard's decisions.

#include "model/Activities.h"
#include "model/Projects.h"
#include "platform/core/Types.h"

#include <QString>

#include <functional>

class TZentavoInvoiceList;

namespace HourTable {

// Cell colours ($BBGGRR).
constexpr TColor clRunningHere = 0x0042E2EC;
constexpr TColor clRunningElsewhere = 0x00A2F0F5;
constexpr TColor clOddRow = 0x00FFFFFF;
constexpr TColor clEvenRow = 0x00F4F4F4;
constexpr TColor clBudgetOdd = 0x00FFD0D0;
constexpr TColor clBudgetEven = 0x00FFDADA;
constexpr TColor clWarning = 0x00A0A0FF;
constexpr TColor clClosedOdd = 0x00D4D4D4;
constexpr TColor clClosedEven = 0x00DFDFDF;

// Differences below this many days count as equal.
constexpr double TimeEpsilon = 1e-9;

// What a row's colour depends on.
struct TRowFacts
{
    int Row = 1;  // 1 for the first activity
    bool Closed = false;
    TZentavoActiveState State = asInactive;
    bool Budget = false;
    TDateTime Start = 0;
    TDateTime End = 0;  // now while the activity runs
    bool Refused = false;  // the service refused it: its row head is marked
};

TRowFacts RowFactsOf(const TZentavoActivity& Activity, int Row, bool Budget);

// Colour of the cell of the named column (value name; empty for column 0).
TColor CellColor(const TRowFacts& Facts, const QString& Column, TDateTime NowTime);
// Said on the end of an entry the program timed while the clock was put forward or back by
// Shift seconds (TZentavoActivity::ClockShift): its end is its start plus the time that passed,
// which the wall clock read otherwise. Empty without a shift.
QString ClockChangeNote(TDateTime End, int Shift);

// What a cell's format depends on.
struct TFormatFacts
{
    bool ProjectSelected = true;
    TZentavoUserType UserType = utOwner;
    bool PricesHidden = false;
    bool PricesReadOnly = false;
    bool BudgetTask = false;  // the row's task is a budget task
};

struct TCellFormat
{
    QString Format;
    bool Enabled = true;
};

// Format and enabled state of a cell whose column has the given base format.
TCellFormat CellFormat(const TFormatFacts& Facts, const QString& Column, const QString& BaseFormat);

// One cell edit of the time columns.
enum class TTimeColumn { StartDate, StartTime, EndDate, EndTime, Duration };

struct TTimeFacts
{
    TDateTime Start = 0;
    TDateTime End = 0;       // now while the activity runs
    TDateTime Duration = 0;  // 0 when unset or negative
    TZentavoActiveState State = asInactive;
    bool KeepDuration = false;
    TDateTime DefaultDuration = 1.0 / 24;  // days
};

struct TTimeEdit
{
    bool Stop = false;      // stop the activity (it runs here) before applying
    bool SetStart = false;
    TDateTime Start = 0;
    bool SetEnd = false;
    TDateTime End = 0;
    bool EndShown = false;  // "EndDate"/"EndTime" are shown again (else "Duration")
};

// NewValue: for the start and end columns the new start or end (date + time of the cells), for
// "Duration" the entered duration.
TTimeEdit ApplyTimeEdit(TTimeColumn Column, const TTimeFacts& Facts, TDateTime NewValue);

// Why a start and end would leave the calendar the program reads, or, in a cloud project, the
// times the service can hold ("" when both stay inside; none for a moment the edit leaves as it
// is): the refusal of an edit, with the bound as a date as the table shows it. 1899-12-30 00:00
// itself is refused too: stored, it means no time.
QString CalendarRefusal(std::optional<TDateTime> Start, std::optional<TDateTime> End, bool Cloud = false);

// The question before a paste, an import or a clear changes the running entry's times (which
// stops or moves it).
QString RunningRewriteQuestion();

// Why an entry stored without a start (0, no time) takes no end or duration before its start.
QString NoStartRefusal();

// The start and end a pasted or cleared row stores: a start of zero becomes today 0:00, an end
// of zero the start.
void StoredRowTimes(TDateTime StartDate, TDateTime StartTime, TDateTime EndDate, TDateTime EndTime,
                    TDateTime NowTime, TDateTime& Start, TDateTime& End);

// How a stored row gets its price.
enum class TRowPrice { LookupRemembered, FromCell, LookupTask };
TRowPrice StoredRowPrice(bool UseTaskPrice, const QString& PriceText);

// The invoice an activity refers to, as the guard sees it.
enum class TInvoiceState { NoNumber, Missing, Draft, Submitted, Approved, Paid, Rejected, Other };

// The state of the invoice of that number in the list (null: no invoices at all).
TInvoiceState InvoiceStateIn(const TZentavoInvoiceList* Invoices, const QString& Number);

enum class TGuardAction { Allow, Ask, Refuse };

struct TGuardDecision
{
    TGuardAction Action = TGuardAction::Allow;
    QString Text;  // the question or the refusal
};

// OwnerOrModerator: the user owns or moderates the (cloud) project.
TGuardDecision InvoiceGuardDecision(TInvoiceState State, bool CloudProject, bool OwnerOrModerator, bool Deleting);

// Runs a decision: Ask returns False only for the answer No; ShowRefusal tells a refusal.
bool RunInvoiceGuard(const TGuardDecision& Decision, const std::function<bool(const QString&)>& Ask,
                     const std::function<void(const QString&)>& ShowRefusal);

// Widths of the column layout; the thresholds are scaled by the caller (100, 200, 25, 75 at 96 dpi).
struct TLayoutInput
{
    int TableWidth = 0;
    int ScrollBarWidth = 0;
    int OtherColumns = 0;  // every column but "Description": its width + 1
    bool HasInvoice = false;
    int InvoiceWidth = 0;
    // The width the invoice column has when there is room (the user's or the default).
    int InvoiceWanted = 0;
    int EndDateWidth = 0;
    int MinFree = 100, ShowEndDateFree = 200, MinInvoice = 25, EndDateDefault = 75;
};

struct TLayout
{
    int DescriptionWidth = 0;
    int InvoiceWidth = 0;
    int EndDateWidth = 0;
    bool BothScrollBars = false;
};

TLayout LayoutColumns(const TLayoutInput& In);

// Descriptions are stored with CR LF; an editor gives LF (or a mix).
QString StoredDescription(const QString& EditorText);
// The editor shows LF only.
QString EditorDescription(const QString& StoredText);

// The question before a Delete: Going rows go, Refused of them are entries the service refused
// (they exist only here), Kept selected rows stay because the service holds them and the user may
// not change them. Empty when nothing needs asking.
QString DeleteQuestion(int Going, int Refused, int Kept);
// What a Delete that takes nothing says about the Kept selected rows.
QString DeleteKeepsText(int Kept);

}  // namespace HourTable
