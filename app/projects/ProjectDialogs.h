#pragma once

#include "model/SmallRecords.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFloatGrid;
class TJSON;
class TZentavo;
class TZentavoCloudListProjectsAndUsers;
class TZentavoProject;

enum TNewProjectResult : int { nprCancel, nprOK };

// The member objects sent with a new cloud project, one per selected row of the users grid.
struct TNewProjectUser
{
    int ID = 0;
    int Rights = 1;  // "[Read Only,Read-Write,Personal,Restricted,Moderator]" index
    int Prices = 0;  // "[Default,Read Only,Hide]" index
    bool Invoicer = false;
    bool Inform = false;
};
// The service's rights code for the grid's rights index.
int NewProjectRightsCode(int RightsIndex);
// The project cloud settings text for the grid's price index and invoicer flag.
QString NewProjectCloudSettings(int PricesIndex, bool Invoicer);
std::unique_ptr<TJSON> NewProjectMembers(const QList<TNewProjectUser>& Users);

// "New project": a local project, a new cloud project with chosen members, or a link to one of
// the account's cloud projects not yet here.
class TNewProjectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewProjectForm(TZentavo* Root, QWidget* Parent = nullptr);
    ~TNewProjectForm() override;

    QLineEdit* edProjectName = nullptr;
    QRadioButton* rbLocal = nullptr;
    QRadioButton* rbNewCloud = nullptr;
    QLineEdit* edRemoteProjectName = nullptr;
    QRadioButton* rbLink = nullptr;
    QComboBox* cbCloudProjects = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnUsers = nullptr;
    QLabel* lblUsers = nullptr;
    TFloatGrid* fgUsers = nullptr;

    // Before the modal loop: the cloud choices, and with EnableCloud the queued listing.
    void Prepare(bool EnableCloud);
    TNewProjectResult Execute(QString& ProjectName, int& ProjectID, bool EnableCloud);

    // The listing's answer (queued completion, or tests).
    void ListingDone(int Response, std::unique_ptr<TZentavoProjectInfoList> Projects, const QStringList& Users,
                     const QList<int>& UserIDs);
    // "OK": true when the dialog may close with OK.
    bool Accept();
    bool ListingArrived() const { return fListed; }

    QString fProjectName;
    int fProjectID = 0;
    int fDefaultSetting = 0;
    std::unique_ptr<TZentavoProjectInfoList> fAllProjects;  // the account's
    std::unique_ptr<TZentavoProjectInfoList> fProjects;     // those not here
    QStringList fUsers;
    QList<int> fUserIDs;

    // Creates the cloud project; the service's result code. Default: the cloud object.
    std::function<int(const QString& Name, int Color, TJSON* Users, int& ProjectID)> AddCloudProject;

    static const QString RegistryKey;

private:
    void Narrow();
    void Widen();
    void NameEdited();
    void FitUsersGrid();
    void RemoteNameEdited();
    void LocalClicked();
    void NewCloudClicked();
    void LinkChanged();
    int MatchingCloudItem() const;
    QList<TNewProjectUser> SelectedUsers();

    TZentavo* fRoot;
    bool fNameTyped = false;
    bool fRemoteTyped = false;
    bool fListed = false;
};

// Creates and runs the new-project dialog; the name is an output only.
TNewProjectResult NewProject(QString& ProjectName, int& ProjectID, bool EnableCloud, QWidget* Parent = nullptr);

// "Move activities" (also for copying).
class TMoveActivitiesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMoveActivitiesForm(TZentavo* Root, QWidget* Parent = nullptr);

    QLabel* lblText = nullptr;
    QRadioButton* rbExisting = nullptr;
    QComboBox* cbProjects = nullptr;
    QRadioButton* rbNew = nullptr;
    QPushButton* btnOK = nullptr;

    // Fills the dialog for the source project.
    void Prepare(int ActivityCount, TZentavoProject* SourceProject, bool IsCopy);
    // After OK: the chosen project, or null with CreateNew for a new one.
    TZentavoProject* Result(bool& CreateNew) const;
    // Runs the dialog: the target or null; CreateNew when a new project is wanted.
    static TZentavoProject* Execute(TZentavo* Root, int ActivityCount, TZentavoProject* SourceProject, bool IsCopy,
                                    bool& CreateNew, QWidget* Parent = nullptr);

private:
    TZentavo* fRoot;
    std::vector<TZentavoProject*> fTargets;
};

// "Merge projects".
class TZentavoMergeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZentavoMergeForm(TZentavo* Root, QWidget* Parent = nullptr);

    QLabel* lblText = nullptr;
    QComboBox* cbProjects = nullptr;
    QCheckBox* cbOpenOnly = nullptr;
    QPushButton* btnOK = nullptr;

    // False (after "No project to merge with") when there is no target.
    bool Prepare(TZentavoProject* SourceProject);
    TZentavoProject* Result(bool& MergeOpenOnly) const;
    static TZentavoProject* Execute(TZentavo* Root, TZentavoProject* SourceProject, bool& MergeOpenOnly,
                                    QWidget* Parent = nullptr);

private:
    TZentavo* fRoot;
    std::vector<TZentavoProject*> fTargets;
};
