/*
 * Plain rules behind the project page, without widgets: which actions each user type may take, the
 * default picture, the cloud status line and the sync refusal texts, the filter lists and their
 * conversion into the list box filter, and the client box's items. Callers pass the model root or
 * a project plus whatever state they have gathered, and get back values that the panels only
 * display. Index positions tie several parts together: the filter options' order gives the option
 * numbers, and the client box keeps its two fixed rows in front of the clients.
 */
#include "app/projects/ProjectPanelRules.h"

#include "cloud/sync/ZentavoCloud.h"
#include "model/Clients.h"
#include "model/Zentavo.h"
#include "platform/core/DateText.h"
#include "platform/core/Format.h"

#include <QPainter>

#include <algorithm>

// A type that is none of the five named here gets every right false except Export. A read-only
// user gets only Export and ShowInactive; a personal user may edit the table, add or delete and
// set timers in the past, but cannot change the name, the notes or the icon.
TProjectRights ProjectRights(TZentavoUserType Type)
{
    const bool owner = Type == utOwner, rw = Type == utReadWrite, ro = Type == utReadOnly,
               personal = Type == utPersonal, moderator = Type == utModerator;
    TProjectRights r;
    r.Look = owner || moderator;
    r.Export = true;
    r.Exchange = owner || rw || moderator;
    r.AddDelete = owner || rw || personal || moderator;
    r.CloseActivities = owner || rw || moderator;
    r.ShowInactive = owner || rw || ro || moderator;
    r.EditTable = owner || rw || personal || moderator;
    r.Notes = owner || rw || moderator;
    r.TimerInPast = owner || rw || personal || moderator;
    r.ChangeIcon = owner || moderator;
    return r;
}

QImage DefaultProjectImage(TColor Color)
{
    // 32 x 32 white; the top half and the bottom-left quarter take the colour, so only the
    // bottom-right quarter stays white.
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QColor c = ColorToQColor(Color);
    p.fillRect(QRect(0, 0, 32, 16), c);
    p.fillRect(QRect(0, 16, 16, 16), c);
    return image;
}

TDateTime LastSyncDateTime(int UnixSeconds)
{
    // Days since the Unix epoch plus a fixed day offset: 0 gives 25569.0 and 86400 seconds give
    // 25570.0.
    return double(UnixSeconds) / 86400.0 + 25569.0;
}

TCloudStatusLine CloudStatusLine(const TZentavoProject* Project, const TCloudStatusInput& In)
{
    TCloudStatusLine line;
    if (!Project)
        return line;
    // A project without a positive database ID is local. Its status line stays hidden unless a
    // cloud name is still waiting to be linked.
    if (Project->dbID() < 1)
    {
        // A "Make cloud" that a crash or a failed exchange left unfinished is carried on later.
        if (Project->PendingCloudName().isEmpty())
            return line;
        line.Visible = true;
        line.Text = QStringLiteral("The project waits to be linked to the cloud");
        line.Glyph = QChar(CloudGlyphCloud);
        line.TextColor = line.GlyphColor = clGray;
        return line;
    }
    line.Visible = true;
    // The checks run in order: connection, connection error, the project's own error, no sync yet,
    // up to date, other. The first one that matches decides the line.
    if (!In.Connected)
    {
        line.Glyph = QChar(CloudGlyphWarning);
        if (In.SignInRefused)
        {
            line.Text = QStringLiteral("No cloud access: the service refused the sign-in, please connect again in the "
                                       "cloud menu");
            line.TextColor = line.GlyphColor = clRed;
            return line;
        }
        line.Text = QStringLiteral("No cloud access...");
        line.TextColor = line.GlyphColor = clGray;
        return line;
    }
    if (In.LastCloudErrorCode != 0)
    {
        line.Text = QStringLiteral("Connection: ") + TZentavoCloud::CodeStr(In.LastCloudErrorCode);
        if (!In.StatusText.isEmpty())
            line.Text += QStringLiteral(" - ") + In.StatusText;
        line.Glyph = QChar(CloudGlyphWarning);
        line.TextColor = line.GlyphColor = clRed;
        return line;
    }
    const int error = Project->LastError();
    if (error < 0)
    {
        // What the service refused is told with the refusal.
        const QString info = Project->LastSyncInfo();
        // A synchronisation that failed tells its own words.
        if (info == SyncFailureText(error))
            line.Text = info;
        else
            line.Text = QStringLiteral("Project: ") + TZentavoCloud::CodeStr(error) + QStringLiteral(" - ")
                + (info.isEmpty() ? In.StatusText : info);
        line.Glyph = QChar(CloudGlyphWarning);
        line.TextColor = line.GlyphColor = clRed;
        return line;
    }
    if (Project->LastSyncTime() <= 0)
    {
        // Never answered yet: no date and no transfer figures to tell.
        line.Text = QStringLiteral("The project waits for its first synchronization");
        line.TextColor = line.GlyphColor = clGray;
        line.Glyph = QChar(CloudGlyphCloud);
        return line;
    }
    const QString time = DateTimeToStr(LastSyncDateTime(Project->LastSyncTime()));
    // Only error 0 shows as up to date, green with a grey check. A positive error falls through to
    // the grey neutral line below.
    if (error == 0)
    {
        line.Text = Format("Project is up to date. %s (last sync: %s) - %s",
                           {Project->LastSyncInfo(), time, In.StatusText});
        line.TextColor = clGreen;
        line.Glyph = QChar(CloudGlyphCheck);
        line.GlyphColor = clGray;
        return line;
    }
    line.Text = Format("%s (last sync: %s) - %s", {Project->LastSyncInfo(), time, In.StatusText});
    line.TextColor = line.GlyphColor = clGray;
    line.Glyph = QChar(CloudGlyphCloud);
    return line;
}

