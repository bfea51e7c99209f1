/*
 * Shows the cloud groups and users in two float grids, one above the other in a vertical splitter,
 * loads them from the service through UsersPageCloud and sends back the rows the user edited.
 * LoadUsers fetches one answer, hands it to fRules and rebuilds both grids from it. FillUsers
 * filters users by the checked group filters, the search text and "Hide Inactive". Edits set
 * fUsersEdited or fGroupsEdited and mark rows in the grids' bool list 1, which the save handlers
 * read. TBusy counts the modal dialogs and service calls in progress, and an Initialize that
 * arrives during one is deferred through fPendingInitialize until the count drops to zero.
 */
#include "cloud/ui/UsersFrame.h"

#include "cloud/json/JSON.h"
#include "controls/ColorPickerButton.h"
#include "controls/DPIForms.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "platform/core/CountingTimer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Colour of the fixed header row of both grids, converted with ColorToQColor in SetupGrid.
constexpr TColor HeaderColor = 0xA6A6B9;

// Columns the user never edits, by value name; their format gets the read-only prefix.
bool UserColumnReadOnly(const QString& Name, bool PowerAdmin)
{
    // Matched against value names, not captions; "Group" is read-only only for a non-power admin,
    // so ("Group", false) gives true, ("Group", true) gives false and ("Email", either) gives
    // false.
    static const QStringList fixed = {QStringLiteral("Nr"), QStringLiteral("LastLogin"), QStringLiteral("norecords"),
                                      QStringLiteral("notransactions"), QStringLiteral("datatransfer")};
    return fixed.contains(Name) || (!PowerAdmin && Name == QLatin1String("Group"));
}

// The sums and the owner are the service's; only name, size and colour are the group's own.
bool GroupColumnReadOnly(const QString& Name)
{
    // Only Filter, Name, MaxUsers and Color stay editable; Filter is a row check box that changes
    // no group data.
    static const QStringList fixed = {QStringLiteral("ActiveUsers"), QStringLiteral("norecords"),
                                      QStringLiteral("notransactions"), QStringLiteral("datatransfer"),
                                      QStringLiteral("Owner")};
    return fixed.contains(Name);
}

// Names, Headers and Formats are parallel lists indexed by column, and the column count comes from
// Names. The grid starts with the header row plus one data row, and rows and columns cannot be
// added or removed by the user.
void SetupGrid(TFloatGrid* Grid, const QStringList& Names, const QStringList& Headers, const QStringList& Formats)
{
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(1);
    Grid->SetColCount(int(Names.size()));
    Grid->SetRowCount(2);
    Grid->SetDefaultRowHeight(20);
    Grid->SetMayAddDelRows(false);
    Grid->SetMayAddDelCols(false);
    Grid->SetMayEdit(true);
    Grid->SetDrawingStyle(gdsGradient);
    Grid->SetFixedColor(ColorToQColor(HeaderColor));
    Grid->SetColumnHeaders(Headers);
    Grid->SetValueNames(Names);
    Grid->SetFormats(Formats);
    // The goFixedColClick option is what lets header clicks reach OnFixedCellClick, which the
    // users grid uses for sorting.
    Grid->SetOptions(Grid->Options() + TGridOptions{goColSizing, goFixedColClick});
    // Without a fixed column the first column is scrollable: start the view there.
    Grid->SetLeftCol(0);
    // Puts the focus on the first data cell, column 0 of row 1, because row 0 is the fixed header.
    Grid->FocusCell(0, 1);
}

QPushButton* Button(QWidget* Parent, const QString& Name, const QString& Caption)
{
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    return b;
}

QLabel* Title(QWidget* Parent, const QString& Name, const QString& Caption)
{
    auto* l = new QLabel(Caption, Parent);
    l->setObjectName(Name);
    QFont f = l->font();
    // Titles are 1.3 times the label's own size, so a 9 pt font becomes 11.7 pt.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    l->setFont(f);
    return l;
}

}  // namespace

