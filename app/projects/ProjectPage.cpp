/*
 * Connects the main form's project page to the project model and cloud synchronization. The
 * constructor points the shared Actions object's callbacks at the form, and Build creates the
 * filter panel, list buttons, project panel, activity-bar additions and context menu. Build must
 * run before any method that touches Panel, the buttons or the menus; it ends by showing the empty
 * selection. Shared state is fPopupProject (the context menu's project, cleared by a model
 * subscription when that project is freed), fGlyphNote (a refusal or failure text kept while its
 * project, last sync time and connection mode are unchanged) and fSyncProjectID (read by the
 * deferred single-project sync).
 */
#include "app/projects/ProjectPage.h"

#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/projects/ProjectDialogs.h"
#include "cloud/sync/ZentavoCloud.h"
#include "controls/Indicator.h"
#include "controls/VelqorTransparentButton.h"
#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "reports/clients/ZentavoClientDialogUnit.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/core/Format.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The service name takes precedence; the URL is appended only when no name is set and the URL is
// overridden, otherwise the version stands alone.
QString VersionLabelText()
{
    QString text = QStringLiteral(ZENTAVO_VERSION);
    if (!CloudServiceName().isEmpty())
        text += Format(" - %s", {CloudServiceName()});
    else if (CloudURLOverridden())
        text += Format(" (%s)", {CloudURL()});
    return text;
}

TProjectPage::TProjectPage(TZentavoMainForm* Form, TZentavo* Root)
    : QObject(Form), Actions(Root), fForm(Form), fRoot(Root)
{
    // Any freeing change of the whole root, a replacement without a project, or the popup project
    // itself clears fPopupProject, so a context-menu action chosen afterwards gets null instead of
    // a freed project.
    fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) {
        if (!Change.Frees() || !fPopupProject)
            return;
        if (Change.Subject == csRoot || (Change.Action == caReplacing && !Change.Project) ||
            (Change.Subject == csProject && Change.Object == static_cast<const void*>(fPopupProject)))
            fPopupProject = nullptr;
    });
    Actions.DialogParent = Form;
    Actions.RefillList = [this](TZentavoProject* Select) { fForm->FillProjects(Select); };
    Actions.RefillTable = [this] {
        if (THourTable* t = fForm->HourTable())
            t->RefreshTable(true);
    };
    Actions.RefreshViews = [this] { fForm->RefreshProjects(true); };
    Actions.AskMergeTarget = [this](TZentavoProject* Source, bool& OpenOnly) {
        return TZentavoMergeForm::Execute(fRoot, Source, OpenOnly, fForm);
    };
    Actions.AskMoveTarget = [this](int Count, TZentavoProject* Source, bool IsCopy, bool& CreateNew) {
        return TMoveActivitiesForm::Execute(fRoot, Count, Source, IsCopy, CreateNew, fForm);
    };
    AskNewProject = [this](QString& Name, int& ID, bool EnableCloud) {
        return NewProject(Name, ID, EnableCloud, fForm) == nprOK;
    };
    // Returns false when AskNewProject has been cleared; the cloud option follows whether a cloud
    // connection is currently allowed.
    Actions.AskNewProject = [this](QString& Name, int& ID) {
        return AskNewProject && AskNewProject(Name, ID, fRoot->CloudConnectionAllowed());
    };
    // The indicator stays on until the full sync reports back; the list is then refilled with
    // nothing to select and the whole GUI updated.
    Actions.QueueFullSync = [this](const std::vector<TZentavoProject*>& Projects) {
        SetSyncIndicator(true);
        TZentavoCloudSynchronize::Create(Projects, smFull, fForm, [this](void*) {
            SetSyncIndicator(false);
            fForm->FillProjects(nullptr);
            fRoot->UpdateGUI(true);
        });
    };
    // Returns an empty number when the dialog is cancelled; after a new client the filter lists
    // are refilled so it appears there too.
    OnAddClient = [this] {
        TZentavoClient* client = TClientDialog::NewClient(fForm);
        if (!client)
            return QString();
        FillFilterLists();
        return client->Number();
    };
    Actions.OnInvoiceCreated = [this](const QString& Number) {
        if (OnInvoiceCreated)
            OnInvoiceCreated(Number);
    };

    // Single-shot, so the sync starts from the event loop 100 ms after the click returns; starting
    // it again before it fires restarts the wait, and only the latest fSyncProjectID is synced.
    tmSyncProject = new QTimer(this);
    tmSyncProject->setSingleShot(true);
    tmSyncProject->setInterval(100);
    connect(tmSyncProject, &QTimer::timeout, this, [this] {
        // The project is looked up by id because it may have gone in the meantime; then only the
        // indicator is switched off.
        TZentavoProject* p = fRoot->Projects()->GetByID(fSyncProjectID);
        if (!p)
        {
            SetSyncIndicator(false);
            return;
        }
        // The id is copied into the completion so a later click that changes fSyncProjectID cannot
        // redirect this sync's note; the project is looked up again there for the same reason.
        const int id = fSyncProjectID;
        TZentavoCloudSynchronize::Create({p}, smFull, fForm, [this, id](void* Sender) {
            const int response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
            if (TVqTransparentButton* cloud = fForm->CloudButton())
                cloud->StopAnimate();
            // The header's cloud tells the outcome.
            fForm->HandleCloudError(response, QString());
            SetSyncIndicator(false);
            // The click's failure stays told while nothing it speaks of changes.
            TellGlyphNote(fRoot->Projects()->GetByID(id), GlyphSyncFailure(response));
            // Refreshes the panel and action items for whatever the form now selects, which may
            // differ from the synced project.
            ProjectSelected(fForm->SelectedProject());
            fRoot->UpdateGUI(true);
        });
    });
}

