#pragma once

#include "platform/core/ObjectList.h"
#include "platform/core/Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TZentavo;
class TZentavoClientList;
class TZentavoProject;

// The rules of the project list that need no widget: headers and grouping, the filter with its
// search language and option scan, the rebuilt item sequence and the drop decisions.

enum TZentavoListBoxHeaderType : int { htGeneral, htArchived };
enum TZentavoListBoxGrouping : int { lbgNone, lbgClients, lbgCategory };
enum TZentavoListBoxFilterOption : int {
    lfoWithOpenHours,
    lfoWithoutOpenHours,
    lfoWithInvoices,
    lfoWithoutInvoices,
    lfoWithRecentActivity1m,
    lfoWithRecentActivity3m,
    lfoWithoutRecentActivity1m,
    lfoWithoutRecentActivity3m
};
using TZentavoListBoxFilterOptions = TSet<TZentavoListBoxFilterOption>;

// The key a project is grouped by: its client number or category; empty under lbgNone and for
// an archived project.
QString ProjectGroupKey(const TZentavoProject* Project, TZentavoListBoxGrouping Grouping);
// Group keys compare without case.
bool SameGroupKey(const QString& A, const QString& B);

// One group header row.
class TZentavoListBoxHeader
{
public:
    TZentavoListBoxHeader(const QString& aCaption, const QString& aTag, TZentavoListBoxGrouping aHeaderGroup,
                          TZentavoListBoxHeaderType aHeaderType);

    // An archived project matches only the archived header; any other matches a general header
    // whose Tag is its group key (case ignored).
    bool Match(const TZentavoProject* aProject, TZentavoListBoxGrouping Grouping) const;

    QString Caption;
    bool Open = true;
    TZentavoListBoxHeaderType HeaderType = htGeneral;
    TZentavoListBoxGrouping HeaderGroup = lbgNone;
    int Index = -1;
    QString Tag;
};

using TZentavoListBoxHeaderList = TObjectList<TZentavoListBoxHeader>;

// The filter panel's conditions.
class TZentavoListBoxFilter
{
public:
    // Adds to one of the three lists, kept sorted (case ignored) without duplicates; an empty
    // entry stands for "none".
    static void AddEntry(QStringList& List, const QString& Entry);

    bool IsEmpty() const
    {
        return SearchString.isEmpty() && Categories.isEmpty() && Clients.isEmpty() && Attributes.isEmpty() &&
               Options.IsEmpty();
    }
    void Clear() { *this = TZentavoListBoxFilter(); }

    QString SearchString;
    QStringList Categories;
    QStringList Clients;
    QStringList Attributes;
    TZentavoListBoxFilterOptions Options;
};

// One expression of the search box's language, parsed once per fill.
class TProjectSearch
{
public:
    enum TKind : int {
        skNone,
        skName,
        skNamePrefix,
        skAttributes,
        skDescription,
        skClientNumber,
        skClientName,
        skCategory,
        skStatus,
        skOpenStatus,
        skTask,
        skActivity,
        skEmpty,
        skActive,
        skOwner
    };

    explicit TProjectSearch(const QString& Text);

    TKind Kind() const { return fKind; }
    bool Negated() const { return fNegated; }
    const QString& Term() const { return fTerm; }
    // Whether the project stays visible.
    bool Matches(const TZentavoProject* Project) const;

    // How many activities, counted from the end of a project's list, the activity keywords read.
    static constexpr int RecentActivityCount = 50;

private:
    bool Test(const TZentavoProject* Project) const;
    bool AnyRecentActivity(const TZentavoProject* Project, bool OpenOnly, int Field) const;

    TKind fKind = skNone;
    bool fNegated = false;
    QString fTerm;
};

// What the option filters ask of a project's open activities.
struct TProjectActivityScan
{
    bool OpenHours = false;
    bool Invoiced = false;
    bool Recent1m = false;
    bool Recent3m = false;
};