// The groups panel and the splitter handle start hidden and the form starts disabled; only a
// successful LoadUsers by a power admin shows the groups, and Initialize enables the form.
TZTAVUsersFrame::TZTAVUsersFrame(QWidget* aOwner) : QFrame(aOwner)
{
    setObjectName(QStringLiteral("ZTAVUsersFrame"));
    auto* main = new QVBoxLayout(this);

    pnlUsersAndGroups = new QWidget(this);
    pnlUsersAndGroups->setObjectName(QStringLiteral("pnlUsersAndGroups"));
    auto* panelLayout = new QVBoxLayout(pnlUsersAndGroups);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    fSplitter = new QSplitter(Qt::Vertical, pnlUsersAndGroups);
    panelLayout->addWidget(fSplitter);

    // Groups.
    pnGroups = new QWidget(fSplitter);
    pnGroups->setObjectName(QStringLiteral("pnGroups"));
    auto* groupsLayout = new QVBoxLayout(pnGroups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    auto* groupsBar = new QHBoxLayout();
    lbCloudGroups = Title(pnGroups, QStringLiteral("lbCloudGroups"), QStringLiteral("Cloud groups"));
    btnAddGroup = Button(pnGroups, QStringLiteral("btnAddGroup"), QStringLiteral("Add"));
    btnUndoGroups = Button(pnGroups, QStringLiteral("btnUndoGroups"), QStringLiteral("Reread groups"));
    btnSaveGroups = Button(pnGroups, QStringLiteral("btnSaveGroups"), QStringLiteral("Save changes"));
    cbHideInactiveGroups = new QCheckBox(QStringLiteral("Hide Inactive"), pnGroups);
    cbHideInactiveGroups->setObjectName(QStringLiteral("cbHideInactiveGroups"));
    groupsBar->addWidget(lbCloudGroups);
    groupsBar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{btnAddGroup, btnUndoGroups, btnSaveGroups, cbHideInactiveGroups})
        groupsBar->addWidget(w);
    groupsBar->addStretch(1);
    groupsLayout->addLayout(groupsBar);
    fgGroups = new TFloatGrid(pnGroups);
    fgGroups->setObjectName(QStringLiteral("fgGroups"));
    groupsLayout->addWidget(fgGroups, 1);

    // Users.
    pnUsers = new QWidget(fSplitter);
    pnUsers->setObjectName(QStringLiteral("pnUsers"));
    auto* usersLayout = new QVBoxLayout(pnUsers);
    usersLayout->setContentsMargins(0, 0, 0, 0);
    auto* usersBar = new QHBoxLayout();
    lbCloudUsers = Title(pnUsers, QStringLiteral("lbCloudUsers"), QStringLiteral("Cloud users"));
    btnAddUser = Button(pnUsers, QStringLiteral("btnAddUser"), QStringLiteral("Add"));
    btnUndoUsers = Button(pnUsers, QStringLiteral("btnUndoUsers"), QStringLiteral("Reread users"));
    btnSaveUsers = Button(pnUsers, QStringLiteral("btnSaveUsers"), QStringLiteral("Save changes"));
    cbHideInactive = new QCheckBox(QStringLiteral("Hide Inactive"), pnUsers);
    cbHideInactive->setObjectName(QStringLiteral("cbHideInactive"));
    // Inactive users are hidden by default, while the groups' "Hide Inactive" box starts
    // unchecked.
    cbHideInactive->setChecked(true);
    edSearch = new QLineEdit(pnUsers);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Enter search text..."));
    edSearch->setToolTip(QStringLiteral("Enter search text..."));
    edSearch->setClearButtonEnabled(true);
    edSearch->setMinimumWidth(200);
    lbGroupTotal = new QLabel(pnUsers);
    lbGroupTotal->setObjectName(QStringLiteral("lbGroupTotal"));
    usersBar->addWidget(lbCloudUsers);
    usersBar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{btnAddUser, btnUndoUsers, btnSaveUsers, cbHideInactive, edSearch})
        usersBar->addWidget(w);
    usersBar->addSpacing(12);
    usersBar->addWidget(lbGroupTotal, 1);
    usersLayout->addLayout(usersBar);
    fgUsers = new TFloatGrid(pnUsers);
    fgUsers->setObjectName(QStringLiteral("fgUsers"));
    usersLayout->addWidget(fgUsers, 1);

    fSplitter->addWidget(pnGroups);
    fSplitter->addWidget(pnUsers);
    // When the splitter is resized, the users pane gets twice the share of the groups pane.
    fSplitter->setStretchFactor(0, 1);
    fSplitter->setStretchFactor(1, 2);
    fSplitter->setChildrenCollapsible(false);
    // Handle 1 is the handle between the two panes. It is kept so that it can be hidden and shown
    // together with pnGroups.
    Splitter1 = fSplitter->handle(1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    main->addWidget(pnlUsersAndGroups, 1);
    lbCloudStatus = new QLabel(QStringLiteral("Reading users..."), this);
    lbCloudStatus->setObjectName(QStringLiteral("lbCloudStatus"));
    main->addWidget(lbCloudStatus);

    // The picker is a child of the groups grid's viewport, so the CellRect given in
    // fgGroupsButtonClick places it over the clicked cell. It stays hidden until a Color button is
    // clicked.
    ColorPicker = new TColorPickerButton(fgGroups->viewport());
    ColorPicker->setObjectName(QStringLiteral("ColorPicker"));
    ColorPicker->SetCustomText(QStringLiteral("Custom"));
    ColorPicker->SetDefaultText(QStringLiteral("Standard"));
    ColorPicker->SetPopupSpacing(8);
    ColorPicker->SetFlat(true);
    ColorPicker->SetShowSystemColors(true);
    ColorPicker->hide();
    ColorPicker->OnChange = [this](QObject*) { ColorPickerChange(); };

    // Timer1 runs FillUsers after the search text or the users' "Hide Inactive" box changes,
    // instead of refiltering directly in those handlers.
    Timer1 = new TCountingTimer(100, 3, [this] { Timer1Timer(); }, this);

    SetupGroupsGrid();
    SetupUsersGrid();

    connect(btnAddGroup, &QPushButton::clicked, this, [this] { btnAddGroupClick(); });
    connect(btnUndoGroups, &QPushButton::clicked, this, [this] { btnUndoGroupsClick(); });
    connect(btnSaveGroups, &QPushButton::clicked, this, [this] { btnSaveGroupsClick(); });
    connect(cbHideInactiveGroups, &QCheckBox::clicked, this, [this] { cbHideInactiveGroupsClick(); });
    connect(btnAddUser, &QPushButton::clicked, this, [this] { btnAddUserClick(); });
    connect(btnUndoUsers, &QPushButton::clicked, this, [this] { btnUndoUsersClick(); });
    connect(btnSaveUsers, &QPushButton::clicked, this, [this] { btnSaveUsersClick(); });
    // The refilter runs only when the box has focus; a click signal that arrives without focus
    // leaves the rows as they are until the next fill.
    connect(cbHideInactive, &QCheckBox::clicked, this, [this] {
        if (cbHideInactive->hasFocus())
            cbHideInactiveClick();
    });
    connect(edSearch, &QLineEdit::textChanged, this, [this] { edSearchChange(); });

    // Scaling is done after every child exists so all of them are resized, and only then is the
    // page hidden and disabled until Initialize.
    ScaleFrameDPI(this);
    pnGroups->hide();
    Splitter1->hide();
    SetFormEnabled(false);
}

TZTAVUsersFrame::~TZTAVUsersFrame() = default;

