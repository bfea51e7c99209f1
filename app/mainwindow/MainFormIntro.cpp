// The main window's balloon hints and its introduction tour steps.
#include "app/mainwindow/MainForm.h"

#include "app/mainwindow/HourTable.h"
#include "app/projects/ProjectPage.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "controls/VelqorTransparentButton.h"
#include "controls/paint/DPIScaling.h"
#include "controls/paint/IconsUnit.h"
#include "grid/QuickHelpIntroFloatGridItem.h"

#include <QPushButton>

void TZentavoMainForm::CreateBalloonHints()
{
    // The message font is 11 points and the header is a copy of it at 18 points, so both use the
    // same family and style strategy.
    QFont message(QStringLiteral("Segoe UI Light"));
    message.setPointSize(11);
    message.setStyleStrategy(QFont::PreferQuality);
    BalloonMessageFont().Font = message;
    QFont header = message;
    header.setPointSize(18);
    BalloonHeaderFont().Font = header;
    // The 300 maximum width goes through ScaleDPI, so balloons are not narrower on high-DPI
    // screens.
    BalloonMaxWidth = ScaleDPI(300);

    TIconListLibrary* icons = GetIconListLibrary();
    // The image index is looked up by name once. It is then shared by the balloon hint and the
    // introduction, so both show the same icon from the large image list.
    const int help = icons->GetImageListIndex(QStringLiteral("Help"));
    // Every control hint of the program is a balloon with the help icon and "Zentavo" above it.
    fBalloonHint = new TQuickHelpBalloonHint(this);
    // These options turn on the header and the icon that the default header and default image
    // index below fill in.
    fBalloonHint->SetApplicationHintOptions({ahShowHeaderInHint, ahShowIconInHint});
    fBalloonHint->SetImages(icons->LargeImageList());
    fBalloonHint->SetDefaultIcon(ikCustom);
    fBalloonHint->SetDefaultImageIndex(help);
    fBalloonHint->SetCustomAnimationStyle(atNone);
    fBalloonHint->SetDefaultHeader(QStringLiteral("Zentavo"));
    fBalloonHint->SetUseBalloonAsApplicationHint(true);

    // The introduction gets its images and default image index before CreateIntro adds any step to
    // it.
    TQuickHelpIntro* intro = QuickHelpIntro();
    intro->SetImages(icons->LargeImageList());
    intro->SetDefaultImageIndex(help);
    // CreateIntro reads controls from fProjectPage and fHourTable, so both must exist before this
    // call.
    CreateIntro();
    // A click in the hour table explains its columns.
    fHourTable->pgHourTable->OnClick = [this](QObject*) { StartIntro(QStringLiteral("ProjectGrid"), 100); };
}

// Registers introduction steps in the order given. Each step's first argument is the group name
// that StartIntro later runs. Here the group names are "Project", "Report" and "ProjectGrid".
void TZentavoMainForm::CreateIntro()
{
    TQuickHelpIntro* intro = QuickHelpIntro();
    const QString project = QStringLiteral("Project");
    // The panel comes from fProjectPage, which must be non-null here. Its controls are the targets
    // of the name, image and colour steps.
    TProjectPanel* panel = fProjectPage->Panel;
    intro->Add<TQuickHelpIntroControlItem>(project, QStringLiteral("Add new project"),
                                           QStringLiteral("Press here to start a new project"),
                                           fProjectPage->btnAddProject);
    intro->Add<TQuickHelpIntroControlItem>(project, QStringLiteral("Project name"),
                                           QStringLiteral("You can change the project name directly in this box"),
                                           panel->Edit1);
    intro->Add<TQuickHelpIntroControlItem>(project, QStringLiteral("Project image"),
                                           QStringLiteral("Click on the project image to browse for a new project image"),
                                           panel->ImgProject);
    intro->Add<TQuickHelpIntroControlItem>(
        project, QStringLiteral("Project color"),
        QStringLiteral("Select the project color here. Note: this will be the color of the timer tray icon also."),
        panel->cpColor);
    intro->Add<TQuickHelpIntroControlItem>(project, QStringLiteral("Activity table"),
                                           QStringLiteral("In this table the project activities can be managed"),
                                           fHourTable->pgHourTable);
    intro->Add<TQuickHelpIntroControlItem>(project, QStringLiteral("Add and delete activity"),
                                           QStringLiteral("Activities can be added or removed by these buttons"),
                                           fHourTable->btnAdd);
    intro->Add<TQuickHelpIntroControlItem>(
        project, QStringLiteral("Show inactive activity"),
        QStringLiteral("Closed activities are hidden by default. This button allows you to show the closed activities"),
        fHourTable->btnShowInactive);
    intro->Add<TQuickHelpIntroControlItem>(project, QStringLiteral("Help hints"),
                                           QStringLiteral("This activates the interactive help hints, so you get a help "
                                                          "hint when you hover over each item on the screen."),
                                           btnHelp);
    // This step belongs to the "Report" group and not to "Project", so it only appears when that
    // group's tour is started.
    intro->Add<TQuickHelpIntroControlItem>(QStringLiteral("Report"), QStringLiteral("Projects"),
                                           QStringLiteral("This returns to the project window."), btnProjects);
    // This group name must match the string that the hour table's click handler passes to
    // StartIntro in CreateBalloonHints. Otherwise the click starts no steps.
    const QString grid = QStringLiteral("ProjectGrid");
    // Unlike the control steps, these steps take the hour table grid plus a name as their last
    // argument, here "Duration" and "Status".
    intro->Add<TQuickHelpIntroFloatGridItem>(
        grid, QStringLiteral("Duration"),
        QStringLiteral("You can also enter the duration of the activity, the end time will be changed accordingly"),
        fHourTable->pgHourTable, QStringLiteral("Duration"));
    intro->Add<TQuickHelpIntroFloatGridItem>(
        grid, QStringLiteral("Status"),
        QStringLiteral("Select the status of the activity. When the status is set to closed, the activity will be "
                       "hidden. You can add additional statuses in the settings page."),
        fHourTable->pgHourTable, QStringLiteral("Status"));
}

// Passes the group name and delay through unchanged. The hour table click, for example, passes
// 100.
void TZentavoMainForm::StartIntro(const QString& Group, int Delay)
{
    QuickHelpIntro()->Execute(Group, Delay);
}

void TZentavoMainForm::CancelIntroHints()
{
    // Cancels the introduction's hints through QuickHelpIntro.
    QuickHelpIntro()->CancelHints();
}
