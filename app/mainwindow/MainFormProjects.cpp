// The main window's project list: the list and its search box in the navigation panel,
// selection into the hour table, start and stop, and the deferred refill.

#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/projects/ProjectPage.h"
#include "app/services/WebViewFrame.h"
#include "controls/paint/DPIScaling.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/CountingTimer.h"

#include <QMessageBox>

#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Passed with UpdateProjectsFireAt to the counting timer that defers the list refill; each search
// text change calls Start on it, and Return in the search box stops it and refills at once.
constexpr int UpdateProjectsIntervalMs = 250;
constexpr int UpdateProjectsFireAt = 4;

// Shown by the help button, with each '\r' turned into '\n' before it goes to the message box.
const char* const SearchHelpText =
    "You can use the keywords to find specific projects, e.g. \"tag:done\" finds all project with the \"done\" "
    "tag.\r\rThe following keywords are allowed:\rtag: info: clientnr: client: category: empty: owner:, "
    "active:\r\rUse the \"!\" to have an exclusion find, so \"tag:!done\" returns all projects that have not the "
    "attribute \"done\"";

}  // namespace

// fHourTable must exist before this runs, since its members are set without a check further down;
// the list's callbacks capture this and read fProjectPage only when called, so creating the page
// after wiring them is fine.
void TZentavoMainForm::CreateProjectList()
{
    // Given pnlNavigation as parent, the layout becomes that panel's layout; zero margins and
    // spacing let the list reach the panel's edges.
    auto* column = new QVBoxLayout(pnlNavigation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(ScaleDPI(8), ScaleDPI(8), ScaleDPI(8), ScaleDPI(8));
    searchRow->setSpacing(ScaleDPI(4));
    edFindProjects = new TProjectSearchEdit(pnlNavigation);
    edFindProjects->setObjectName(QStringLiteral("edFindProjects"));
    edFindProjects->setPlaceholderText(QStringLiteral("Find project (F3)"));
    edFindProjects->setClearButtonEnabled(true);
    // The button's text is one glyph of the FontAwesome font set below; NoFocus keeps the focus in
    // the search box when it is clicked.
    auto* help = new QPushButton(QString(QChar(0xF059)), pnlNavigation);
    QFont glyph(QStringLiteral("FontAwesome"));
    glyph.setPointSize(12);
    help->setFont(glyph);
    help->setFlat(true);
    help->setFocusPolicy(Qt::NoFocus);
    help->setCursor(Qt::PointingHandCursor);
    help->setFixedWidth(ScaleDPI(26));
    // Stretch 1 lets the edit take all the width beside the fixed-width help button.
    searchRow->addWidget(edFindProjects, 1);
    searchRow->addWidget(help);
    column->addLayout(searchRow);

    lbProjects = new TZentavoListBox(GetZentavo(), pnlNavigation);
    lbProjects->setObjectName(QStringLiteral("lbProjects"));
    // Category grouping holds only until the first FillProjects applies ProjectGrouping.
    lbProjects->SetGrouping(lbgCategory);
    column->addWidget(lbProjects, 1);

    // UpdateButtons ignores its bool and refills with no project named, so the list box keeps its
    // current selection when the timer fires.
    tmUpdateProjects = new TCountingTimer(UpdateProjectsIntervalMs, UpdateProjectsFireAt,
                                          [this] { UpdateButtons(nullptr, false); }, this);

    lbProjects->OnChanged = [this](QObject*) { ProjectSelected(); };
    lbProjects->OnStartStop = [this](QObject*, TZentavoProject* Project) { ProjectStartStop(Project); };
    lbProjects->OnOrderChanged = [this](QObject*) { ProjectOrderChanged(); };

    // The list's Delete key goes through here with Ask set, so the user is asked before the
    // project goes.
    lbProjects->OnProjectDelete = [this](QObject*, TZentavoProject* Project) { DeleteProject(true, Project); };
    lbProjects->OnPopup = [this](QObject*, TZentavoProject* Project, int X, int Y) {
        // The list reports viewport coordinates; the popup needs screen coordinates.
        fProjectPage->ShowProjectPopup(Project, lbProjects->viewport()->mapToGlobal(QPoint(X, Y)));
    };

    fProjectPage = new TProjectPage(this, GetZentavo());
    fProjectPage->Build(pnlNavigation, pgProject);
    // The project's time shows under its name, kept by the hour table's fills and totals.
    fHourTable->OnProjectTime = [this](const QString& Text) { fProjectPage->Panel->ShowTime(Text); };
    // The hour table's own time label is hidden because the time is shown on the project page's
    // panel instead.
    fHourTable->lblProjectTime->hide();
    // The context menu's invoices go to the invoices page like those of the hour table.
    fProjectPage->OnInvoiceCreated = fHourTable->OnInvoiceCreated;
    fProjectPage->OnProjectSettings = [this](TZentavoProject* Project) { ProjectSettings(Project); };

    // Each text change calls Start on the deferral timer instead of refilling the list at once.
    connect(edFindProjects, &QLineEdit::textChanged, this, [this] { tmUpdateProjects->Start(); });
    // Unmodified keys go to the list box first: Up, Down, Home and End move its selection and are
    // consumed, while Delete asks to delete the selected project but returns false, so it still
    // reaches SearchKey and then the edit.
    edFindProjects->OnKey = [this](int Key, Qt::KeyboardModifiers Modifiers, bool& Handled) {
        if ((Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
            lbProjects->HandleKey(Key))
        {
            Handled = true;
            return;
        }
        SearchKey(Key, Handled);
    };
    connect(help, &QPushButton::clicked, this, [this] {
        QMessageBox::information(this, QStringLiteral("Zentavo"),
                                 QString::fromLatin1(SearchHelpText).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    });
}

// Return or Enter refills now with the typed text; stopping the timer first keeps it from
// refilling a second time. Escape moves the focus off the edit, then clearing the text emits
// textChanged, which starts the timer, and the list's search string is emptied at once so the
// coming refill shows every project. Any other key is left unhandled for the edit.
void TZentavoMainForm::SearchKey(int Key, bool& Handled)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
    {
        tmUpdateProjects->Stop();
        FillProjects(nullptr);
        if (fHourTable && fHourTable->isVisible())
            fHourTable->setFocus(Qt::OtherFocusReason);
        Handled = true;
    }
    else if (Key == Qt::Key_Escape)
    {
        if (fHourTable && fHourTable->isVisible())
            fHourTable->setFocus(Qt::OtherFocusReason);
        else
            lbProjects->setFocus(Qt::OtherFocusReason);
        edFindProjects->clear();
        lbProjects->SetSearchStringEx(QString());
        Handled = true;
    }
}

QLineEdit* TZentavoMainForm::FindProjectsEdit() const
{
    return edFindProjects;
}

TZentavoProject* TZentavoMainForm::SelectedProject() const
{
    return lbProjects ? lbProjects->Selected() : nullptr;
}

// Pushes the project page's filter, the grouping and the search text into the list box, then
// refills it; nothing happens before the list exists.
void TZentavoMainForm::FillProjects(TZentavoProject* SelectProject)
{
    if (!lbProjects)
        return;
    if (fProjectPage)
        lbProjects->Filter() = fProjectPage->ListFilter();
    // A stored grouping outside the enum's range is clamped to it, e.g. a value above lbgCategory
    // is shown as category grouping.
    lbProjects->SetGrouping(TZentavoListBoxGrouping(std::clamp(ProjectGrouping, int(lbgNone), int(lbgCategory))));
    lbProjects->SetSearchStringEx(edFindProjects->text());
    lbProjects->FillProjects(SelectProject);
}

void TZentavoMainForm::UpdateButtons(TZentavoProject* TargetProject, bool)
{
    FillProjects(TargetProject);
}

// Hands the list's live selection, or null, to the hour table and the project page.
void TZentavoMainForm::ProjectSelected()
{
    TZentavoProject* p = SelectedProject();
    // The link bar belongs to the project it was opened for.
    if (fWebView && fWebView->isVisible() && (!p || p->Name() != fWebView->fProjectName))
        fWebView->CloseButton()->click();
    if (fHourTable)
        fHourTable->SetSelectedProject(p);
    if (fProjectPage)
        fProjectPage->ProjectSelected(p);
}

bool TZentavoMainForm::DeleteProject(bool Ask, TZentavoProject* Project)
{
    return fProjectPage->DeleteProject(Ask, Project);
}

void TZentavoMainForm::ProjectStartStop(TZentavoProject* Project)
{
    // The project ignores the request when the signed-in user may not time it.
    if (Project)
        Project->SetActive(!Project->Active());
}

// Called after a drag has already reordered and refilled the list; the list is refilled again with
// the page's filter and search text, then the root's buttons, the GUI and the hour table catch up.
void TZentavoMainForm::ProjectOrderChanged()
{
    FillProjects(nullptr);
    TZentavo* root = GetZentavo();
    root->ReSyncButtons();
    root->UpdateGUI(true);
    if (fHourTable)
        fHourTable->RefreshTable(true);
}