// Nine columns. Each cell of the Color column holds "<number>," and the ID of each Name cell holds
// the group's ID, which every other group lookup here reads.
void TZTAVUsersFrame::SetupGroupsGrid()
{
    SetupGrid(fgGroups,
              {QStringLiteral("Filter"), QStringLiteral("Name"), QStringLiteral("MaxUsers"), QStringLiteral("ActiveUsers"),
               QStringLiteral("Color"), QStringLiteral("norecords"), QStringLiteral("notransactions"),
               QStringLiteral("datatransfer"), QStringLiteral("Owner")},
              {QStringLiteral("Filter"), QStringLiteral("Name"), QStringLiteral("Max Users"),
               QStringLiteral("Active users"), QStringLiteral("Color"), QStringLiteral("Records"),
               QStringLiteral("Transactions"), QStringLiteral("Data transfer"), QStringLiteral("Owner")},
              {QStringLiteral("b"), QStringLiteral("$"), QStringLiteral("i"), QStringLiteral("i"), QStringLiteral("c"),
               QStringLiteral("i"), QStringLiteral("i"), QStringLiteral("0.0 kb"), QStringLiteral("$")});
    // One width per column, in the same order as the names above.
    const int widths[] = {45, 200, 80, 90, 90, 80, 90, 110, 200};
    for (int c = 0; c < int(std::size(widths)); ++c)
        fgGroups->SetColWidths(c, widths[c]);
    fgGroups->Loaded();
    // Data rows of the service-owned columns get an 'r' in front of their format, so "i" becomes
    // "ri". The header row, r = 0, is left as it is.
    fgGroups->OnGetCellFormat = [this](QObject*, int c, int r, QString& f, TGridStrings*&, bool&) {
        if (r >= 1 && GroupColumnReadOnly(fgGroups->GetSafeValueName(c)))
            f = QLatin1Char('r') + f;
    };
    // Every cell gets its row's background, and the Color cell paints its own value: "255," parses
    // to 255. Text that does not parse keeps the row background.
    fgGroups->OnGetCellColor = [this](QObject*, int c, int r, TColor& color) {
        color = TUsersPageRules::RowBackground(r);
        if (c == fgGroups->GetValueIndex(QStringLiteral("Color"))) {
            bool ok = false;
            const int value = fgGroups->Cells(c, r).section(QLatin1Char(','), 0, 0).toInt(&ok);
            if (ok)
                color = TColor(quint32(value));
        }
    };
    fgGroups->OnButtonClick = [this](QObject*, int c, int r) { fgGroupsButtonClick(c, r); };
    // OnChanged passes the grid's last changed cell to fgGroupsChanged, so a change to the Filter
    // column only refilters the users.
    fgGroups->OnChanged = [this](QObject*) { fgGroupsChanged(fgGroups->ChangedCol(), fgGroups->ChangedRow()); };
    fgGroups->OnChangedRange = [this](QObject*, const TGridRect& range, TFloatGridChangedState, bool&) {
        for (int c = range.Left; c <= range.Right; ++c)
            fgGroupsChanged(c, range.Top);
    };
}