QString GlyphSyncRefusal(const TZentavoProject* Project, int ConnectionMode)
{
    // An empty result means the glyph may start a sync. The pending link is checked first because
    // such a project also has a database ID below 1.
    if (Project && Project->dbID() < 1 && !Project->PendingCloudName().isEmpty())
        return QStringLiteral("Not synchronized: the project waits to be linked to the cloud; this is carried on "
                              "when the service answers");
    if (!Project || Project->dbID() < 1)
        return QStringLiteral("This project is not shared through Zentavo Cloud");
    switch (ConnectionMode) {
    case cmConnected:
        return QString();
    case cmDisconnectedByError:
        return QStringLiteral("Not synchronized: the cloud sign-in failed, please connect again in the cloud menu");
    default:
        return QStringLiteral("Not synchronized: Zentavo is not connected to cloud, please connect in the cloud menu");
    }
}

QString GlyphSyncFailure(int Code)
{
    // Code 0 is success and gives no text.
    return Code == 0 ? QString() : SyncFailureText(Code);
}

TCloudStatusLine RefusedStatusLine(const QString& Text)
{
    TCloudStatusLine line;
    line.Visible = true;
    line.Text = Text;
    line.Glyph = QChar(CloudGlyphWarning);
    line.TextColor = line.GlyphColor = clRed;
    return line;
}

QStringList FilterOptionTexts()
{
    // The order matters: BuildListFilter turns item i into filter option i.
    return {QStringLiteral("Projects with open hours"),
            QStringLiteral("Projects without open hours"),
            QStringLiteral("Projects with invoices"),
            QStringLiteral("Projects without invoices"),
            QStringLiteral("Projects with recent activity (<1 months)"),
            QStringLiteral("Projects with recent activity (<3 months)"),
            QStringLiteral("Projects without recent activity (>1 months)"),
            QStringLiteral("Projects without recent activity (>3 months)")};
}

TFilterCheckItems KeepCheckedStates(const TFilterCheckItems& Old, TFilterCheckItems New)
{
    for (TFilterCheckItem& item : New)
        item.Checked = std::any_of(Old.begin(), Old.end(),
                                   [&](const TFilterCheckItem& o) { return o.Checked && o.Text == item.Text; });
    return New;
}

