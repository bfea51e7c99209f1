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
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr TColor HeaderColor = 0xA6A6B9;

// Columns the user never edits, by value name; their format gets the read-only prefix.
bool UserColumnReadOnly(const QString& Name, bool PowerAdmin)
{
    static const QStringList fixed = {QStringLiteral("Nr"), QStringLiteral("LastLogin"), QStringLiteral("norecords"),
                                      QStringLiteral("notransactions"), QStringLiteral("datatransfer")};
    return fixed.contains(Name) || (!PowerAdmin && Name == QLatin1String("Group"));
}

// The sums and the owner are the service's; only name, size and colour are the group's own.
bool GroupColumnReadOnly(const QString& Name)
{
    static const QStringList fixed = {QStringLiteral("ActiveUsers"), QStringLiteral("norecords"),
                                      QStringLiteral("notransactions"), QStringLiteral("datatransfer"),
                                      QStringLiteral("Owner")};
    return fixed.contains(Name);
}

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
    Grid->SetOptions(Grid->Options() + TGridOptions{goColSizing, goFixedColClick});
    // Without a fixed column the first column is scrollable: start the view there.
    Grid->SetLeftCol(0);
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
    f.setPointSizeF(f.pointSizeF() * 1.3);
    l->setFont(f);
    return l;
}

}  // namespace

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
    fSplitter->setStretchFactor(0, 1);
    fSplitter->setStretchFactor(1, 2);
    fSplitter->setChildrenCollapsible(false);
    Splitter1 = fSplitter->handle(1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    main->addWidget(pnlUsersAndGroups, 1);
    lbCloudStatus = new QLabel(QStringLiteral("Reading users..."), this);
    lbCloudStatus->setObjectName(QStringLiteral("lbCloudStatus"));
    main->addWidget(lbCloudStatus);

    ColorPicker = new TColorPickerButton(fgGroups->viewport());
    ColorPicker->setObjectName(QStringLiteral("ColorPicker"));
    ColorPicker->SetCustomText(QStringLiteral("Custom"));
    ColorPicker->SetDefaultText(QStringLiteral("Standard"));
    ColorPicker->SetPopupSpacing(8);
    ColorPicker->SetFlat(true);
    ColorPicker->SetShowSystemColors(true);
    ColorPicker->hide();
    ColorPicker->OnChange = [this](QObject*) { ColorPickerChange(); };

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
    connect(cbHideInactive, &QCheckBox::clicked, this, [this] {
        if (cbHideInactive->hasFocus())
            cbHideInactiveClick();
    });
    connect(edSearch, &QLineEdit::textChanged, this, [this] { edSearchChange(); });

    ScaleFrameDPI(this);
    pnGroups->hide();
    Splitter1->hide();
    SetFormEnabled(false);
}

TZTAVUsersFrame::~TZTAVUsersFrame() = default;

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
    const int widths[] = {45, 200, 80, 90, 90, 80, 90, 110, 200};
    for (int c = 0; c < int(std::size(widths)); ++c)
        fgGroups->SetColWidths(c, widths[c]);
    fgGroups->Loaded();
    fgGroups->OnGetCellFormat = [this](QObject*, int c, int r, QString& f, TGridStrings*&, bool&) {
        if (r >= 1 && GroupColumnReadOnly(fgGroups->GetSafeValueName(c)))
            f = QLatin1Char('r') + f;
    };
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
    fgGroups->OnChanged = [this](QObject*) { fgGroupsChanged(fgGroups->ChangedCol(), fgGroups->ChangedRow()); };
    fgGroups->OnChangedRange = [this](QObject*, const TGridRect& range, TFloatGridChangedState, bool&) {
        for (int c = range.Left; c <= range.Right; ++c)
            fgGroupsChanged(c, range.Top);
    };
}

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
    fgUsers->Formats().SetObjects(fgUsers->GetValueIndex(QStringLiteral("Role")), reinterpret_cast<qintptr>(&fRules.Roles));
    fgUsers->Formats().SetObjects(fgUsers->GetValueIndex(QStringLiteral("Group")),
                                  reinterpret_cast<qintptr>(&fRules.GroupList));
    fgUsers->Loaded();
    fgUsers->OnGetCellFormat = [this](QObject*, int c, int r, QString& f, TGridStrings*& strings, bool& enabled) {
        if (r < 1)
            return;
        const QString name = fgUsers->GetSafeValueName(c);
        if (!PowerAdmin() && name == QLatin1String("Group"))
            f = QStringLiteral("r");
        else if (!PowerAdmin() && name == QLatin1String("Role")
                 && fgUsers->GetValueAsInteger(QStringLiteral("Role"), r) >= RolePowerAdmin) {
            // Shown as it is; only the PowerAdmin view may change it.
            strings = &fRules.AllRoles;
            enabled = false;
        }
        else if (name == QLatin1String("LastLogin"))
            enabled = false;  // the date code keeps its form for the date reads
        else if (UserColumnReadOnly(name, PowerAdmin()))
            f = QLatin1Char('r') + f;
    };
    const auto groupOf = [this](int r) {
        return fgUsers->ColCount() > fgUsers->GetValueIndex(QStringLiteral("Group"))
                   ? fgUsers->GetValueAsInteger(QStringLiteral("Group"), r)
                   : 0;
    };
    fgUsers->OnGetCellColor = [this, groupOf](QObject*, int c, int r, TColor& color) {
        color = fRules.UserCellColor(groupOf(r), r, c == fgUsers->GetValueIndex(QStringLiteral("Group")));
    };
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

