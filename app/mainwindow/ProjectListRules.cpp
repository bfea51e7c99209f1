/*
 * Decides which of the root's projects the list shows, under which headers, and what a drag and
 * drop does to them. Fill runs every project through a TProjectFilterTest, which applies the
 * filter panel, the parsed search text and an activity scan. It sorts the kept projects, rebuilds
 * the group headers from their distinct keys, and then lays out rows header by header, each
 * project going under the first header that matches it. DecideProjectDrop only works out a
 * TProjectDropDecision. ApplyProjectDrop then carries it out on the model and reports whether
 * anything changed.
 */
#include "app/mainwindow/ProjectListRules.h"

#include "model/Activities.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <QSet>

#include <algorithm>

const char* const SortedReorderMessage = "Cannot rearange projects when sorted.";

namespace {

// Case-insensitive substring test for the keyword searches. Because an empty term matches nothing,
// a bare "tag:" keeps no project, and "tag:!" keeps every project.
bool ContainsText(const QString& Field, const QString& Term)
{
    // An empty term occurs nowhere.
    return !Term.isEmpty() && Field.contains(Term, Qt::CaseInsensitive);
}

// Exact case-insensitive match against any entry. An empty list gives false, so callers check for
// an empty list first when empty means "no restriction".
bool InList(const QStringList& List, const QString& Value)
{
    for (const QString& entry : List)
        if (entry.compare(Value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Pairs a lowercase search prefix with the kind of search it selects.
struct TKeyword
{
    const char* Text;
    TProjectSearch::TKind Kind;
};

// Tried in this order.
const TKeyword Keywords[] = {
    {"tag:", TProjectSearch::skAttributes},       {"attr:", TProjectSearch::skAttributes},
    {"attribute:", TProjectSearch::skAttributes}, {"info:", TProjectSearch::skDescription},
    {"description:", TProjectSearch::skDescription}, {"clientnr:", TProjectSearch::skClientNumber},
    {"client:", TProjectSearch::skClientName},    {"category:", TProjectSearch::skCategory},
    {"status:", TProjectSearch::skStatus},        {"openstatus:", TProjectSearch::skOpenStatus},
    {"task:", TProjectSearch::skTask},            {"activity:", TProjectSearch::skActivity},
    {"empty:", TProjectSearch::skEmpty},          {"active:", TProjectSearch::skActive},
    {"act:", TProjectSearch::skActive},           {"owner:", TProjectSearch::skOwner},
};

// Picks which activity text AnyRecentActivity compares. It is passed as a plain int.
enum TActivityField : int { afStatus, afTask, afDescription };

}  // namespace

// ---- groups and headers ------------------------------------------------------------------------

QString ProjectGroupKey(const TZentavoProject* Project, TZentavoListBoxGrouping Grouping)
{
    // Null and archived projects have no key, so they never form a group header of their own.
    if (!Project || Project->Archived())
        return QString();
    switch (Grouping)
    {
    case lbgClients: return Project->ClientNumber();
    case lbgCategory: return Project->Category();
    // Without grouping every live project gets the empty key, which equals the empty Tag of the
    // fixed "Projects" header.
    case lbgNone: break;
    }
    return QString();
}

bool SameGroupKey(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Only the archived header starts closed. Fill leaves the rows under a closed header out unless a
// search is active.
TZentavoListBoxHeader::TZentavoListBoxHeader(const QString& aCaption, const QString& aTag,
                                             TZentavoListBoxGrouping aHeaderGroup,
                                             TZentavoListBoxHeaderType aHeaderType)
    : Caption(aCaption), Open(aHeaderType != htArchived), HeaderType(aHeaderType), HeaderGroup(aHeaderGroup), Tag(aTag)
{
}

// An archived project belongs to the archived header alone, and the archived header takes nothing
// else. Other headers compare keys without case, so a project with client "c1" falls under a
// header tagged "C1".
bool TZentavoListBoxHeader::Match(const TZentavoProject* aProject, TZentavoListBoxGrouping Grouping) const
{
    if (!aProject)
        return false;
    if (aProject->Archived())
        return HeaderType == htArchived;
    if (HeaderType == htArchived)
        return false;
    // Keys were collected without case, so the header stands for every spelling of its key.
    return SameGroupKey(ProjectGroupKey(aProject, Grouping), Tag);
}

// Returns the distinct non-empty keys in case-insensitive order, keeping the first spelling met.
// For projects keyed "b", "A", "a" this gives "A", "b". Projects with empty keys add nothing,
// because they fall under the general header.
QStringList CollectGroupKeys(const std::vector<TZentavoProject*>& Projects, TZentavoListBoxGrouping Grouping)
{
    QStringList keys;
    if (Grouping == lbgNone)
        return keys;
    QSet<QString> seen;
    for (const TZentavoProject* p : Projects)
    {
        const QString key = ProjectGroupKey(p, Grouping);
        if (key.isEmpty())
            continue;
        // Case folding makes "Acme" and "ACME" count as one key.
        const QString folded = key.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        keys.append(key);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

// ---- filter ------------------------------------------------------------------------------------

void TZentavoListBoxFilter::AddEntry(QStringList& List, const QString& Entry)
{
    // Keeps List in case-insensitive order, provided it already was. For ["Alpha", "Gamma"],
    // "beta" goes in at position 1, and "ALPHA" is not added.
    const auto at = std::lower_bound(List.begin(), List.end(), Entry, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (at != List.end() && at->compare(Entry, Qt::CaseInsensitive) == 0)
        return;
    List.insert(at, Entry);
}

TProjectSearch::TProjectSearch(const QString& Text)
{
    // With empty text nothing is set, so the search keeps its initial kind and term.
    if (Text.isEmpty())
        return;
    QString text = Text.toLower();
    // The first keyword that the lowercased text starts with decides the kind. The rest of the
    // text, minus an optional '!', is the term: "status:!done" becomes a negated status search for
    // "done".
    for (const TKeyword& k : Keywords)
    {
        const QLatin1StringView keyword(k.Text);
        if (!text.startsWith(keyword))
            continue;
        fKind = k.Kind;
        text.remove(0, keyword.size());
        if (text.startsWith(QLatin1Char('!')))
        {
            fNegated = true;
            text.remove(0, 1);
        }
        fTerm = text;
        return;
    }
    // A leading quote asks for a name prefix. Every quote in the text is removed, so "\"web"
    // searches names starting with "web".
    if (text.startsWith(QLatin1Char('"')))
    {
        fKind = skNamePrefix;
        fTerm = text.remove(QLatin1Char('"'));
    }
    else
    {
        fKind = skName;
        fTerm = text;
    }
}

// The negation flips the kind's test. For example, "empty:!" keeps the projects that do have
// activities.
bool TProjectSearch::Matches(const TZentavoProject* Project) const
{
    if (fKind == skNone)
        return true;
    return Test(Project) != fNegated;
}

// Walks only the newest RecentActivityCount activities, newest first; a shorter list is walked
// whole. Deleted activities are skipped, and so are closed ones when OpenOnly is set.
bool TProjectSearch::AnyRecentActivity(const TZentavoProject* Project, bool OpenOnly, int Field) const
{
    if (fTerm.isEmpty())
        return false;
    const TZentavoActivityList& list = *Project->Activities();
    const int first = std::max(0, list.Count() - RecentActivityCount);
    for (int i = list.Count() - 1; i >= first; --i)
    {
        const TZentavoActivity* a = list.Items(i);
        if (a->Deleted() || (OpenOnly && a->StatusType() == ptsClosed))
            continue;
        const QString& field = Field == afStatus ? a->Status() : Field == afTask ? a->TaskName() : a->Description();
        if (ContainsText(field, fTerm))
            return true;
    }
    return false;
}

// The name kinds call QString directly, so an empty term (text of a lone quote) matches every
// name. The other text kinds go through ContainsText, which matches none.
bool TProjectSearch::Test(const TZentavoProject* Project) const
{
    switch (fKind)
    {
    case skNone: return true;
    case skName: return Project->Name().contains(fTerm, Qt::CaseInsensitive);
    case skNamePrefix: return Project->Name().startsWith(fTerm, Qt::CaseInsensitive);
    case skAttributes: return ContainsText(Project->Attributes(), fTerm);
    case skDescription: return ContainsText(Project->Description(), fTerm);
    case skClientNumber: return ContainsText(Project->ClientNumber(), fTerm);
    case skClientName: return ContainsText(Project->ClientName(), fTerm);
    case skCategory: return ContainsText(Project->Category(), fTerm);
    case skStatus: return AnyRecentActivity(Project, false, afStatus);
    case skOpenStatus: return AnyRecentActivity(Project, true, afStatus);
    case skTask: return AnyRecentActivity(Project, true, afTask);
    case skActivity: return AnyRecentActivity(Project, true, afDescription);
    // These last three kinds ignore the term entirely.
    case skEmpty: return Project->Activities()->IsEmpty();
    case skActive: return Project->Active();
    case skOwner: return Project->IsProjectOwner();
    }
    return true;
}

// Goes back from aNow's date by the length of the previous month. In March of a non-leap year that
// is 28 days. In January, December of the year before supplies 31, because the month wraps and the
// year drops.
TDateTime RecentMonthLimit(TDateTime aNow)
{
    int year, month, day;
    DecodeDate(aNow, year, month, day);
    if (--month < 1)
    {
        month = 12;
        --year;
    }
    return DateOf(aNow) - DaysInAMonth(year, month);
}

// Looks only at open activities, newest first. Any open activity sets OpenHours, and one with an
// invoice number sets Invoiced. A start after a limit sets the matching Recent flag. The one-month
// limit follows the calendar, while the three-month limit is a fixed 91 back from aNow.
TProjectActivityScan ScanProjectActivities(const TZentavoProject* Project, TDateTime aNow)
{
    TProjectActivityScan scan;
    const TDateTime limit1m = RecentMonthLimit(aNow);
    const TDateTime limit3m = aNow - 91;
    const TZentavoActivityList& list = *Project->Activities();
    for (int i = list.Count() - 1; i >= 0; --i)
    {
        const TZentavoActivity* a = list.Items(i);
        if (a->StatusType() != ptsOpen)
            continue;
        scan.OpenHours = true;
        if (!a->InvoiceNumber().isEmpty())
            scan.Invoiced = true;
        const TDateTime start = a->StartTime();
        if (DateTimeBefore(limit1m, start))
            scan.Recent1m = true;
        if (DateTimeBefore(limit3m, start))
            scan.Recent3m = true;
        // Once all three flags are set (OpenHours already is), older activities cannot change the
        // result.
        if (scan.Invoiced && scan.Recent1m && scan.Recent3m)
            break;
    }
    return scan;
}

// Every option that is set demands its flag, and an empty set passes. Setting both
// lfoWithOpenHours and lfoWithoutOpenHours can never pass, since one of the pair is always unmet.
bool OptionsMatch(TZentavoListBoxFilterOptions Options, const TProjectActivityScan& Scan)
{
    const std::pair<TZentavoListBoxFilterOption, bool> required[] = {
        {lfoWithOpenHours, Scan.OpenHours},        {lfoWithoutOpenHours, !Scan.OpenHours},
        {lfoWithInvoices, Scan.Invoiced},          {lfoWithoutInvoices, !Scan.Invoiced},
        {lfoWithRecentActivity1m, Scan.Recent1m},  {lfoWithRecentActivity3m, Scan.Recent3m},
        {lfoWithoutRecentActivity1m, !Scan.Recent1m}, {lfoWithoutRecentActivity3m, !Scan.Recent3m},
    };
    for (const auto& [option, met] : required)
        if (Options.Contains(option) && !met)
            return false;
    return true;
}

// Each attribute entry is lowercased and wrapped in ';' for whole-entry matching. An empty entry
// is kept empty, and in Passes it stands for "no attributes".
TProjectFilterTest::TProjectFilterTest(const TZentavoListBoxFilter& Filter, const QString& SearchStringEx, TDateTime aNow)
    : fFilter(Filter), fSearch(SearchStringEx), fHasSearch(!SearchStringEx.isEmpty()), fNow(aNow)
{
    for (const QString& e : Filter.Attributes)
        fAttributes.append(e.isEmpty() ? QString() : QLatin1Char(';') + e.toLower() + QLatin1Char(';'));
}

// Tests run in this order, and the first one that fails rejects the project. The activity scan,
// which may walk every activity, runs last and only when options are set.
bool TProjectFilterTest::Passes(const TZentavoProject* Project) const
{
    if (!fFilter.SearchString.isEmpty() && !Project->Name().contains(fFilter.SearchString, Qt::CaseInsensitive))
        return false;
    if (fHasSearch && !fSearch.Matches(Project))
        return false;
    if (!fFilter.Categories.isEmpty() && !InList(fFilter.Categories, Project->Category()))
        return false;
    if (!fFilter.Clients.isEmpty() && !InList(fFilter.Clients, Project->ClientNumber()))
        return false;
    if (!fAttributes.isEmpty())
    {
        // Wrapping the project's ';'-separated attributes in ';' makes ";web;" match "a;web;b" but
        // not "webshop". An empty filter entry matches only a project whose attributes are empty,
        // giving ";;".
        const QString all = QLatin1Char(';') + Project->Attributes().toLower() + QLatin1Char(';');
        bool found = false;
        for (const QString& e : fAttributes)
            if (e.isEmpty() ? all == QStringLiteral(";;") : all.contains(e))
            {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    if (!fFilter.Options.IsEmpty() && !OptionsMatch(fFilter.Options, ScanProjectActivities(Project, fNow)))
        return false;
    return true;
}

// ---- content -----------------------------------------------------------------------------------

TZentavoListBoxContent::TZentavoListBoxContent()
{
    // These two fixed headers have no grouping, so RegroupHeaders never removes them. Group
    // headers are inserted between them, which keeps "Projects" first and "Archived projects"
    // last.
    fHeaders.Add(std::make_unique<TZentavoListBoxHeader>(QStringLiteral("Projects"), QString(), lbgNone, htGeneral));
    fHeaders.Add(std::make_unique<TZentavoListBoxHeader>(QStringLiteral("Archived projects"), QString(), lbgNone,
                                                          htArchived));
}

TZentavoListBoxHeader* TZentavoListBoxContent::ArchivedHeader() const
{
    for (TZentavoListBoxHeader* h : fHeaders)
        if (h->HeaderType == htArchived)
            return h;
    return nullptr;
}

// Header rows carry a null project, so a null argument returns -1 at once instead of finding a
// header row.
int TZentavoListBoxContent::IndexOfProject(const TZentavoProject* Project) const
{
    if (!Project)
        return -1;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].Project == Project)
            return int(i);
    return -1;
}

int TZentavoListBoxContent::VisibleCount() const
{
    return int(std::count_if(fItems.begin(), fItems.end(), [](const TZentavoListBoxItem& i) { return i.Project; }));
}

// Replaces the group headers with one header per key, in Keys order. A header of the same grouping
// and key (compared without case) is reused, so its open or closed state survives a refill.
// Headers left in taken, including those of another grouping, are freed on return.
void TZentavoListBoxContent::RegroupHeaders(const QStringList& Keys, TZentavoListBoxGrouping Grouping,
                                            const TZentavoClientList* Clients)
{
    std::vector<std::unique_ptr<TZentavoListBoxHeader>> taken;
    // The loop runs backwards so that extracting a header does not shift the indices still to be
    // visited.
    for (int i = fHeaders.Count() - 1; i >= 0; --i)
        if (fHeaders.Items(i)->HeaderGroup != lbgNone)
            taken.push_back(fHeaders.ExtractAt(i));
    int at = 1;  // right after "Projects"
    for (const QString& key : Keys)
    {
        std::unique_ptr<TZentavoListBoxHeader> header;
        for (auto& t : taken)
            if (t && t->HeaderGroup == Grouping && SameGroupKey(t->Tag, key))
            {
                header = std::move(t);
                break;
            }
        QString caption = key;
        if (Grouping == lbgClients)
        {
            const TZentavoClient* client = Clients ? Clients->GetClientByNumber(key) : nullptr;
            // A client number with no client record still gets a caption, "key - (Unknown)".
            caption = client ? client->DisplayText() : Format("%s - %s", {key, QStringLiteral("(Unknown)")});
        }
        if (header)
        {
            // The reused header takes the key's current spelling and caption.
            header->Tag = key;
            header->Caption = caption;
        }
        else
            header = std::make_unique<TZentavoListBoxHeader>(caption, key, Grouping, htGeneral);
        fHeaders.Insert(at++, std::move(header));
    }
}

// Returns SelectProject if it received a row, otherwise the first project placed, or null when no
// project row exists. Reveal opens a closed header only if SelectProject passed the filter and
// belongs under it. While searching, closed headers show their rows but stay marked closed.
TZentavoProject* TZentavoListBoxContent::Fill(TZentavo* Root, const TZentavoListBoxFilter& Filter,
                                              const QString& SearchStringEx, TZentavoListBoxGrouping Grouping,
                                              TZentavoProject* SelectProject, bool Reveal)
{
    TZentavoProjectBaseList kept;
    const TProjectFilterTest test(Filter, SearchStringEx, Now());
    for (TZentavoProject* p : *Root->Projects())
        if (test.Passes(p))
            kept.Add(p);
    kept.SortBy(Root->SortMode());
    const std::vector<TZentavoProject*> projects(kept.begin(), kept.end());

    RegroupHeaders(CollectGroupKeys(projects, Grouping), Grouping, Root->Clients());

    fItems.clear();
    fItems.reserve(projects.size() + size_t(fHeaders.Count()));
    fArchiveIndex = -1;
    TZentavoProject* selection = nullptr;
    const bool searching = !SearchStringEx.isEmpty();
    // Marks each project once placed, so a project matching several headers appears only under the
    // first one.
    std::vector<bool> placed(projects.size(), false);
    for (TZentavoListBoxHeader* h : fHeaders)
    {
        // Records the header's own row index for later lookups.
        h->Index = int(fItems.size());
        if (h->HeaderType == htArchived)
            fArchiveIndex = h->Index;
        fItems.push_back({h, nullptr, h->Caption});
        if (!h->Open && !searching)
        {
            const bool holdsSelect = Reveal && SelectProject && h->Match(SelectProject, Grouping) &&
                                     std::find(projects.begin(), projects.end(), SelectProject) != projects.end();
            if (!holdsSelect)
                continue;
            h->Open = true;
        }
        for (size_t i = 0; i < projects.size(); ++i)
        {
            TZentavoProject* p = projects[i];
            if (placed[i] || !h->Match(p, Grouping))
                continue;
            placed[i] = true;
            fItems.push_back({nullptr, p, p->Name()});
            if (!selection || p == SelectProject)
                selection = p;
        }
    }
    return selection;
}

// ---- drag and drop -----------------------------------------------------------------------------

TProjectDropDecision DecideProjectDrop(TZentavo* Root, TZentavoProject* Source, const TZentavoListBoxHeader* Header,
                                       TZentavoProject* Target, TZentavoListBoxGrouping Grouping)
{
    // Changes nothing; when no rule applies, the decision keeps its initial values. Dropping below
    // the last row or on the archived header archives a live project and ignores an archived one.
    TProjectDropDecision d;
    if (!Source)
        return d;
    // Below the last row or on the archived header.
    if ((!Header && !Target) || (Header && Header->HeaderType == htArchived))
    {
        if (!Source->Archived())
            d.Action = pdaArchive;
        return d;
    }
    TZentavoProjectList& list = *Root->Projects();
    // On a header, an archived source is unarchived, and a source from another group takes the
    // header's key. A source already in that group moves to the root-list position of the group's
    // first live project. Without grouping this is the first live project, since the "Projects"
    // header has the empty Tag.
    if (Header)
    {
        if (Source->Archived())
            d.Action = pdaUnarchive;
        else if (Grouping != lbgNone && !SameGroupKey(ProjectGroupKey(Source, Grouping), Header->Tag))
        {
            d.Action = pdaSetGroupKey;
            d.Key = Header->Tag;
        }
        else
        {
            for (int i = 0; i < list.Count(); ++i)
            {
                TZentavoProject* p = list.GetProject(i);
                if (!p->Archived() && SameGroupKey(ProjectGroupKey(p, Grouping), Header->Tag))
                {
                    d.MoveTo = i;
                    break;
                }
            }
            if (d.MoveTo >= 0 && d.MoveTo != list.IndexOf(Source))
                d.Action = pdaMove;
        }
        return d;
    }
    if (Target == Source)
        return d;
    // Crossing the archive boundary takes the target's archived state and key. The key is empty
    // when the target is archived, and it is not applied then.
    if (Source->Archived() != Target->Archived())
    {
        d.Action = pdaSetArchived;
        d.Archived = Target->Archived();
        d.Key = ProjectGroupKey(Target, Grouping);
    }
    else if (Grouping != lbgNone && !SameGroupKey(ProjectGroupKey(Source, Grouping), ProjectGroupKey(Target, Grouping)))
    {
        d.Action = pdaSetGroupKey;
        d.Key = ProjectGroupKey(Target, Grouping);
    }
    else if (Root->SortMode() == smNone)
    {
        d.MoveTo = list.IndexOf(Target);
        d.Action = d.MoveTo >= 0 ? pdaMove : pdaNone;
    }
    else
        d.Action = pdaSortedMessage;
    return d;
}

namespace {

// Returns whether the project changed. Keys compare case-sensitively here, so dropping "acme" onto
// a header tagged "ACME" does rename it. Archived projects and lbgNone are refused.
bool SetGroupKey(TZentavoProject* Project, const QString& Key, TZentavoListBoxGrouping Grouping)
{
    if (Project->Archived())
        return false;
    switch (Grouping)
    {
    case lbgClients:
        if (Project->ClientNumber() == Key)
            return false;
        Project->SetClientNumber(Key);
        return true;
    case lbgCategory:
        if (Project->Category() == Key)
            return false;
        Project->SetCategory(Key);
        return true;
    case lbgNone: break;
    }
    return false;
}

}  // namespace

// Returns true only when the model was changed. A decision that no longer applies, such as
// archiving an already archived project, returns false.
bool ApplyProjectDrop(TZentavo* Root, TZentavoProject* Source, const TProjectDropDecision& Decision,
                      TZentavoListBoxGrouping Grouping)
{
    if (!Source)
        return false;
    switch (Decision.Action)
    {
    case pdaArchive:
    case pdaUnarchive:
    {
        const bool archive = Decision.Action == pdaArchive;
        if (Source->Archived() == archive)
            return false;
        Source->SetArchived(archive);
        return true;
    }
    case pdaSetArchived:
    {
        bool changed = false;
        if (Source->Archived() != Decision.Archived)
        {
            Source->SetArchived(Decision.Archived);
            changed = true;
        }
        // Unarchiving runs first because SetGroupKey refuses archived projects. SetGroupKey is
        // called before "|| changed" so the call is never skipped.
        if (!Decision.Archived)
            changed = SetGroupKey(Source, Decision.Key, Grouping) || changed;
        return changed;
    }
    case pdaSetGroupKey: return SetGroupKey(Source, Decision.Key, Grouping);
    case pdaMove:
    {
        TZentavoProjectList& list = *Root->Projects();
        const int from = list.IndexOf(Source);
        // The indices are checked against the list as it stands when the drop is applied, not when
        // it was decided.
        if (from < 0 || Decision.MoveTo < 0 || Decision.MoveTo >= list.Count() || from == Decision.MoveTo)
            return false;
        list.Move(from, Decision.MoveTo);
        return true;
    }
    case pdaNone:
    case pdaSortedMessage: break;
    }
    return false;
}