TProjectPage::~TProjectPage() = default;

// Both widgets must carry a QVBoxLayout, since their layouts are cast without a check.
void TProjectPage::Build(QWidget* Navigation, QWidget* ProjectPage)
{
    // The filter panel sits under the search row, the buttons under the list.
    auto* nav = static_cast<QVBoxLayout*>(Navigation->layout());
    Filters = new TProjectFilterPanel(Navigation);
    Filters->setObjectName(QStringLiteral("pnlFilters"));
    // Index 1 places the filters directly below the first item of the navigation layout.
    nav->insertWidget(1, Filters);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(ScaleDPI(8), ScaleDPI(4), ScaleDPI(8), ScaleDPI(8));
    btnAddProject = new QPushButton(QStringLiteral("Add"), Navigation);
    btnAddProject->setObjectName(QStringLiteral("btnAddProject"));
    btnAddProject->setToolTip(QStringLiteral("Press here to start a new project"));
    btnDeleteProject = new QPushButton(QStringLiteral("Delete"), Navigation);
    btnDeleteProject->setObjectName(QStringLiteral("btnDeleteProject"));
    btnDeleteProject->setToolTip(
        QStringLiteral("Press here to delete the active project. The action cannot be undone.~Delete project"));
    // The caption is one glyph drawn with the icon font set just below.
    btnCloudProjects = new QPushButton(QString(QChar(0xF0C2)), Navigation);
    btnCloudProjects->setObjectName(QStringLiteral("btnCloudProjects"));
    QFont glyph(QStringLiteral("FontAwesome"));
    glyph.setPointSize(11);
    btnCloudProjects->setFont(glyph);
    btnCloudProjects->setToolTip(QStringLiteral("Select the cloud projects kept on this computer"));
    buttons->addWidget(btnAddProject);
    buttons->addWidget(btnDeleteProject);
    buttons->addStretch(1);
    buttons->addWidget(btnCloudProjects);
    nav->addLayout(buttons);

    auto* page = static_cast<QVBoxLayout*>(ProjectPage->layout());
    Panel = new TProjectPanel(fRoot, ProjectPage);
    // Index 0 puts the project panel above everything already on the page.
    page->insertWidget(0, Panel);

    // The activity bar's additions.
    if (THourTable* table = fForm->HourTable())
    {
        lblVersion = new QLabel(table);
        lblVersion->setObjectName(QStringLiteral("lblVersion"));
        // The system's grey text, kept readable (plain "gray" is too light on white).
        lblVersion->setStyleSheet(QStringLiteral("color: %1").arg(ColorToQColor(clGrayText).name()));
        lblWebSite = new QLabel(table);
        lblWebSite->setObjectName(QStringLiteral("lblWebSite"));
        lblWebSite->setText(QStringLiteral("<a href=\"%1\">www.zentavo.com</a>").arg(ProductWebSite()));
        lblWebSite->setTextFormat(Qt::RichText);
        lblWebSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(lblWebSite, &QLabel::linkActivated, this,
                [this] { BrowseURLOrTell(lblWebSite->window(), ProductWebSite(), false); });
        btnActions = new QToolButton(table);
        btnActions->setObjectName(QStringLiteral("btnActions"));
        btnActions->setText(QStringLiteral("Actions"));
        btnActions->setPopupMode(QToolButton::InstantPopup);
        pmActions = new QMenu(btnActions);
        actCopyActivities = pmActions->addAction(QStringLiteral("Copy activities"));
        actMoveActivities = pmActions->addAction(QStringLiteral("Move activities"));
        actMergeProjects = pmActions->addAction(QStringLiteral("Merge projects"));
        actExport = pmActions->addAction(QStringLiteral("Export"));
        actImport = pmActions->addAction(QStringLiteral("Import"));
        btnActions->setMenu(pmActions);
        if (table->pnlActivityBar)
        {
            // Both labels are inserted at the same index, so the version label ends up first, then
            // the web site, then the invoice button; if the invoice button is absent, indexOf
            // gives -1 and both labels are appended at the end.
            const int at = table->pnlActivityBar->indexOf(table->btnMakeInvoice);
            table->pnlActivityBar->insertWidget(at, lblWebSite);
            table->pnlActivityBar->insertWidget(at, lblVersion);
            table->pnlActivityBar->addWidget(btnActions);
        }
        // Copy and move act on the selected table rows, or on every row when there is no usable
        // selection.
        connect(actCopyActivities, &QAction::triggered, this,
                [this] { Actions.MoveActivities(fForm->SelectedProject(), TableActivities(), true); });
        connect(actMoveActivities, &QAction::triggered, this,
                [this] { Actions.MoveActivities(fForm->SelectedProject(), TableActivities(), false); });
        connect(actMergeProjects, &QAction::triggered, this,
                [this] { Actions.MergeProjects(fForm->SelectedProject()); });
        connect(actExport, &QAction::triggered, this, [this] { fForm->ExportActivities(); });
        connect(actImport, &QAction::triggered, this, [this] { fForm->ImportActivities(); });
    }

    CreateMenus();

    // Filter changes only restart the form's update timer, so several quick changes lead to one
    // refresh.
    Filters->OnChange = [this] { fForm->UpdateProjectsTimer()->Start(); };
    Filters->OnRefreshLists = [this] { FillFilterLists(); };
    connect(btnAddProject, &QPushButton::clicked, this, [this] { AddProject(); });
    connect(btnDeleteProject, &QPushButton::clicked, this,
            [this] { DeleteProject(true, fForm->SelectedProject()); });
    connect(btnCloudProjects, &QPushButton::clicked, this, [this] { SelectCloudProjects(); });

    Panel->OnProjectChanged = [this](bool Now) { ProjectChanged(Now); };
    Panel->OnRepaintList = [this] {
        if (TZentavoListBox* list = fForm->ProjectList())
            list->viewport()->update();
    };
    Panel->OnPictureClick = [this] { ChangeIcon(Panel->Project()); };
    Panel->OnAddClient = [this] { return OnAddClient ? OnAddClient() : QString(); };
    Panel->OnProjectSettings = [this] {
        if (OnProjectSettings && Panel->Project())
            OnProjectSettings(Panel->Project());
    };
    Panel->OnStatusClick = [this] { SyncSelectedProject(); };
    Panel->OnStatusDoubleClick = [this] { fForm->tmCloudTimer(true); };
    Panel->OnTimeDoubleClick = [this] { fForm->tmCloudTimer(false); };
    // Sets the initial state with no project; it needs Panel and btnDeleteProject created above.
    ProjectSelected(nullptr);
}