void TZTAVUsersFrame::SetFormEnabled(bool aEnabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{pnUsers, fgUsers, lbCloudUsers, lbGroupTotal, btnAddUser,
                                                      cbHideInactive, edSearch, lbCloudStatus})
        w->setEnabled(aEnabled);
    btnUndoUsers->setEnabled(false);
    btnSaveUsers->setEnabled(false);
}

void TZTAVUsersFrame::Initialize()
{
    // Shown first: a failed load hides it again.
    pnlUsersAndGroups->show();
    if (UsersPageCloud::Connected()) {
        LoadUsers();
        SetFormEnabled(UsersPageCloud::MayManage());
        return;
    }
    // Signed out: nothing of the previous account stays on the page.
    fRules.WipePasswords();
    fRules.ResetGroups();
    fRules.GroupList.Clear();
    fRules.UserList.clear();
    fRules.PowerAdmin = false;
    fRules.HasUsers = false;
    pnGroups->hide();
    Splitter1->hide();
    lbGroupTotal->hide();
    FillUsers();
    SetFormEnabled(false);
    lbCloudStatus->setText(QString());
}

void TZTAVUsersFrame::FillGroupRow(int Row, const TGroup& Group)
{
    fgGroups->SetValueAsString(QStringLiteral("Name"), Row, Group.Name);
    fgGroups->SetValueID(QStringLiteral("Name"), Row, Group.ID);
    fgGroups->SetValueAsInteger(QStringLiteral("MaxUsers"), Row, Group.MaxUsers);
    fgGroups->SetValueAsString(QStringLiteral("Color"), Row, QString::number(int(Group.color)) + QLatin1Char(','));
    fgGroups->SetValueAsString(QStringLiteral("Owner"), Row, Group.Owner);
}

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
    fRules.ResetGroups();
    std::unique_ptr<TJSON> answer = UsersPageCloud::ListGroups();
    if (!answer || answer->Kind() != vkObject) {
        pnlUsersAndGroups->hide();
        if (answer && answer->Kind() == vkInteger)
            lbCloudStatus->setText(UsersPageCloud::CodeStr(answer->AsInteger()));
        return;
    }
    fRules.ReadAnswer(*answer);
    pnlUsersAndGroups->setVisible(fRules.HasUsers);
    if (fRules.PowerAdmin) {
        fgGroups->BeginUpdate();
        fgGroups->SetRowCount(1 + fRules.GroupList.Count());
        for (int i = 0; i < fRules.GroupList.Count(); ++i) {
            fgGroups->SetValueAsBool(QStringLiteral("Filter"), i + 1, false);
            fgGroups->SetBoolList(5, i + 1, false);
            FillGroupRow(i + 1, *fRules.FindGroup(int(fRules.GroupList.Objects(i))));
        }
        fgGroups->EndUpdate();
        cbHideInactiveGroups->setChecked(false);
        pnGroups->show();
        Splitter1->show();
        fgGroups->ClearUpdate();
        btnUndoGroups->setEnabled(false);
        btnSaveGroups->setEnabled(false);
        if (fgUsers->ColCount() != 11) {
            fgUsers->SetColCount(11);
            fgUsers->SetColWidths(10, 150);
        }
    } else {
        pnGroups->hide();
        Splitter1->hide();
        fgUsers->SetColCount(10);
    }
    fgUsers->WriteHeaders();
    answer.reset();

    if (fRules.PowerAdmin) {
        lbGroupTotal->hide();
    } else {
        lbGroupTotal->setText(fRules.GroupTotalText());
        lbGroupTotal->setVisible(!lbGroupTotal->text().isEmpty());
    }
    WriteGroupSums();
    fgGroups->ClearUpdate();
    fgGroups->update();

    fRules.RebuildRoles();
    FillUsers();
    lbCloudStatus->setText(QStringLiteral("Users retrieved successfully..."));
}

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
        for (int c = 0; c < fgUsers->ColCount(); ++c)
            fgUsers->SetCellID(c, r, -1);
        fgUsers->SetValueID(QStringLiteral("Name"), r, u.ID);
        fgUsers->SetValueID(QStringLiteral("Email"), r, u.ID);
        fgUsers->SetValueAsString(QStringLiteral("Nr"), r, rows[i].Nr);
        fgUsers->SetValueAsString(QStringLiteral("Email"), r, u.Email);
        fgUsers->SetValueAsString(QStringLiteral("Password"), r, PasswordMask());
        fgUsers->SetValueAsString(QStringLiteral("Name"), r, u.Name);
        fgUsers->SetValueAsInteger(QStringLiteral("Status"), r, u.Status);
        fgUsers->SetValueAsInteger(QStringLiteral("Role"), r, u.Role);
        TDateTime login = 0;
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
    btnUndoUsers->setEnabled(false);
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