// Eleven columns, with Group last at index 10. LoadUsers cuts the grid to 10 columns for anyone
// who is not a power admin, which removes the Group column.
void TZTAVUsersFrame::SetupUsersGrid()
{
    SetupGrid(fgUsers,
              {QStringLiteral("Nr"), QStringLiteral("Email"), QStringLiteral("Name"), QStringLiteral("Password"),
               QStringLiteral("Status"), QStringLiteral("Role"), QStringLiteral("LastLogin"), QStringLiteral("norecords"),
               QStringLiteral("notransactions"), QStringLiteral("datatransfer"), QStringLiteral("Group")},
              {QStringLiteral("Nr"), QStringLiteral("Email"), QStringLiteral("Name"), QStringLiteral("Password"),
               QStringLiteral("Status"), QStringLiteral("Role"), QStringLiteral("LastLogin"), QStringLiteral("Records"),
               QStringLiteral("Transactions"), QStringLiteral("Data transfer"), QStringLiteral("Group")},
              {QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("pReset"),
               QStringLiteral("[Inactive,Active]"), QStringLiteral("lookuplist object"), QStringLiteral("&datetime"),
               QStringLiteral("i"), QStringLiteral("i"), QStringLiteral("0.0 kb"), QStringLiteral("lookuplist object")});
    const int widths[] = {35, 220, 160, 80, 90, 110, 130, 70, 90, 100, 150};
    for (int c = 0; c < int(std::size(widths)); ++c)
        fgUsers->SetColWidths(c, widths[c]);
    fgUsers->SetMakeChangedBold(true);
    // The Role and Group lookups receive the addresses of fRules.Roles and fRules.GroupList, not
    // copies, so they show whatever those member lists hold.
    fgUsers->Formats().SetObjects(fgUsers->GetValueIndex(QStringLiteral("Role")), reinterpret_cast<qintptr>(&fRules.Roles));
    fgUsers->Formats().SetObjects(fgUsers->GetValueIndex(QStringLiteral("Group")),
                                  reinterpret_cast<qintptr>(&fRules.GroupList));
    fgUsers->Loaded();
    // The first matching branch wins. The user comes from the ID on the row's Name cell. For a
    // non-power admin the Group format becomes plain "r", which drops its lookup list. A kept
    // account's Role shows the full AllRoles list, disabled. A Password cell of a kept account
    // becomes "r", which removes its reset button. Every other fixed column only gains the 'r'
    // prefix.
    fgUsers->OnGetCellFormat = [this](QObject*, int c, int r, QString& f, TGridStrings*& strings, bool& enabled) {
        if (r < 1)
            return;
        const QString name = fgUsers->GetSafeValueName(c);
        const TUser* u = fRules.FindShownUser(fgUsers->GetValueID(QStringLiteral("Name"), r));
        // A peer or a user above the signed-in role: no password reset, no address, status or
        // group; above it, not even the name.
        const bool kept = u && fRules.KeepsAccount(*u);
        if (!PowerAdmin() && name == QLatin1String("Group"))
            f = QStringLiteral("r");
        else if (name == QLatin1String("Role")
                 && (kept || (!PowerAdmin() && fgUsers->GetValueAsInteger(QStringLiteral("Role"), r) >= RolePowerAdmin))) {
            // Shown as it is; only a higher role may change it.
            strings = &fRules.AllRoles;
            enabled = false;
        }
        else if (name == QLatin1String("Name") && u && fRules.AboveOwnRole(*u))
            f = QLatin1Char('r') + f;
        else if (kept && (name == QLatin1String("Password") || name == QLatin1String("Email")
                          || name == QLatin1String("Status") || name == QLatin1String("Group"))) {
            // Greyed as the role: plain text, no button and no list.
            f = name == QLatin1String("Password") ? QStringLiteral("r") : QLatin1Char('r') + f;
            enabled = false;
        }
        else if (name == QLatin1String("LastLogin"))
            enabled = false;  // the date code keeps its form for the date reads
        else if (UserColumnReadOnly(name, PowerAdmin()))
            f = QLatin1Char('r') + f;
    };
    // Returns 0 when the Group column has been cut off. With 10 columns the Group index is 10 and
    // ColCount() is not greater than it.
    const auto groupOf = [this](int r) {
        return fgUsers->ColCount() > fgUsers->GetValueIndex(QStringLiteral("Group"))
                   ? fgUsers->GetValueAsInteger(QStringLiteral("Group"), r)
                   : 0;
    };
    // The Group cell is flagged separately so fRules can colour it apart from the rest of the row.
    fgUsers->OnGetCellColor = [this, groupOf](QObject*, int c, int r, TColor& color) {
        color = fRules.UserCellColor(groupOf(r), r, c == fgUsers->GetValueIndex(QStringLiteral("Group")));
    };
    // Only the Nr, LastLogin and Group columns of data rows get a text colour here; every other
    // cell keeps the grid's default.
    fgUsers->OnGetTextColor = [this, groupOf](QObject*, int c, int r, TColor& color) {
        if (r < 1)
            return;
        if (c == fgUsers->GetValueIndex(QStringLiteral("LastLogin")))
            color = clWindowText;
        else if (c == fgUsers->GetValueIndex(QStringLiteral("Nr")))
            color = TUsersPageRules::NrTextColor(fgUsers->Cells(c, r));
        else if (c == fgUsers->GetValueIndex(QStringLiteral("Group")))
            color = fRules.UserGroupTextColor(groupOf(r));
    };
    fgUsers->OnButtonClick = [this](QObject*, int c, int r) { fgUsersButtonClick(c, r); };
    fgUsers->OnChanged = [this](QObject*) { fgUsersChanged(); };
    fgUsers->OnChangedRange = [this](QObject*, const TGridRect&, TFloatGridChangedState, bool&) { fgUsersChanged(); };
    fgUsers->OnFixedCellClick = [this](QObject*, int c, int r) { fgUsersFixedCellClick(c, r); };
}

// Only the users' side is switched; the groups' widgets are not touched. Undo and Save are always
// left off, and callers turn Undo back on when a change made elsewhere is waiting.
void TZTAVUsersFrame::SetFormEnabled(bool aEnabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{pnUsers, fgUsers, lbCloudUsers, lbGroupTotal, btnAddUser,
                                                      cbHideInactive, edSearch, lbCloudStatus})
        w->setEnabled(aEnabled);
    btnUndoUsers->setEnabled(false);
    btnSaveUsers->setEnabled(false);
}

// Counts nested busy scopes. While the count is above zero, Initialize and ChangedElsewhere only
// record what they were asked to do.
TZTAVUsersFrame::TBusy::TBusy(TZTAVUsersFrame& Frame) : fFrame(Frame)
{
    ++fFrame.fBusy;
}

TZTAVUsersFrame::TBusy::~TBusy()
{
    // A load asked for meanwhile runs once the handler that waited has returned.
    if (--fFrame.fBusy == 0 && fFrame.fPendingInitialize)
        QTimer::singleShot(0, &fFrame, [frame = &fFrame] { frame->RunPendingInitialize(); });
}

// Checks again because a new TBusy scope may have started after the single shot was queued, or the
// load may already have run. In that case the request stays pending for the next scope's end.
void TZTAVUsersFrame::RunPendingInitialize()
{
    if (fBusy > 0 || !fPendingInitialize)
        return;
    fPendingInitialize = false;
    Initialize();
}

// True while unsaved user or group edits exist, the colour picker is open for a group row, or any
// cell editor is open in either grid. A reload now would discard any of these.
bool TZTAVUsersFrame::HoldsEdits() const
{
    return fUsersEdited || fGroupsEdited || (fColorRow >= 1 && ColorPicker->DroppedDown()) || fgUsers->AnyEditorOpen()
           || fgGroups->AnyEditorOpen();
}

namespace {

const QString ChangedElsewhereText = QStringLiteral(
    "Users were changed elsewhere. Your changes are kept; \"Reread users\" loads the users as they are now.");

}  // namespace

// While busy or holding edits, nothing is reloaded. The flag and the status text tell the user,
// and "Reread users" is enabled so the user can choose to load.
void TZTAVUsersFrame::ChangedElsewhere(bool Shown)
{
    if (fBusy > 0 || HoldsEdits()) {
        fChangedElsewhere = true;
        btnUndoUsers->setEnabled(fgUsers->isEnabled());
        lbCloudStatus->setText(ChangedElsewhereText);
        return;
    }
    // A page not shown loads when it is shown next.
    if (Shown)
        LoadUsers();
}