// The "recent 1 month" limit: today's midnight less the number of days of the previous month.
TDateTime RecentMonthLimit(TDateTime aNow);
// The open activities (deleted ones too), newest first, until every answer is known.
TProjectActivityScan ScanProjectActivities(const TZentavoProject* Project, TDateTime aNow);
bool OptionsMatch(TZentavoListBoxFilterOptions Options, const TProjectActivityScan& Scan);

// The whole filter test of one project: the filter panel's conditions and the search box.
class TProjectFilterTest
{
public:
    TProjectFilterTest(const TZentavoListBoxFilter& Filter, const QString& SearchStringEx, TDateTime aNow);
    bool Passes(const TZentavoProject* Project) const;

private:
    const TZentavoListBoxFilter& fFilter;
    TProjectSearch fSearch;
    bool fHasSearch;
    QStringList fAttributes;  // ";entry;" in lower case, or empty for the "none" entry
    TDateTime fNow;
};

// The distinct non-empty group keys of the projects, sorted without case; of keys that differ
// only in case the first one met stands for all.
QStringList CollectGroupKeys(const std::vector<TZentavoProject*>& Projects, TZentavoListBoxGrouping Grouping);

// One row of the list: a header or a project.
struct TZentavoListBoxItem
{
    TZentavoListBoxHeader* Header = nullptr;
    TZentavoProject* Project = nullptr;
    QString Text;
};

// The list's rows and headers, rebuilt by Fill.
class TZentavoListBoxContent
{
public:
    TZentavoListBoxContent();

    // Filters and sorts the root's projects, regroups the headers (kept across fills by their
    // key) and lays out the rows. Returns the project to select: SelectProject when it is shown,
    // else the first shown project, else none. With Reveal a closed header over SelectProject
    // opens, so that the project asked for is shown.
    TZentavoProject* Fill(TZentavo* Root, const TZentavoListBoxFilter& Filter, const QString& SearchStringEx,
                          TZentavoListBoxGrouping Grouping, TZentavoProject* SelectProject, bool Reveal = false);

    const std::vector<TZentavoListBoxItem>& Items() const { return fItems; }
    int Count() const { return int(fItems.size()); }
    int IndexOfProject(const TZentavoProject* Project) const;
    TZentavoListBoxHeaderList& Headers() { return fHeaders; }
    TZentavoListBoxHeader* ProjectsHeader() const { return fHeaders.Items(0); }
    TZentavoListBoxHeader* ArchivedHeader() const;
    int ArchiveIndex() const { return fArchiveIndex; }
    int VisibleCount() const;
    // Drops every row (a project is about to leave).
    void ClearItems() { fItems.clear(); }

private:
    void RegroupHeaders(const QStringList& Keys, TZentavoListBoxGrouping Grouping, const TZentavoClientList* Clients);

    TZentavoListBoxHeaderList fHeaders;
    std::vector<TZentavoListBoxItem> fItems;
    int fArchiveIndex = -1;
};

// What a drop of the selected project does.
enum TProjectDropAction : int {
    pdaNone,
    pdaArchive,        // archive the project
    pdaUnarchive,      // unarchive it
    pdaSetArchived,    // take Archived and, when not archived, Key (drop on a project of the other kind)
    pdaSetGroupKey,    // its client number or category becomes Key
    pdaMove,           // move to MoveTo in the root's project list
    pdaSortedMessage   // reordering refused while the projects are sorted
};

struct TProjectDropDecision
{
    TProjectDropAction Action = pdaNone;
    bool Archived = false;
    QString Key;
    int MoveTo = -1;
};

// The decision for a drop of Source: on Header, on Target, or (both null) below the last row.
TProjectDropDecision DecideProjectDrop(TZentavo* Root, TZentavoProject* Source, const TZentavoListBoxHeader* Header,
                                       TZentavoProject* Target, TZentavoListBoxGrouping Grouping);
// Carries the decision out; True when anything changed. Setting a key never touches an
// archived project and does nothing under lbgNone.
bool ApplyProjectDrop(TZentavo* Root, TZentavoProject* Source, const TProjectDropDecision& Decision,
                      TZentavoListBoxGrouping Grouping);

extern const char* const SortedReorderMessage;