void TZTAVUsersFrame::fgUsersFixedCellClick(int ACol, int ARow)
{
    if (ARow == 0 && ACol >= 0 && ACol < fgUsers->ColCount())
        fgUsers->SortRows(ACol, true, false);
}

void TZTAVUsersFrame::fgGroupsChanged(int ACol, int ARow)
{
    if (ARow < 1)
        return;
    if (ACol == fgGroups->GetValueIndex(QStringLiteral("Filter"))) {
        FillUsers();
        return;
    }
    btnUndoGroups->setEnabled(true);
    btnSaveGroups->setEnabled(true);
    fgGroups->SetBoolList(5, ARow, true);
    fgGroups->InvalidateRow(ARow);
}

void TZTAVUsersFrame::fgUsersChanged()
{
    btnUndoUsers->setEnabled(true);
    btnSaveUsers->setEnabled(true);
}

void TZTAVUsersFrame::ShowFailure(const QString& Text)
{
    lbCloudStatus->setText(Text);
    GridDialogs().ShowMessage(this, Text);
}

void TZTAVUsersFrame::fgUsersButtonClick(int ACol, int ARow)
{
    if (ACol != fgUsers->GetValueIndex(QStringLiteral("Password")) || ARow < 1 || !fgUsers->isEnabled())
        return;
    TUser* u = fRules.FindShownUser(fgUsers->GetValueID(QStringLiteral("Name"), ARow));
    if (!u)
        return;
    QString answer;
    const bool ok = GridDialogs().InputMasked(this, QStringLiteral("Reset Password"), QStringLiteral("Password"), answer);
    const QString typed = answer.trimmed();
    // Overwrite the dialog's copy; only the trimmed text is kept until the save.
    answer.fill(QChar(u'\0'));
    if (!ok || typed.isEmpty())
        return;
    u->WipePassword();
    u->Password = typed;
    fgUsers->SetBoolList(1, ARow, true);
    fgUsers->SetEditingCell(ACol, ARow);
    fgUsers->DoChanged(csUser);
    fgUsers->InvalidateRow(ARow);
}