// Every action acts on fPopupProject, which ShowProjectPopup sets and the model subscription can
// clear before an action is chosen.
void TProjectPage::CreateMenus()
{
    pmProjects = new QMenu(fForm);
    pmProjects->setObjectName(QStringLiteral("pmProjects"));
    actCreateReport = pmProjects->addAction(QStringLiteral("Create Report"));
    actMakeInvoice = pmProjects->addAction(QStringLiteral("Make Invoice"));
    actArchive = pmProjects->addAction(QStringLiteral("Move to archive"));
    actTimerInPast = pmProjects->addAction(QStringLiteral("Toggle timer in past"));
    actProjectSettings = pmProjects->addAction(QStringLiteral("Project Settings"));
    actChangeIcon = pmProjects->addAction(QStringLiteral("Change icon"));
    pmProjects->addSeparator();
    actDeleteProject = pmProjects->addAction(QStringLiteral("Delete project"));

    connect(actCreateReport, &QAction::triggered, this, [this] { fForm->ShowReport(fPopupProject); });
    connect(actMakeInvoice, &QAction::triggered, this, [this] { Actions.MakeInvoice(fPopupProject); });
    connect(actArchive, &QAction::triggered, this, [this] { Actions.ToggleArchive(fPopupProject); });
    connect(actTimerInPast, &QAction::triggered, this, [this] { Actions.ToggleTimerInPast(fPopupProject); });
    connect(actProjectSettings, &QAction::triggered, this, [this] {
        if (fPopupProject && OnProjectSettings)
            OnProjectSettings(fPopupProject);
    });
    connect(actChangeIcon, &QAction::triggered, this, [this] { ChangeIcon(fPopupProject); });
    connect(actDeleteProject, &QAction::triggered, this, [this] { DeleteProject(true, fPopupProject); });
}

