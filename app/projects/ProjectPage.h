#pragma once

#include "app/projects/ProjectActions.h"
#include "app/projects/ProjectPanel.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TZentavoListBox;
class TZentavoMainForm;

// The activity bar's version line: the program version, then the cloud's name from the settings
// or, when only the address is not the built-in one, that address.
QString VersionLabelText();

// The project page's own parts beside the list and the hour table: the project panel, the
// navigation panel's buttons and filter panel, the activity bar's additions, the context menu
// and the project actions. The main window creates it and forwards its list's events here.
class TProjectPage : public QObject
{
    Q_OBJECT
public:
    TProjectPage(TZentavoMainForm* Form, TZentavo* Root);
    ~TProjectPage() override;

    TProjectPanel* Panel = nullptr;
    TProjectFilterPanel* Filters = nullptr;
    TProjectActions Actions;

    // Navigation panel.
    QPushButton* btnAddProject = nullptr;
    QPushButton* btnDeleteProject = nullptr;
    QPushButton* btnCloudProjects = nullptr;
    // Activity bar.
    QLabel* lblVersion = nullptr;
    QLabel* lblWebSite = nullptr;
    QToolButton* btnActions = nullptr;
    QMenu* pmActions = nullptr;
    QAction* actCopyActivities = nullptr;
    QAction* actMoveActivities = nullptr;
    QAction* actMergeProjects = nullptr;
    QAction* actExport = nullptr;
    QAction* actImport = nullptr;
    // Context menu.
    QMenu* pmProjects = nullptr;
    QAction* actCreateReport = nullptr;
    QAction* actMakeInvoice = nullptr;
    QAction* actArchive = nullptr;
    QAction* actTimerInPast = nullptr;
    QAction* actProjectSettings = nullptr;
    QAction* actChangeIcon = nullptr;
    QAction* actDeleteProject = nullptr;

    TZentavoProject* fPopupProject = nullptr;

    // The panels go into the window: Navigation's column around the list, the project page's
    // column above the hour table.
    void Build(QWidget* Navigation, QWidget* ProjectPage);

    void ProjectSelected(TZentavoProject* Project);
    // For the given project, or the selected one.
    void ShowCloudStatus(TZentavoProject* Project = nullptr);
    TCloudStatusInput CloudStatusInput() const;
    void FillFilterLists();
    // The list's filter from the filter panel; the header follows.
    TZentavoListBoxFilter ListFilter();
    void ShowProjectPopup(TZentavoProject* Project, const QPoint& Global);
    bool DeleteProject(bool Ask, TZentavoProject* Project);
    // "Add" and the tray's "Add project...".
    void AddProject();
    void SelectCloudProjects();
    void ChangeIcon(TZentavoProject* Project);
    // The status glyph's click: the shown project's sync after a short pause.
    void SyncSelectedProject();
    void SetVersionText(const QString& Text);
    // The busy sign beside the cloud status line (a sync runs).
    void SetSyncIndicator(bool On);
    bool SyncIndicatorActive() const;

    // "Project Settings" and "Edit project settings": the project menu's drop-down.
    std::function<void(TZentavoProject* Project)> OnProjectSettings;
    // "[Add new client...]": the new client's number or empty.
    std::function<QString()> OnAddClient;
    // An invoice was made: the invoices page with it selected.
    std::function<void(const QString& Number)> OnInvoiceCreated;
    // The new-project dialog; defaults to the real one.
    std::function<bool(QString& Name, int& ProjectID, bool EnableCloud)> AskNewProject;

    // The activity bar and action menu by the user's rights in the project (a synchronisation
    // may change them).
    void UpdateActionItems(TZentavoProject* Project);

private:
    void CreateMenus();
    std::vector<TZentavoActivity*> TableActivities() const;
    void ProjectChanged(bool Now);

    TZentavoMainForm* fForm;
    TZentavo* fRoot;
    // Lets go of the menu's project when the model frees it.
    TZentavoModelNotifier::TSubscription fSubscription;
    // Shows Text (empty: nothing) in the status line of Project until the project, its last
    // synchronisation or the connection changes.
    void TellGlyphNote(TZentavoProject* Project, const QString& Text);

    QTimer* tmSyncProject = nullptr;
    int fSyncProjectID = 0;
    struct TGlyphNote
    {
        QString Text;
        int ProjectID = 0;
        int LastSyncTime = 0;
        int Mode = 0;
    };
    TGlyphNote fGlyphNote;
};