void TZTAVUsersFrame::fgGroupsButtonClick(int ACol, int ARow)
{
    if (ACol != fgGroups->GetValueIndex(QStringLiteral("Color")) || ARow < 1)
        return;
    fColorRow = -1;
    const QRect cell = fgGroups->CellRect(ACol, ARow);
    ColorPicker->setGeometry(cell);
    bool ok = false;
    const int value = fgGroups->Cells(ACol, ARow).section(QLatin1Char(','), 0, 0).toInt(&ok);
    ColorPicker->SetSelectionColor(ok ? TColor(quint32(value)) : clWhite);
    fColorRow = ARow;
    ColorPicker->show();
    ColorPicker->SetDroppedDown(true);
}

void TZTAVUsersFrame::ColorPickerChange()
{
    if (fColorRow < 1 || fColorRow >= fgGroups->RowCount())
        return;
    const int row = fColorRow;
    const int col = fgGroups->GetValueIndex(QStringLiteral("Color"));
    fgGroups->SetCells(col, row, QString::number(int(ColorPicker->SelectionColor())) + QLatin1Char(','));
    fgGroups->SetBoolList(1, row, true);
    fgGroups->SetEditingCell(col, row);
    fgGroups->DoChanged(csUser);
    fgGroups->update();
    ColorPicker->hide();
    fColorRow = -1;
}

void TZTAVUsersFrame::btnUndoUsersClick()
{
    LoadUsers();
}

void TZTAVUsersFrame::btnUndoGroupsClick()
{
    // Drops the group edits as "Reread users" drops the user edits.
    LoadUsers();
}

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
    const int result = UsersPageCloud::UpdateUsers(users.get());
    fRules.WipePasswords();
    if (result < 0)
        ShowFailure(QStringLiteral("Cannot update users: ") + UsersPageCloud::CodeStr(result));
    else
        lbCloudStatus->setText(QStringLiteral("Users updated correctly"));
    const QString status = lbCloudStatus->text();
    LoadUsers();
    lbCloudStatus->setText(status);
}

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
    const int result = UsersPageCloud::UpdateGroups(groups.get());
    if (result < 0)
        ShowFailure(QStringLiteral("Cannot update group: ") + UsersPageCloud::CodeStr(result));
    else
        lbCloudStatus->setText(QStringLiteral("Groups updated correctly"));
    const QString status = lbCloudStatus->text();
    LoadUsers();
    lbCloudStatus->setText(status);
}

void TZTAVUsersFrame::btnAddGroupClick()
{
    QString name;
    if (!GridDialogs().InputQuery(this, QStringLiteral("New group..."), QStringLiteral("Group name"), name))
        return;
    const int result = UsersPageCloud::AddGroup(name);
    if (result <= 0) {
        ShowFailure(QStringLiteral("Cannot add group: ") + UsersPageCloud::CodeStr(result));
        return;
    }
    LoadUsers();
    lbCloudStatus->setText(QStringLiteral("User group successfully"));
}

void TZTAVUsersFrame::btnAddUserClick()
{
    QStringList values = {QString(), QString()};
    if (!GridDialogs().InputQueryFields(this, QStringLiteral("New user..."),
                                        {QStringLiteral("Email address:"), QStringLiteral("User Name:")}, values))
        return;
    const int group = TUsersPageRules::NewUserGroup(CheckedGroups());
    const int result = UsersPageCloud::AddUser(values.value(0), values.value(1), group);
    if (result <= 0) {
        ShowFailure(QStringLiteral("Cannot add user: ") + UsersPageCloud::CodeStr(result));
        return;
    }
    LoadUsers();
    lbCloudStatus->setText(QStringLiteral("User added successfully"));
}

void TZTAVUsersFrame::cbHideInactiveGroupsClick()
{
    const QSet<int> checked = CheckedGroups();
    const std::vector<TGroup*> shown = fRules.GroupsShown(cbHideInactiveGroups->isChecked());
    fgGroups->BeginUpdate();
    fgGroups->SetRowCount(1 + int(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
        const int r = int(i) + 1;
        // The filter marks stay with their groups.
        fgGroups->SetValueAsBool(QStringLiteral("Filter"), r, checked.contains(shown[i]->ID));
        FillGroupRow(r, *shown[i]);
        fgGroups->SetBoolList(5, r, false);
    }
    WriteGroupSums();
    fgGroups->EndUpdate();
    fgGroups->ClearUpdate();
    btnUndoGroups->setEnabled(false);
    btnSaveGroups->setEnabled(false);
    if (CheckedGroups() != checked)
        FillUsers();
}