// Connected: loads unless the same account is back with unsaved edits. Not connected: clears
// everything that belonged to the previous account.
void TZTAVUsersFrame::Initialize()
{
    // Nothing a dialog or a call refers to is freed under it: the load waits for its end.
    if (fBusy > 0) {
        fPendingInitialize = true;
        return;
    }
    // Shown first: a failed load hides it again.
    pnlUsersAndGroups->show();
    if (UsersPageCloud::Connected()) {
        // Back on the page of the same account: the user's unsaved edits stay.
        if (UsersPageCloud::AccountKey() == fLoadedAccount && HoldsEdits())
            return;
        LoadUsers();
        // SetFormEnabled turns Undo off again, so the next step restores it when ChangedElsewhere
        // was called during the load's service call.
        SetFormEnabled(UsersPageCloud::MayManage());
        if (fChangedElsewhere)
            btnUndoUsers->setEnabled(fgUsers->isEnabled());
        return;
    }
    // Signed out: nothing of the previous account stays on the page.
    fLoadedAccount.clear();
    fUsersEdited = false;
    fGroupsEdited = false;
    fChangedElsewhere = false;
    fColorRow = -1;
    ColorPicker->hide();
    // Passwords are wiped before the user list holding them is cleared.
    fRules.WipePasswords();
    fRules.ResetGroups();
    fRules.GroupList.Clear();
    fRules.UserList.clear();
    fRules.PowerAdmin = false;
    fRules.HasUsers = false;
    pnGroups->hide();
    Splitter1->hide();
    lbGroupTotal->hide();
    // With empty lists the fill leaves only the header row and clears the edit flags.
    FillUsers();
    SetFormEnabled(false);
    lbCloudStatus->setText(QString());
}

// Writes the colour as "<number>,", for example "255,". The Color cell drawing, the colour button
// and the group save all read this back by parsing the text before the comma.
void TZTAVUsersFrame::FillGroupRow(int Row, const TGroup& Group)
{
    fgGroups->SetValueAsString(QStringLiteral("Name"), Row, Group.Name);
    fgGroups->SetValueID(QStringLiteral("Name"), Row, Group.ID);
    fgGroups->SetValueAsInteger(QStringLiteral("MaxUsers"), Row, Group.MaxUsers);
    fgGroups->SetValueAsString(QStringLiteral("Color"), Row, QString::number(int(Group.color)) + QLatin1Char(','));
    fgGroups->SetValueAsString(QStringLiteral("Owner"), Row, Group.Owner);
}

// Rows whose Name ID is negative or not found in fRules are skipped. Transfer is written divided
// by 1024, so 2048 shows as 2.0 under the "0.0 kb" format.
void TZTAVUsersFrame::WriteGroupSums()
{
    for (int r = 1; r < fgGroups->RowCount(); ++r) {
        const TGroup* g = fRules.FindGroup(fgGroups->GetValueID(QStringLiteral("Name"), r));
        if (!g || fgGroups->GetValueID(QStringLiteral("Name"), r) < 0)
            continue;
        fgGroups->SetValueAsInteger(QStringLiteral("ActiveUsers"), r, g->ActiveUsers);
        fgGroups->SetValueAsInteger(QStringLiteral("norecords"), r, g->norecords);
        fgGroups->SetValueAsInteger(QStringLiteral("notransactions"), r, g->notransactions);
        fgGroups->SetValueAsDouble(QStringLiteral("datatransfer"), r, double(g->TotalTransfer) / 1024);
    }
}

void TZTAVUsersFrame::LoadUsers()
{
    if (fPendingInitialize)
        return;  // the account changed: the page loads for the new one
    // The filters are the user's: they stay as they were, for the groups that are still there.
    const QSet<int> checked = CheckedGroups();
    fChangedElsewhere = false;
    // The service call runs inside a TBusy scope, so an Initialize that arrives during it only
    // sets fPendingInitialize, and the check that follows abandons this load.
    std::unique_ptr<TJSON> answer;
    {
        TBusy busy(*this);
        answer = UsersPageCloud::ListGroups();
    }
    if (fPendingInitialize)
        return;  // the account changed meanwhile: it loads next
    // Whatever edits the grids held are replaced now.
    if (fColorRow >= 1) {
        fColorRow = -1;
        ColorPicker->hide();
    }
    fRules.ResetGroups();
    // No answer, or an answer that is not an object, hides the panel. An integer answer is an
    // error code and is shown as text; any other answer leaves the status as it was.
    if (!answer || answer->Kind() != vkObject) {
        pnlUsersAndGroups->hide();
        if (answer && answer->Kind() == vkInteger)
            lbCloudStatus->setText(UsersPageCloud::CodeStr(answer->AsInteger()));
        return;
    }
    fRules.ReadAnswer(*answer);
    fRules.OwnRole = UsersPageCloud::OwnRole();
    fRules.OwnID = UsersPageCloud::OwnID();
    // The account key is recorded only after a successful read, so Initialize keeps edits only for
    // an account that was actually loaded.
    fLoadedAccount = UsersPageCloud::AccountKey();
    fGroupsEdited = false;
    pnlUsersAndGroups->setVisible(fRules.HasUsers);
    if (fRules.PowerAdmin) {
        FillGroups(checked);
        pnGroups->show();
        Splitter1->show();
        // Power admins get the 11-column layout with Group. Re-adding the column restores its
        // width of 150 from SetupUsersGrid.
        if (fgUsers->ColCount() != 11) {
            fgUsers->SetColCount(11);
            fgUsers->SetColWidths(10, 150);
        }
    } else {
        pnGroups->hide();
        Splitter1->hide();
        fgUsers->SetColCount(10);
    }
    // Headers are rewritten after the column count may have changed.
    fgUsers->WriteHeaders();
    answer.reset();

    if (fRules.PowerAdmin) {
        lbGroupTotal->hide();
    } else {
        lbGroupTotal->setText(fRules.GroupTotalText());
        // The label is hidden when the rules give no total text.
        lbGroupTotal->setVisible(!lbGroupTotal->text().isEmpty());
    }
    WriteGroupSums();
    fgGroups->ClearUpdate();
    fgGroups->update();

    fRules.RebuildRoles();
    FillUsers();
    // fChangedElsewhere was cleared above, so it is true here only if ChangedElsewhere was called
    // during ListGroups. The user then sees that the list may already be stale.
    lbCloudStatus->setText(fChangedElsewhere ? ChangedElsewhereText : QStringLiteral("Users retrieved successfully..."));
}

