// The main window's project menu: the drop-down under the project panel's "Edit project
// settings" and the menu's update requests.

#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/projects/ProjectMenu.h"
#include "app/projects/ProjectPage.h"
#include "controls/DropDownFrameUnit.h"
#include "model/Projects.h"
#include "model/Zentavo.h"

#include <QPushButton>
#include <QTimer>

QPushButton* TZentavoMainForm::ProjectSettingsButton() const
{
    return fProjectPage && fProjectPage->Panel ? fProjectPage->Panel->btnProjectSettings : nullptr;
}

TProjectMenuFrame* TZentavoMainForm::ProjectMenu() const
{
    return fProjectMenu.data();
}

TProjectMenuFrame* TZentavoMainForm::ProjectSettings(TZentavoProject* Project)
{
    QPushButton* button = ProjectSettingsButton();
    // A project that has left the list meanwhile opens nothing.
    if (!Project || !button || fProjectMenu || GetZentavo()->Projects()->IndexOf(Project) < 0 ||
        !TDropDownFrame::CanClick(button))
        return nullptr;
    if (SelectedProject() != Project)
        lbProjects->SetSelected(Project);
    auto* menu = new TProjectMenuFrame();
    menu->fProject = Project;
    menu->Fill();
    menu->fOnRequireUpdate = [this, Project](QObject*, int Kind) { ProjectMenuUpdate(Project, Kind); };
    TDropDownFrame::Execute(
        button,
        [this](QWidget*, bool) {
            if (fHourTable) {
                fHourTable->ForgetProjectTaskList();
                fHourTable->UpdateTotals();
            }
        },
        menu, true, true, true);
    fProjectMenu = menu;
    return menu;
}

void TZentavoMainForm::ProjectMenuUpdate(TZentavoProject* Project, int Kind)
{
    TZentavo* root = GetZentavo();
    if (root->Projects()->IndexOf(Project) < 0)
        return;
    // The menu's own synchronisations ("Make cloud", "Refresh") are told on the header's cloud.
    ShowCloudState();
    switch (Kind) {
    case ProjectMenu::ukValues:
        if (SelectedProject() == Project) {
            if (fHourTable)
                fHourTable->SetSelectedProject(Project);
            if (fProjectPage)
                fProjectPage->ProjectSelected(Project);
        }
        break;
    case ProjectMenu::ukCloudState:
        FillProjects(Project);
        root->ReSyncButtons();
        root->UpdateGUI(true);
        if (fHourTable) {
            fHourTable->ForgetProjectTaskList();
            fHourTable->SetSelectedProject(SelectedProject());
        }
        if (fProjectPage)
            fProjectPage->ProjectSelected(SelectedProject());
        break;
    case ProjectMenu::ukCategory:
        if (fProjectPage)
            fProjectPage->FillFilterLists();
        FillProjects(Project);
        break;
    case ProjectMenu::ukIcon:
        // After the drop-down has gone: the file dialog must not meet a closing menu.
        QTimer::singleShot(0, this, [this, Project] {
            if (fProjectPage && GetZentavo()->Projects()->IndexOf(Project) >= 0)
                fProjectPage->ChangeIcon(Project);
        });
        break;
    default: break;
    }
}