TFilterCheckItems CategoryFilterItems(const TZentavo* Root)
{
    QStringList categories;
    for (const TZentavoProject* p : *Root->Projects())
        if (!p->Category().isEmpty() && !categories.contains(p->Category()))
            categories.append(p->Category());
    std::sort(categories.begin(), categories.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Item 0 is the "none" entry; BuildListFilter turns a check on it into an empty string.
    TFilterCheckItems items{{QStringLiteral("(No category)"), false, {}}};
    for (const QString& c : categories)
        items.push_back({c, false, {}});
    return items;
}

TFilterCheckItems AttributeFilterItems(const TZentavo* Root)
{
    QStringList attributes;
    Root->Projects()->GetAllAttributes(attributes);
    TFilterCheckItems items{{QStringLiteral("(No category)"), false, {}}};
    for (const QString& a : attributes)
        items.push_back({a, false, {}});
    return items;
}

TFilterCheckItems ClientFilterItems(const TZentavo* Root)
{
    // The clients keep their list order; each item carries its client number for BuildListFilter.
    TFilterCheckItems items{{QStringLiteral("(No client)"), false, {}}};
    for (const TZentavoClient* c : *Root->Clients())
        items.push_back({c->DisplayText(), false, c->Number()});
    return items;
}

TZentavoListBoxFilter BuildListFilter(const TFilterPanelState& State)
{
    TZentavoListBoxFilter f;
    f.SearchString = State.FilterText;
    auto add = [](QStringList& List, const TFilterCheckItems& Items, bool Numbers) {
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i].Checked)
                TZentavoListBoxFilter::AddEntry(List, i == 0 ? QString()
                                                             : (Numbers ? Items[i].ClientNumber : Items[i].Text));
    };
    add(f.Categories, State.Categories, false);
    add(f.Clients, State.Clients, true);
    add(f.Attributes, State.Attributes, false);
    // Options past the eighth are ignored.
    for (size_t i = 0; i < State.Options.size() && i < 8; ++i)
        if (State.Options[i].Checked)
            f.Options.Include(TZentavoListBoxFilterOption(i));
    return f;
}

TFilterHeader FilterHeaderFor(const TZentavoListBoxFilter& Filter)
{
    if (Filter.IsEmpty())
        return {QStringLiteral(" Filters"), false};
    return {QStringLiteral(" Filters (Click to reset)"), true};
}

TClientBoxItems ClientBoxItems(const TZentavo* Root, const TZentavoProject* Project)
{
    TClientBoxItems items;
    const TZentavoClientList* clients = Root->Clients();
    const QString number = Project ? Project->ClientNumber() : QString();
    // A client number not found among the clients is shown as "(Client N)" in the first row, so
    // the project's reference stays visible.
    if (!number.isEmpty() && !clients->GetClientByNumber(number))
        items.Texts.append(Format("(Client %s)", {number}));
    else
        items.Texts.append(QStringLiteral("(no client)"));
    items.Texts.append(QStringLiteral("[Add new client...]"));
    // Two empty numbers keep Numbers in step with Texts for the two fixed rows.
    items.Numbers << QString() << QString();
    // Clients are added from the last one to the first.
    for (int i = clients->Count() - 1; i >= 0; --i)
    {
        items.Texts.append(clients->Items(i)->DisplayText());
        items.Numbers.append(clients->Items(i)->Number());
    }
    return items;
}

int ClientBoxIndex(const TClientBoxItems& Items, const TZentavoProject* Project)
{
    if (!Project || Project->ClientNumber().isEmpty())
        return 0;
    // The search starts after the two fixed rows. A number that is not found gives 0, the row that
    // shows "(Client N)".
    for (int i = 2; i < Items.Numbers.count(); ++i)
        if (Items.Numbers[i] == Project->ClientNumber())
            return i;
    return 0;
}

bool ProjectHasPendingChanges(const TZentavoProject* Project)
{
    // Only cloud projects (database ID above 0) can have anything waiting to be sent.
    if (!Project || Project->dbID() <= 0)
        return false;
    // An image hash of "new", a changed description or any activity marked ToBeSent counts as a
    // pending change.
    if (Project->ImageHash() == QLatin1String("new") || Project->DescriptionChanged())
        return true;
    for (const TZentavoActivity* a : *Project->Activities())
        if (a->ToBeSent())
            return true;
    return false;
}

bool IsLocalRefused(const TZentavoActivity* Activity)
{
    // Refused and never stored in the cloud (database ID 0 or below).
    return Activity && Activity->Refused() && Activity->dbID() <= 0;
}

bool HasLocalRefused(const TZentavoProject* Project)
{
    return Project && std::any_of(Project->Activities()->begin(), Project->Activities()->end(), IsLocalRefused);
}