// Rows are rebuilt from the groups fRules lists as shown, and the filter checks are restored by
// group ID. A group that is no longer shown simply loses its check. All group edit state is
// cleared.
void TZTAVUsersFrame::FillGroups(const QSet<int>& Checked)
{
    const std::vector<TGroup*> shown = fRules.GroupsShown(cbHideInactiveGroups->isChecked());
    fgGroups->BeginUpdate();
    fgGroups->SetRowCount(1 + int(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
        const int r = int(i) + 1;
        fgGroups->SetValueAsBool(QStringLiteral("Filter"), r, Checked.contains(shown[i]->ID));
        FillGroupRow(r, *shown[i]);
        fgGroups->SetBoolList(5, r, false);
    }
    WriteGroupSums();
    fgGroups->EndUpdate();
    fgGroups->ClearUpdate();
    fGroupsEdited = false;
    btnUndoGroups->setEnabled(false);
    btnSaveGroups->setEnabled(false);
}

// Linear search on the ID of each row's Name cell. Returns -1 when the user has no row, for
// example when a filter hides the user.
int TZTAVUsersFrame::UserRow(int UserID) const
{
    for (int r = 1; r < fgUsers->RowCount(); ++r)
        if (fgUsers->GetValueID(QStringLiteral("Name"), r) == UserID)
            return r;
    return -1;
}

// Empty for non-power admins, because their groups grid is hidden. Rows with a negative ID are
// never counted.
QSet<int> TZTAVUsersFrame::CheckedGroups()
{
    QSet<int> checked;
    if (!fRules.PowerAdmin)
        return checked;
    for (int r = 1; r < fgGroups->RowCount(); ++r)
        if (fgGroups->GetValueAsBool(QStringLiteral("Filter"), r) && fgGroups->GetValueID(QStringLiteral("Name"), r) >= 0)
            checked.insert(fgGroups->GetValueID(QStringLiteral("Name"), r));
    return checked;
}

// Rewrites every row from fRules, so cell text edited in the grid and not yet saved is replaced
// and fUsersEdited is cleared. This includes refills caused by the search box or the filters.
void TZTAVUsersFrame::FillUsers()
{
    const std::vector<TUserRowView> rows =
        fRules.Filter(CheckedGroups(), edSearch->text(), cbHideInactive->isChecked());
    fgUsers->BeginUpdate();
    // No rows leaves the grid's hidden placeholder row.
    fgUsers->SetRowCount(1 + int(rows.size()));
    const bool groupColumn = fgUsers->ColCount() > fgUsers->GetValueIndex(QStringLiteral("Group"));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        const TUser& u = *rows[i].User;
        // Every cell ID is reset to -1 first, so IDs left at this row by an earlier fill do not
        // survive. Then only Name and Email get the user's ID, and Status gets the Revoked value.
        for (int c = 0; c < fgUsers->ColCount(); ++c)
            fgUsers->SetCellID(c, r, -1);
        fgUsers->SetValueID(QStringLiteral("Name"), r, u.ID);
        fgUsers->SetValueID(QStringLiteral("Email"), r, u.ID);
        fgUsers->SetValueAsString(QStringLiteral("Nr"), r, rows[i].Nr);
        fgUsers->SetValueAsString(QStringLiteral("Email"), r, u.Email);
        // The grid only ever holds the mask; a new password is kept on the TUser in fRules until
        // the save.
        fgUsers->SetValueAsString(QStringLiteral("Password"), r, PasswordMask());
        fgUsers->SetValueAsString(QStringLiteral("Name"), r, u.Name);
        fgUsers->SetValueAsInteger(QStringLiteral("Status"), r, u.Status);
        fgUsers->SetValueAsInteger(QStringLiteral("Role"), r, u.Role);
        TDateTime login = 0;
        // A LastLogin value that TUsersPageRules cannot turn into a time leaves the cell empty.
        if (TUsersPageRules::LastLoginTime(u.LastLogin, login))
            fgUsers->SetValueAsDateTime(QStringLiteral("LastLogin"), r, login);
        else
            fgUsers->SetValueAsString(QStringLiteral("LastLogin"), r, QString());
        if (groupColumn)
            fgUsers->SetValueAsInteger(QStringLiteral("Group"), r, u.Group);
        fgUsers->SetValueAsInteger(QStringLiteral("norecords"), r, u.norecords);
        fgUsers->SetValueAsInteger(QStringLiteral("notransactions"), r, u.notransactions);
        fgUsers->SetValueAsDouble(QStringLiteral("datatransfer"), r, double(u.datatransfer) / 1024);
        fgUsers->SetValueID(QStringLiteral("Status"), r, u.Revoked);
    }
    fgUsers->EndUpdate();
    fgUsers->ClearUpdate();
    fgUsers->update();
    fUsersEdited = false;
    // A change made elsewhere and not loaded yet keeps "Reread users" on.
    btnUndoUsers->setEnabled(fChangedElsewhere && fgUsers->isEnabled());
    btnSaveUsers->setEnabled(false);
}

void TZTAVUsersFrame::edSearchChange()
{
    Timer1->Start();
}

