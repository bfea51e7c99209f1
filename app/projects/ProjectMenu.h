#pragma once

#include "app/projects/ProjectMenuRules.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class TZentavoProject;
class TZentavoProjectUser;
class TZentavoProjectUserList;

// A project's drop-down menu: price display, category, tags, own tasks and icon; for a cloud
// project its members and rights, refresh, make offline and delete from the service. A local
// project becomes a cloud project here. Hosted by TDropDownFrame, which frees it on closing.
class TProjectMenuFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TProjectMenuFrame(QWidget* aOwner = nullptr);
    ~TProjectMenuFrame() override;

    // (Re)builds everything from fProject.
    void Fill();

    void StartUpdate();
    void StopUpdate();
    void CloseDropDown();

    void cbPriceOptionChange();
    void cbPriceUsageChange();
    void cbCategoryChange();
    void btnEditTasksClick();
    void btnMakeCloudProjectClick();
    void btnEditIconClick();
    void btnTagsClick();
    void btnMakeOfflineClick();
    void btnDeleteProjectClick();
    void btnResetClick();
    void btnAddUserClick();
    void btnEditUserClick();
    void btnDeleteUserClick();
    void JvImageListBox1Click();
    void Addnewtag1Click();
    // Toggles the tag item at Index (after the separator) and writes the attributes.
    void TagItemClick(int Index);
    // The attribute dialog for the project (no control of the menu is bound to it).
    void btnAttributesClick();
    // The tags as the menu holds them.
    const std::vector<ProjectMenu::TTagItem>& Tags() const { return fTags; }
    TZentavoProjectUserList* Users() const { return fUsers.get(); }

    TZentavoProject* fProject = nullptr;
    int fProjectOption = 0;
    std::function<void(QObject* Sender, int Kind)> fOnRequireUpdate;

    // The member dialogs (replaceable by tests): true on OK.
    std::function<bool(const QString& ProjectName, int ProjectID, QString& UserEmail, QString& UserSettings,
                       int& UserLevel)>
        OnAddUserDialog;
    std::function<bool(const QString& ProjectName, int ProjectID, const QString& UserEmail, QString& UserSettings,
                       int& UserLevel)>
        OnEditUserDialog;

    QFrame* pnGeneralOptions = nullptr;
    QLabel* lbHeader = nullptr;
    QLabel* lbPriceOption = nullptr;
    QLabel* lbPriceUsage = nullptr;
    QComboBox* cbPriceOption = nullptr;
    QComboBox* cbPriceUsage = nullptr;
    QComboBox* cbCategory = nullptr;
    QPushButton* btnEditTasks = nullptr;
    QPushButton* btnMakeCloudProject = nullptr;
    QPushButton* btnEditIcon = nullptr;
    QPushButton* btnTags = nullptr;
    QMenu* pmTags = nullptr;
    QAction* Addnewtag1 = nullptr;
    QFrame* pnCloudOptions = nullptr;
    QLabel* lbError = nullptr;
    QPushButton* btnMakeOffline = nullptr;
    QPushButton* btnDeleteProject = nullptr;
    QListWidget* JvImageListBox1 = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnAddUser = nullptr;
    QPushButton* btnDeleteUser = nullptr;
    QPushButton* btnEditUser = nullptr;

private:
    // A changed price option or usage goes to the service for a shared project.
    void PriceSettingsChanged();
    void RequireUpdate(int Kind);
    void RebuildTags(bool AddTagEnabled);
    void WriteAttributes();
    bool AskAttribute(QString& Value);
    void AdjustHeight();
    // The selected member, or null.
    const TZentavoProjectUser* SelectedUser() const;
    // The selected member when this user may change it; asks for a selection when there is none.
    const TZentavoProjectUser* SelectedUserToChange();
    bool Connected() const;

    std::unique_ptr<TZentavoProjectUserList> fUsers;
    std::vector<ProjectMenu::TTagItem> fTags;
    std::vector<QAction*> fTagActions;
    bool fFilling = false;
};
