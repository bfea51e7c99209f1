#pragma once

#include "cloud/ui/UsersPageRules.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QSplitterHandle;
class QWidget;
class TColorPickerButton;
class TCountingTimer;
class TFloatGrid;

// The main window's users page: the cloud account's users and, for an account that manages
// several groups, its groups. Everything comes from one "listGroups" call; edits go back with
// "addUser", "addGroup", "updateUsers" and "updateGroups". The service checks the caller's role
// on every call; the page's editing switch only spares the user calls that would be refused.
class TZTAVUsersFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TZTAVUsersFrame(QWidget* aOwner = nullptr);
    ~TZTAVUsersFrame() override;

    // Loads the page when the cloud connection is up; editing only for a role of 15 or more.
    // Shown again for the same account, the page keeps the user's unsaved edits; while a dialog
    // or a call of the page is open, the load waits until it has ended.
    void Initialize();
    // Reloads, keeping the filters of both grids and the search.
    void LoadUsers();
    // Users or groups were changed elsewhere: a shown page reloads; one that holds unsaved edits,
    // an open dialog or a call in progress keeps them, says so and enables "Reread users".
    void ChangedElsewhere(bool Shown);
    // The page holds something of the user's that a reload would throw away.
    bool HoldsEdits() const;
    void SetFormEnabled(bool aEnabled);

    // Handlers.
    void btnAddGroupClick();
    void btnUndoGroupsClick();
    void btnSaveGroupsClick();
    void cbHideInactiveGroupsClick();
    void btnAddUserClick();
    void btnUndoUsersClick();
    void btnSaveUsersClick();
    void edSearchChange();
    void cbHideInactiveClick();
    void Timer1Timer();
    void fgUsersButtonClick(int ACol, int ARow);
    void fgGroupsButtonClick(int ACol, int ARow);
    void ColorPickerChange();
    void fgUsersFixedCellClick(int ACol, int ARow);
    // Refills the users grid from the list, the filter column, the search and "Hide Inactive".
    void FillUsers();

    // The page's data.
    TUsersPageRules& Rules() { return fRules; }
    TGridStrings& GroupList() { return fRules.GroupList; }
    std::map<int, std::unique_ptr<TGroup>>& Groups() { return fRules.Groups; }
    TGridStrings& Roles() { return fRules.Roles; }
    std::vector<std::unique_ptr<TUser>>& UserList() { return fRules.UserList; }
    std::map<int, TUser*>& FilteredUsers() { return fRules.FilteredUsers; }
    bool PowerAdmin() const { return fRules.PowerAdmin; }
    // The row the colour picker writes to (its tag); -1 when none.
    int ColorPickerRow() const { return fColorRow; }

    QWidget* pnlUsersAndGroups = nullptr;
    QWidget* pnGroups = nullptr;
    QLabel* lbCloudGroups = nullptr;
    QPushButton* btnAddGroup = nullptr;
    QPushButton* btnUndoGroups = nullptr;
    QPushButton* btnSaveGroups = nullptr;
    QCheckBox* cbHideInactiveGroups = nullptr;
    TFloatGrid* fgGroups = nullptr;
    QSplitterHandle* Splitter1 = nullptr;
    QWidget* pnUsers = nullptr;
    QLabel* lbCloudUsers = nullptr;
    QPushButton* btnAddUser = nullptr;
    QPushButton* btnUndoUsers = nullptr;
    QPushButton* btnSaveUsers = nullptr;
    QCheckBox* cbHideInactive = nullptr;
    QLineEdit* edSearch = nullptr;
    QLabel* lbGroupTotal = nullptr;
    TFloatGrid* fgUsers = nullptr;
    QLabel* lbCloudStatus = nullptr;
    TColorPickerButton* ColorPicker = nullptr;
    TCountingTimer* Timer1 = nullptr;

private:
    // While one lives the page waits for a dialog or a call: nothing it refers to is reloaded.
    class TBusy
    {
    public:
        explicit TBusy(TZTAVUsersFrame& Frame);
        ~TBusy();
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TZTAVUsersFrame& fFrame;
    };

    void RunPendingInitialize();
    // The groups grid from the groups, with these groups' filter ticked.
    void FillGroups(const QSet<int>& Checked);
    int UserRow(int UserID) const;
    void SetupGroupsGrid();
    void SetupUsersGrid();
    void FillGroupRow(int Row, const TGroup& Group);
    void WriteGroupSums();
    QSet<int> CheckedGroups();
    void fgGroupsChanged(int ACol, int ARow);
    void fgUsersChanged();
    void ShowFailure(const QString& Text);

    TUsersPageRules fRules;
    QSplitter* fSplitter = nullptr;
    int fColorRow = -1;
    int fBusy = 0;
    bool fPendingInitialize = false;
    bool fChangedElsewhere = false;
    bool fUsersEdited = false;
    bool fGroupsEdited = false;
    QString fLoadedAccount;
};