void TZTAVUsersFrame::cbHideInactiveClick()
{
    Timer1->Start();
}

void TZTAVUsersFrame::Timer1Timer()
{
    FillUsers();
}

// Only header clicks on a real column sort the rows.
void TZTAVUsersFrame::fgUsersFixedCellClick(int ACol, int ARow)
{
    if (ARow == 0 && ACol >= 0 && ACol < fgUsers->ColCount())
        fgUsers->SortRows(ACol, true, false);
}

// Header-row changes are ignored. A Filter change only refilters the users and does not count as
// an edit; a change to any other column marks the group data as edited.
void TZTAVUsersFrame::fgGroupsChanged(int ACol, int ARow)
{
    if (ARow < 1)
        return;
    if (ACol == fgGroups->GetValueIndex(QStringLiteral("Filter"))) {
        FillUsers();
        return;
    }
    fGroupsEdited = true;
    btnUndoGroups->setEnabled(true);
    btnSaveGroups->setEnabled(true);
    fgGroups->SetBoolList(5, ARow, true);
    fgGroups->InvalidateRow(ARow);
}

// Any change counts as an edit, but the save only sends the rows that are marked in bool list 1.
void TZTAVUsersFrame::fgUsersChanged()
{
    fUsersEdited = true;
    btnUndoUsers->setEnabled(true);
    btnSaveUsers->setEnabled(true);
}

// Shows the text both on the status line and in a message box.
void TZTAVUsersFrame::ShowFailure(const QString& Text)
{
    lbCloudStatus->setText(Text);
    GridDialogs().ShowMessage(this, Text);
}

// Works only on the Password column of a data row in an enabled grid, and never on a kept account.
void TZTAVUsersFrame::fgUsersButtonClick(int ACol, int ARow)
{
    if (ACol != fgUsers->GetValueIndex(QStringLiteral("Password")) || ARow < 1 || !fgUsers->isEnabled())
        return;
    // The user is known by its id: the rows may be refilled while the box is open.
    const int id = fgUsers->GetValueID(QStringLiteral("Name"), ARow);
    const TUser* shown = fRules.FindShownUser(id);
    if (!shown || fRules.KeepsAccount(*shown))
        return;
    QString answer;
    bool ok = false;
    {
        TBusy busy(*this);
        ok = GridDialogs().InputMasked(this, QStringLiteral("Reset Password"), QStringLiteral("Password"), answer);
    }
    // Surrounding blanks are dropped, so "  abc " becomes "abc". Input that is only blanks becomes
    // empty and sets nothing.
    QString typed = answer.trimmed();
    // Overwrite the dialog's copy; only the trimmed text is kept until the save.
    answer.fill(QChar(u'\0'));
    // The user and the row are looked up again by ID, because a reload during the dialog may have
    // replaced the TUser or moved its row.
    TUser* u = fRules.FindShownUser(id);
    const int row = UserRow(id);
    // Signed out or in as another account meanwhile: the password is not set for anyone.
    if (!ok || typed.isEmpty() || fPendingInitialize || !u || row < 1) {
        typed.fill(QChar(u'\0'));
        return;
    }
    // The old password is wiped before the new one is stored, so only one copy stays in fRules.
    u->WipePassword();
    u->Password = typed;
    // Marking the row in list 1 is what makes btnSaveUsersClick include it. DoChanged then reports
    // this to the grid as a user change.
    fgUsers->SetBoolList(1, row, true);
    fgUsers->SetEditingCell(ACol, row);
    fgUsers->DoChanged(csUser);
    fgUsers->InvalidateRow(row);
}

// fColorRow is -1 while the picker is being set up, and is set to the row just before the picker
// opens. HoldsEdits reads it together with DroppedDown to tell whether a colour is being chosen.
void TZTAVUsersFrame::fgGroupsButtonClick(int ACol, int ARow)
{
    if (ACol != fgGroups->GetValueIndex(QStringLiteral("Color")) || ARow < 1)
        return;
    fColorRow = -1;
    const QRect cell = fgGroups->CellRect(ACol, ARow);
    ColorPicker->setGeometry(cell);
    bool ok = false;
    const int value = fgGroups->Cells(ACol, ARow).section(QLatin1Char(','), 0, 0).toInt(&ok);
    // A cell whose text does not parse starts the picker on white.
    ColorPicker->SetSelectionColor(ok ? TColor(quint32(value)) : clWhite);
    fColorRow = ARow;
    ColorPicker->show();
    ColorPicker->SetDroppedDown(true);
}

// Ignores the change when no row is recorded or when the recorded row is no longer within the
// grid, for example after a reload left fewer rows.
void TZTAVUsersFrame::ColorPickerChange()
{
    if (fColorRow < 1 || fColorRow >= fgGroups->RowCount())
        return;
    const int row = fColorRow;
    const int col = fgGroups->GetValueIndex(QStringLiteral("Color"));
    // The colour is stored in the same "<number>," form that FillGroupRow writes, and the row is
    // marked in list 1 so the group save sends it.
    fgGroups->SetCells(col, row, QString::number(int(ColorPicker->SelectionColor())) + QLatin1Char(','));
    fgGroups->SetBoolList(1, row, true);
    fgGroups->SetEditingCell(col, row);
    fgGroups->DoChanged(csUser);
    fgGroups->update();
    ColorPicker->hide();
    fColorRow = -1;
}

// Reloads from the service, which also clears fChangedElsewhere and replaces every edit in both
// grids.
void TZTAVUsersFrame::btnUndoUsersClick()
{
    LoadUsers();
}

void TZTAVUsersFrame::btnUndoGroupsClick()
{
    // Drops the group edits as "Reread users" drops the user edits.
    LoadUsers();
}