void TProjectPage::ShowProjectPopup(TZentavoProject* Project, const QPoint& Global)
{
    // Set even when Project is null so no earlier project remains the menu's target.
    fPopupProject = Project;
    if (!Project)
        return;
    const TProjectPopupState s = ProjectPopupState(Project);
    actArchive->setText(s.ArchiveCaption);
    actTimerInPast->setEnabled(s.TimerInPast);
    actChangeIcon->setEnabled(s.ChangeIcon);
    // Make Invoice is shown only when the root has invoices and they are in use.
    actMakeInvoice->setVisible(fRoot->Invoices() && fRoot->Invoices()->Use());
    pmProjects->popup(Global);
}

void TProjectPage::ProjectSelected(TZentavoProject* Project)
{
    Panel->ShowProject(Project);
    UpdateActionItems(Project);
    btnDeleteProject->setEnabled(Project != nullptr);
    // The time under the name comes from the hour table as it fills and totals.
    ShowCloudStatus(Project);
}

void TProjectPage::UpdateActionItems(TZentavoProject* Project)
{
    if (!pmActions)
        return;
    // Without a project a default-constructed TProjectRights decides every enabled state.
    const TProjectRights rights = Project ? ProjectRights(Project->UserType()) : TProjectRights();
    actCopyActivities->setEnabled(rights.Exchange);
    actMoveActivities->setEnabled(rights.Exchange);
    actMergeProjects->setEnabled(rights.Exchange);
    actExport->setEnabled(Project != nullptr && rights.Export);
    actImport->setEnabled(rights.Exchange);
    btnActions->setEnabled(Project != nullptr);
    if (THourTable* t = fForm->HourTable())
    {
        t->btnAdd->setEnabled(rights.AddDelete);
        // Delete stays usable without add/delete rights when the project has locally refused
        // entries.
        t->btnDelete->setEnabled(rights.AddDelete || HasLocalRefused(Project));
        t->btnClose->setEnabled(rights.CloseActivities);
        t->btnCloseAll->setEnabled(rights.CloseActivities);
        t->btnShowInactive->setEnabled(rights.ShowInactive);
    }
}

TCloudStatusInput TProjectPage::CloudStatusInput() const
{
    TCloudStatusInput in;
    in.Connected = fRoot->CloudConnectionAllowed();
    in.SignInRefused = fRoot->CloudConnectionMode() == cmDisconnectedByError;
    in.LastCloudErrorCode = fForm->CurrentCloudErrorCode();
    in.StatusText = fRoot->CloudPerformance();
    return in;
}

void TProjectPage::ShowCloudStatus(TZentavoProject* Project)
{
    // A null argument falls back to the panel's project.
    if (!Project)
        Project = Panel->Project();
    // What a click on the glyph could not do stays told while nothing it speaks of has changed.
    if (!fGlyphNote.Text.isEmpty())
    {
        // The note is kept only while its project id, last sync time and connection mode all still
        // match; any change clears it and the regular status line is shown.
        if (Project && Project->dbID() == fGlyphNote.ProjectID && Project->LastSyncTime() == fGlyphNote.LastSyncTime &&
            fRoot->CloudConnectionMode() == fGlyphNote.Mode)
        {
            Panel->ShowCloudStatus(RefusedStatusLine(fGlyphNote.Text));
            return;
        }
        fGlyphNote = TGlyphNote();
    }
    Panel->ShowCloudStatus(CloudStatusLine(Project, CloudStatusInput()));
}

// Any earlier note is dropped; a new one is stored only for a project and a non-empty text, with
// the snapshot ShowCloudStatus compares against.
void TProjectPage::TellGlyphNote(TZentavoProject* Project, const QString& Text)
{
    fGlyphNote = TGlyphNote();
    if (Project && !Text.isEmpty())
        fGlyphNote = {Text, Project->dbID(), Project->LastSyncTime(), int(fRoot->CloudConnectionMode())};
    ShowCloudStatus(Project);
}