// Sends only the rows marked in list 1, with Group 0 when the Group column is absent. fRules
// builds the request from these rows. If the request cannot be built, nothing is sent and a plain
// "error" message is shown.
void TZTAVUsersFrame::btnSaveUsersClick()
{
    std::vector<TUserRowEdit> rows;
    const bool groupColumn = fgUsers->ColCount() > fgUsers->GetValueIndex(QStringLiteral("Group"));
    for (int r = 1; r < fgUsers->RowCount(); ++r) {
        if (!fgUsers->GetBoolList(1, r))
            continue;
        TUserRowEdit e;
        e.UserID = fgUsers->GetValueID(QStringLiteral("Name"), r);
        e.Email = fgUsers->GetValueAsString(QStringLiteral("Email"), r);
        e.Name = fgUsers->GetValueAsString(QStringLiteral("Name"), r);
        e.Status = fgUsers->GetValueAsInteger(QStringLiteral("Status"), r);
        e.Group = groupColumn ? fgUsers->GetValueAsInteger(QStringLiteral("Group"), r) : 0;
        e.Role = fgUsers->GetValueAsInteger(QStringLiteral("Role"), r);
        rows.push_back(e);
    }
    std::unique_ptr<TJSON> users = fRules.UsersRequest(rows);
    if (!users) {
        GridDialogs().ShowMessage(this, QStringLiteral("error"));
        return;
    }
    int result = 0;
    {
        TBusy busy(*this);
        result = UsersPageCloud::UpdateUsers(users.get());
    }
    // Passwords held in fRules are wiped after the call, whether it succeeded or failed.
    fRules.WipePasswords();
    if (result < 0)
        ShowFailure(QStringLiteral("Cannot update users: ") + UsersPageCloud::CodeStr(result));
    else
        lbCloudStatus->setText(QStringLiteral("Users updated correctly"));
    // LoadUsers writes its own status, so the save result is kept and then put back after the
    // reload.
    const QString status = lbCloudStatus->text();
    LoadUsers();
    lbCloudStatus->setText(status);
}

// Sends only the marked rows that carry a real group ID. A colour that does not parse is sent as
// white.
void TZTAVUsersFrame::btnSaveGroupsClick()
{
    std::vector<TGroupRowEdit> rows;
    for (int r = 1; r < fgGroups->RowCount(); ++r) {
        if (!fgGroups->GetBoolList(1, r) || fgGroups->GetValueID(QStringLiteral("Name"), r) < 0)
            continue;
        TGroupRowEdit e;
        e.GroupID = fgGroups->GetValueID(QStringLiteral("Name"), r);
        e.Name = fgGroups->GetValueAsString(QStringLiteral("Name"), r);
        e.MaxUsers = fgGroups->GetValueAsInteger(QStringLiteral("MaxUsers"), r);
        bool ok = false;
        const int color = fgGroups->GetValueAsString(QStringLiteral("Color"), r).section(QLatin1Char(','), 0, 0).toInt(&ok);
        e.Color = ok ? TColor(quint32(color)) : clWhite;
        rows.push_back(e);
    }
    std::unique_ptr<TJSON> groups = TUsersPageRules::GroupsRequest(rows);
    int result = 0;
    {
        TBusy busy(*this);
        result = UsersPageCloud::UpdateGroups(groups.get());
    }
    if (result < 0)
        ShowFailure(QStringLiteral("Cannot update group: ") + UsersPageCloud::CodeStr(result));
    else
        lbCloudStatus->setText(QStringLiteral("Groups updated correctly"));
    const QString status = lbCloudStatus->text();
    LoadUsers();
    lbCloudStatus->setText(status);
}

// Both the name dialog and the service call run inside one TBusy scope. Cancelling, or an account
// change during the dialog, returns without calling the service. Only a positive result counts as
// success.
void TZTAVUsersFrame::btnAddGroupClick()
{
    QString name;
    int result = 0;
    {
        TBusy busy(*this);
        if (!GridDialogs().InputQuery(this, QStringLiteral("New group..."), QStringLiteral("Group name"), name)
            || fPendingInitialize)
            return;
        result = UsersPageCloud::AddGroup(name);
    }
    if (result <= 0) {
        ShowFailure(QStringLiteral("Cannot add group: ") + UsersPageCloud::CodeStr(result));
        return;
    }
    LoadUsers();
    // This is set after LoadUsers, so it replaces the load's own status text.
    lbCloudStatus->setText(QStringLiteral("User group successfully"));
}

// The new user's group comes from the currently checked group filters, through NewUserGroup.
// values.value() gives an empty string for any field the dialog did not fill.
void TZTAVUsersFrame::btnAddUserClick()
{
    QStringList values = {QString(), QString()};
    int result = 0;
    {
        TBusy busy(*this);
        // Signed out or in as another account meanwhile: nothing is added to it.
        if (!GridDialogs().InputQueryFields(this, QStringLiteral("New user..."),
                                            {QStringLiteral("Email address:"), QStringLiteral("User Name:")}, values)
            || fPendingInitialize)
            return;
        const int group = TUsersPageRules::NewUserGroup(CheckedGroups());
        result = UsersPageCloud::AddUser(values.value(0), values.value(1), group);
    }
    if (result <= 0) {
        ShowFailure(QStringLiteral("Cannot add user: ") + UsersPageCloud::CodeStr(result));
        return;
    }
    LoadUsers();
    lbCloudStatus->setText(QStringLiteral("User added successfully"));
}

// A checked group that is now hidden loses its check. For example, if group 7 is checked and then
// hidden as inactive, CheckedGroups no longer contains 7, the sets differ, and the users are
// refiltered.
void TZTAVUsersFrame::cbHideInactiveGroupsClick()
{
    // The filter marks stay with their groups.
    const QSet<int> checked = CheckedGroups();
    FillGroups(checked);
    if (CheckedGroups() != checked)
        FillUsers();
}