void TProjectPage::SyncSelectedProject()
{
    // The glyph takes no focus, so a cell editor left open is ended here: its text is stored
    // and sent, rather than replaced by the service's copy.
    if (THourTable* t = fForm->HourTable())
        t->CommitOpenEditor();
    TZentavoProject* p = Panel->Project();
    if (!p)
        return;
    fGlyphNote = TGlyphNote();
    // A non-empty refusal is shown as the note and no sync is scheduled.
    if (const QString refusal = GlyphSyncRefusal(p, fRoot->CloudConnectionMode()); !refusal.isEmpty())
    {
        TellGlyphNote(p, refusal);
        return;
    }
    // The status text is set by hand here because SetSyncIndicator(true) only hides lbStatus and
    // does not redraw the status line.
    fForm->ResetCloudTimerCount();
    SetSyncIndicator(true);
    if (TVqTransparentButton* cloud = fForm->CloudButton())
        cloud->Animate();
    Panel->lbCloudStatus->setText(QStringLiteral("Synchronizing"));
    Panel->lbCloudStatus->setStyleSheet(QStringLiteral("color: %1").arg(ColorToQColor(clGrayText).name()));
    fSyncProjectID = p->dbID();
    tmSyncProject->start();
}

void TProjectPage::FillFilterLists()
{
    Filters->SetLists(CategoryFilterItems(fRoot), ClientFilterItems(fRoot), AttributeFilterItems(fRoot));
}

// Besides returning the filter, this updates the panel's header text to match it.
TZentavoListBoxFilter TProjectPage::ListFilter()
{
    TZentavoListBoxFilter f = BuildListFilter(Filters->State());
    Filters->ShowHeader(FilterHeaderFor(f));
    return f;
}

bool TProjectPage::DeleteProject(bool Ask, TZentavoProject* Project)
{
    return Actions.DeleteProject(Ask, Project);
}

void TProjectPage::AddProject()
{
    QString name;
    int id = 0;
    // A missing callback or a cancelled dialog adds nothing.
    if (!AskNewProject || !AskNewProject(name, id, fRoot->CloudConnectionAllowed()))
        return;
    TZentavoProject* p = Actions.AddProject(name, id);
    // The list is refilled selecting the new project before the views are refreshed.
    fForm->FillProjects(p);
    fForm->RefreshProjects(true);
}

void TProjectPage::SelectCloudProjects()
{
    Actions.SelectCloudProjects();
}

void TProjectPage::ChangeIcon(TZentavoProject* Project)
{
    // Requires the icon right of the project's user type; a cancelled dialog or an empty file name
    // leaves the picture unchanged.
    if (!Project || !ProjectRights(Project->UserType()).ChangeIcon)
        return;
    QString file = Project->ImageName();
    if (!GridDialogs().OpenFileName(fForm, QStringLiteral("Select project image"),
                                    {QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.ico)"),
                                     QStringLiteral("All files (*)")},
                                    file) ||
        file.isEmpty())
        return;
    Project->SetImageName(file);
    Project->SetImageHash(QStringLiteral("new"));
    // The panel redraws only when it shows this project; the list repaints in any case.
    if (Project == Panel->Project())
        Panel->ShowPicture();
    if (TZentavoListBox* list = fForm->ProjectList())
        list->viewport()->update();
    fForm->RefreshProjects(false);
}

std::vector<TZentavoActivity*> TProjectPage::TableActivities() const
{
    std::vector<TZentavoActivity*> list;
    THourTable* t = fForm->HourTable();
    if (!t)
        return list;
    const TGridRect s = t->pgHourTable->Selection();
    // When the selection's top or bottom is not positive, every row of the table is returned;
    // otherwise rows Top..Bottom, e.g. 2 to 4 gives rows 2, 3 and 4, skipping rows without an
    // activity.
    if (s.Top <= 0 || s.Bottom <= 0)
        return t->RowList();
    for (int r = s.Top; r <= s.Bottom; ++r)
        if (TZentavoActivity* a = t->RowActivity(r))
            list.push_back(a);
    return list;
}

void TProjectPage::ProjectChanged(bool Now)
{
    fForm->RefreshProjects(Now);
}

void TProjectPage::SetSyncIndicator(bool On)
{
    Panel->fIndicator->SetActive(On);
    Panel->fIndicator->setVisible(On);
    // Switching off redraws the cloud status line, including any kept glyph note; switching on
    // hides the status label instead.
    if (!On)
        ShowCloudStatus();
    else
        Panel->lbStatus->hide();
}

bool TProjectPage::SyncIndicatorActive() const
{
    // False before Build has created the panel.
    return Panel && Panel->fIndicator->Active();
}

void TProjectPage::SetVersionText(const QString& Text)
{
    if (lblVersion)
        lblVersion->setText(Text);
}
