/*
 * Builds the project page's three modal dialogs: a new project (local, new cloud, or linked to an
 * existing cloud project, with an optional grid of members), a move or copy target, and a merge
 * target. It also builds the JSON member list sent with a new cloud project. The new-project form
 * fills its cloud choices asynchronously from a listing started in Prepare, and linking stays
 * disabled until ListingDone succeeds. Each form's Execute prepares it, runs it through
 * GridDialogs().Execute, and reads results only on Accepted. The move and merge forms keep their
 * candidates in fTargets, in the same order as the combo entries, so the combo index picks the
 * project.
 */
#include "app/projects/ProjectDialogs.h"

#include "app/projects/ProjectActions.h"
#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "controls/paint/DPIScaling.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "model/CloudSettings.h"
#include "model/Zentavo.h"
#include "platform/Registry.h"
#include "platform/core/Format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Value names of the user grid's columns, in column order. SetValueNames binds them, and every
// read or write by name below uses them.
const QString kSelect = QStringLiteral("Select");
const QString kName = QStringLiteral("Name");
const QString kRights = QStringLiteral("Rights");
const QString kPrices = QStringLiteral("Prices");
const QString kInvoicer = QStringLiteral("Invoicer");
const QString kInform = QStringLiteral("Inform");
// Item data role holding each cloud item's SyncCode. The item's colour is kept in Qt::UserRole.
constexpr int ProjectInfoRole = Qt::UserRole + 1;

// The cloud box's items: a swatch in the project's colour, the name, and "(empty)" in grey for a
// project without activities on the service.
class TCloudProjectDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lets the style draw the item with its text blanked, then paints an 8-pixel swatch inset by 2
    // and the text 10 pixels after it. For a rect with left edge 0, the swatch spans x 2..9 and
    // the text starts at x 20. Without a widget style, no background is drawn.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem o = Option;
        initStyleOption(&o, Index);
        const QString text = o.text;
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &o, Painter, o.widget);
        const QRect r = Option.rect;
        Painter->save();
        Painter->fillRect(QRect(r.left() + 2, r.top() + 2, 8, r.height() - 4),
                          ColorToQColor(TColor(Index.data(Qt::UserRole).toUInt())));
        const int x = r.left() + 2 + 8 + 10;
        Painter->setPen(Option.state & QStyle::State_Selected ? Option.palette.highlightedText().color()
                                                              : Option.palette.text().color());
        Painter->drawText(QRect(x, r.top(), r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        // Items with SyncCode -1, which ListingDone also marks with "*", get a grey "(empty)" 5
        // pixels after the text width measured in the painter's font.
        if (Index.data(ProjectInfoRole).toInt() == -1)
        {
            const int w = Painter->fontMetrics().horizontalAdvance(text);
            Painter->setPen(Qt::gray);
            Painter->drawText(QRect(x + w + 5, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              QStringLiteral("(empty)"));
        }
        Painter->restore();
    }
};

}  // namespace

// Stores the last chosen kind of project under the AddProject value: 0 for local, 1 for new cloud,
// 2 for link.
const QString TNewProjectForm::RegistryKey = QStringLiteral("Software\\Velqor\\Zentavo");

// Maps a Rights column index (0..4, in the order of the grid's rights list) to the options code.
// Any index outside that range gives the same code as index 0.
int NewProjectRightsCode(int RightsIndex)
{
    static const int codes[] = {3, 2, 4, 5, 10};
    return RightsIndex >= 0 && RightsIndex < 5 ? codes[RightsIndex] : 3;
}

// Index 0 gives poPrice with puDefault, 1 gives poPrice with puReadonly, and 2 gives poNone with
// puReadonly, following the grid's Default, Read Only, Hide list.
QString NewProjectCloudSettings(int PricesIndex, bool Invoicer)
{
    TZentavoCloudSettings s;
    s.SetPriceOption(PricesIndex == 2 ? poNone : poPrice);
    s.SetPriceUsage(PricesIndex == 0 ? puDefault : puReadonly);
    s.SetInvoicer(Invoicer);
    return s.CloudSettings();
}

std::unique_ptr<TJSON> NewProjectMembers(const QList<TNewProjectUser>& Users)
{
    // With no users no array is built, and a null pointer goes to the cloud call.
    if (Users.isEmpty())
        return nullptr;
    auto list = TJSON::CreateAs(vkArray);
    for (const TNewProjectUser& u : Users)
    {
        // The array takes the new object, and o points into it.
        TJSON* o = list->Add(TJSON::CreateAs(vkObject));
        o->WriteInteger(QStringLiteral("ID"), u.ID);
        o->WriteString(QStringLiteral("cloudSettings"), NewProjectCloudSettings(u.Prices, u.Invoicer));
        o->WriteInteger(QStringLiteral("options"), NewProjectRightsCode(u.Rights));
        o->WriteBoolean(QStringLiteral("inform"), u.Inform);
    }
    return list;
}

// ---------------------------------------------------------------------------------------------

TNewProjectForm::TNewProjectForm(TZentavo* Root, QWidget* Parent) : QDialog(Parent), fRoot(Root)
{
    setWindowTitle(QStringLiteral("New project"));
    // Paired with UnregisterLiveForm in the destructor.
    RegisterLiveForm(this);
    auto* row = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    left->setFixedWidth(ScaleDPI(340));
    auto* grid = new QGridLayout(left);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Project name:"), left), 0, 0, 1, 2);
    edProjectName = new QLineEdit(left);
    edProjectName->setObjectName(QStringLiteral("edProjectName"));
    edProjectName->setPlaceholderText(QStringLiteral("Enter project name here"));
    grid->addWidget(edProjectName, 1, 0, 1, 2);
    rbLocal = new QRadioButton(QStringLiteral("Local project"), left);
    rbLocal->setChecked(true);
    grid->addWidget(rbLocal, 2, 0, 1, 2);
    rbNewCloud = new QRadioButton(QStringLiteral("Create new cloud project:"), left);
    grid->addWidget(rbNewCloud, 3, 0, 1, 2);
    edRemoteProjectName = new QLineEdit(left);
    edRemoteProjectName->setObjectName(QStringLiteral("edRemoteProjectName"));
    edRemoteProjectName->setPlaceholderText(QStringLiteral("Enter cloud project name here..."));
    grid->addWidget(edRemoteProjectName, 4, 0, 1, 2);
    rbLink = new QRadioButton(QStringLiteral("Link to existing cloud project:"), left);
    grid->addWidget(rbLink, 5, 0, 1, 2);
    cbCloudProjects = new QComboBox(left);
    cbCloudProjects->setObjectName(QStringLiteral("cbCloudProjects"));
    cbCloudProjects->setItemDelegate(new TCloudProjectDelegate(cbCloudProjects));
    grid->addWidget(cbCloudProjects, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    btnUsers = new QPushButton(QStringLiteral("Users"), left);
    btnUsers->setToolTip(QStringLiteral("Shows the advanced project user selection"));
    btnUsers->setEnabled(false);
    btnOK = new QPushButton(QStringLiteral("OK"), left);
    btnOK->setDefault(true);
    // OK stays off until a name, remote name or cloud item makes the chosen kind valid.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), left);
    buttons->addWidget(btnUsers);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 7, 0, 1, 2);
    grid->setRowStretch(8, 1);
    row->addWidget(left);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlUsers"));
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(0, 0, 0, 0);
    lblUsers = new QLabel(QStringLiteral("Select project users:"), right);
    rc->addWidget(lblUsers);
    fgUsers = new TFloatGrid(right);
    fgUsers->setObjectName(QStringLiteral("fgUsers"));
    fgUsers->SetFixedCols(0);
    fgUsers->SetFixedRows(1);
    fgUsers->SetColCount(6);
    // The Rights and Prices integers read back from these lists go to NewProjectRightsCode and
    // NewProjectCloudSettings, which expect these positions.
    fgUsers->SetFormats(TGridStrings(QStringList{"b", "$", "[Read Only,Read-Write,Personal,Restricted,Moderator]",
                                                 "[Default,Read Only,Hide]", "b", "b"}));
    fgUsers->SetValueNames(TGridStrings(QStringList{kSelect, kName, kRights, kPrices, kInvoicer, kInform}));
    fgUsers->SetColumnHeaders(
        TGridStrings(QStringList{QString(), "Name", "Rights", "Prices", "Invoicer", "Inform"}));
    const int widths[] = {21, 189, 112, 92, 46, 44};
    for (int c = 0; c < 6; ++c)
        fgUsers->SetColWidths(c, ScaleDPI(widths[c]));
    fgUsers->Loaded();
    // A single row is only the header; ListingDone adds one row per user.
    fgUsers->SetRowCount(1);
    FitUsersGrid();
    rc->addWidget(fgUsers, 1);
    row->addWidget(right);
    // The users panel stays hidden until the Users button widens the form.
    right->hide();

    // Read once: the dialog remembers the last choice.
    TRegistry reg;
    // Without a stored value, fDefaultSetting keeps its initial value.
    if (reg.OpenKey(RegistryKey, false) && reg.ValueExists(QStringLiteral("AddProject")))
        fDefaultSetting = reg.ReadInteger(QStringLiteral("AddProject"), 0);

    // The default hook creates the project on the service, returns its code, and writes the new id
    // into ProjectID.
    AddCloudProject = [](const QString& Name, int Color, TJSON* Users, int& ProjectID) {
        TZentavoCloud cloud;
        return cloud.AddProject(Name, Color, Users, ProjectID);
    };

    connect(edProjectName, &QLineEdit::textEdited, this, [this] { NameEdited(); });
    connect(edRemoteProjectName, &QLineEdit::textEdited, this, [this] { RemoteNameEdited(); });
    connect(rbLocal, &QRadioButton::clicked, this, [this] { LocalClicked(); });
    connect(rbNewCloud, &QRadioButton::clicked, this, [this] { NewCloudClicked(); });
    connect(rbLink, &QRadioButton::clicked, this, [this] { LinkChanged(); });
    connect(cbCloudProjects, qOverload<int>(&QComboBox::activated), this, [this] { LinkChanged(); });
    // The focus check limits LinkChanged to the user's typing in the editable combo; text set by
    // code alone does not change the selection.
    connect(cbCloudProjects, &QComboBox::editTextChanged, this, [this] {
        if (cbCloudProjects->hasFocus())
            LinkChanged();
    });
    connect(btnUsers, &QPushButton::clicked, this, [this] { Widen(); });
    // The dialog closes only when Accept validates; otherwise it stays open.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (Accept())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TNewProjectForm::~TNewProjectForm()
{
    UnregisterLiveForm(this);
}

void TNewProjectForm::Narrow()
{
    findChild<QWidget*>(QStringLiteral("pnlUsers"))->hide();
    adjustSize();
}

void TNewProjectForm::Widen()
{
    findChild<QWidget*>(QStringLiteral("pnlUsers"))->show();
    adjustSize();
}

// Linking stays off until a successful listing enables it. Without cloud access, the new-cloud
// choice is also disabled. The listing answers through the callback into ListingDone.
void TNewProjectForm::Prepare(bool EnableCloud)
{
    Narrow();
    rbLink->setEnabled(false);
    cbCloudProjects->setEnabled(false);
    if (EnableCloud)
    {
        cbCloudProjects->clear();
        TZentavoCloudListProjectsAndUsers::Create(this, [this](TZentavoCloudListProjectsAndUsers* L) {
            ListingDone(L->Response(), L->ExtractProjects(), L->Users(), L->UserIDs());
        });
    }
    else
    {
        rbNewCloud->setEnabled(false);
        edRemoteProjectName->setEnabled(false);
    }
}

void TNewProjectForm::ListingDone(int Response, std::unique_ptr<TZentavoProjectInfoList> Projects,
                                  const QStringList& Users, const QList<int>& UserIDs)
{
    fListed = true;
    // On a failed listing, every cloud choice is disabled and the form falls back to a local
    // project.
    if (Response != 0 || !Projects)
    {
        rbNewCloud->setEnabled(false);
        edRemoteProjectName->setEnabled(false);
        rbLink->setEnabled(false);
        cbCloudProjects->setEnabled(false);
        if (!rbLocal->isChecked())
        {
            rbLocal->setChecked(true);
            LocalClicked();
        }
        return;
    }
    fAllProjects = std::move(Projects);
    fProjects = std::make_unique<TZentavoProjectInfoList>();
    // Only projects not yet on this device can be linked. The copies keep fProjects' indices equal
    // to the combo's, and fAllProjects stays whole for the name check in Accept.
    for (const TZentavoProjectInfo* p : *fAllProjects)
        if (!fRoot->Projects()->GetByID(p->dbID))
            fProjects->Add(std::make_unique<TZentavoProjectInfo>(*p));
    cbCloudProjects->clear();
    for (int i = 0; i < fProjects->Count(); ++i)
    {
        const TZentavoProjectInfo* p = fProjects->Items(i);
        cbCloudProjects->addItem(p->SyncCode == -1 ? p->Name + QStringLiteral("*") : p->Name, quint32(p->Color));
        cbCloudProjects->setItemData(i, p->SyncCode, ProjectInfoRole);
    }
    // Starting with no selection keeps OK off until the user picks an item.
    cbCloudProjects->setCurrentIndex(-1);
    rbLink->setEnabled(true);
    cbCloudProjects->setEnabled(true);
    // For long lists the combo becomes editable with inline completion, and typed text is never
    // added as an item.
    if (cbCloudProjects->count() > 20)
    {
        cbCloudProjects->setEditable(true);
        cbCloudProjects->setInsertPolicy(QComboBox::NoInsert);
        cbCloudProjects->completer()->setCompletionMode(QCompleter::InlineCompletion);
    }
    fUsers = Users;
    fUserIDs = UserIDs;
    // The remembered choice is restored only when still enabled. Any other value checks Local
    // without calling LocalClicked.
    switch (fDefaultSetting)
    {
    case 1:
        if (rbNewCloud->isEnabled())
        {
            rbNewCloud->setChecked(true);
            edRemoteProjectName->setFocus();
            NewCloudClicked();
        }
        break;
    case 2:
        if (rbLink->isEnabled())
        {
            rbLink->setChecked(true);
            LinkChanged();
            cbCloudProjects->setFocus();
        }
        break;
    default: rbLocal->setChecked(true); break;
    }
    // Row 0 is the header, so user i sits on row i + 1 with rights 1 and prices 0. For three
    // users, rows 1..3 hold them.
    fgUsers->SetRowCount(1 + int(Users.size()));
    for (int i = 0; i < Users.size(); ++i)
    {
        fgUsers->SetValueAsString(kName, i + 1, Users[i]);
        fgUsers->SetValueAsInteger(kRights, i + 1, 1);
        fgUsers->SetValueAsInteger(kPrices, i + 1, 0);
    }
    FitUsersGrid();
}

void TNewProjectForm::FitUsersGrid()
{
    // Headers and rights show whole in this desktop's font.
    fgUsers->WidenColumnsToTexts();
    int total = 0;
    for (int c = 0; c < fgUsers->ColCount(); ++c)
        total += fgUsers->ColWidths(c);
    // The minimum width is the sum of the column widths plus 24 scaled pixels.
    fgUsers->setMinimumWidth(total + ScaleDPI(24));
}

void TNewProjectForm::NameEdited()
{
    fNameTyped = true;
    // The two name fields mirror each other until the user types in the other one.
    if (!fRemoteTyped)
        edRemoteProjectName->setText(edProjectName->text());
    btnOK->setEnabled(!edProjectName->text().trimmed().isEmpty());
}

void TNewProjectForm::RemoteNameEdited()
{
    rbNewCloud->setChecked(true);
    edProjectName->setEnabled(false);
    // Users becomes available only when the grid holds at least one user row.
    btnUsers->setEnabled(fgUsers->RowCount() > 1);
    fRemoteTyped = true;
    if (!fNameTyped)
        edProjectName->setText(edRemoteProjectName->text());
    // The project is named after the remote name.
    btnOK->setEnabled(!edRemoteProjectName->text().trimmed().isEmpty());
}

void TNewProjectForm::LocalClicked()
{
    edProjectName->setEnabled(true);
    Narrow();
    btnOK->setEnabled(!edProjectName->text().trimmed().isEmpty());
}

void TNewProjectForm::NewCloudClicked()
{
    Narrow();
    rbNewCloud->setChecked(true);
    edProjectName->setEnabled(false);
    edProjectName->setText(edRemoteProjectName->text());
    btnOK->setEnabled(!edRemoteProjectName->text().trimmed().isEmpty());
}

// Needs an exact match, so text typed into the editable combo counts only when it names an item.
// Empty or unmatched text gives -1.
int TNewProjectForm::MatchingCloudItem() const
{
    const QString text = cbCloudProjects->currentText();
    if (text.isEmpty())
        return -1;
    return cbCloudProjects->findText(text, Qt::MatchExactly);
}

void TNewProjectForm::LinkChanged()
{
    rbLink->setChecked(true);
    edProjectName->setEnabled(false);
    Narrow();
    const int i = MatchingCloudItem();
    // The combo was built from fProjects, so its index also indexes fProjects.
    if (i >= 0 && fProjects && i < fProjects->Count())
    {
        edProjectName->setText(fProjects->Items(i)->Name);
        btnOK->setEnabled(!fProjects->Items(i)->Name.trimmed().isEmpty());
    }
    else
        btnOK->setEnabled(false);
}

QList<TNewProjectUser> TNewProjectForm::SelectedUsers()
{
    QList<TNewProjectUser> users;
    // Row i + 1 belongs to fUsers[i] and fUserIDs[i]; a missing id is sent as 0.
    for (int i = 0; i < fUsers.size() && i + 1 < fgUsers->RowCount(); ++i)
    {
        if (!fgUsers->GetValueAsBool(kSelect, i + 1))
            continue;
        TNewProjectUser u;
        u.ID = i < fUserIDs.size() ? fUserIDs[i] : 0;
        u.Rights = fgUsers->GetValueAsInteger(kRights, i + 1);
        u.Prices = fgUsers->GetValueAsInteger(kPrices, i + 1);
        u.Invoicer = fgUsers->GetValueAsBool(kInvoicer, i + 1);
        u.Inform = fgUsers->GetValueAsBool(kInform, i + 1);
        users.append(u);
    }
    return users;
}

bool TNewProjectForm::Accept()
{
    // The choice is stored before validation, so a refused attempt still changes the remembered
    // choice.
    fDefaultSetting = rbNewCloud->isChecked() ? 1 : rbLink->isChecked() ? 2 : 0;
    TRegistry reg;
    if (reg.OpenKey(RegistryKey, true))
        reg.WriteInteger(QStringLiteral("AddProject"), fDefaultSetting);
    fProjectName = edProjectName->text();
    if (fDefaultSetting == 0)
    {
        fProjectID = 0;
        return !fProjectName.trimmed().isEmpty();
    }
    if (fDefaultSetting == 1)
    {
        const QString remote = edRemoteProjectName->text();
        if (remote.trimmed().isEmpty())
            return false;
        // Every project of the account counts, also those already here.
        if (fAllProjects)
            for (const TZentavoProjectInfo* p : *fAllProjects)
                if (p->Name.compare(remote, Qt::CaseInsensitive) == 0)
                {
                    GridDialogs().ShowMessage(this, QStringLiteral("Remote project name already exist"));
                    edRemoteProjectName->setFocus();
                    return false;
                }
        std::unique_ptr<TJSON> members = NewProjectMembers(SelectedUsers());
        int id = 0;
        // The new project's colour is the root's next project colour. An empty hook counts as code
        // -1.
        const int code = AddCloudProject ? AddCloudProject(remote, int(fRoot->Projects()->NextProjectColor()),
                                                           members.get(), id)
                                         : -1;
        // A non-negative code with a non-positive id is shown as -1. For example, code 0 with id 0
        // gives CodeStr(-1).
        if (code < 0 || id <= 0)
        {
            GridDialogs().ShowMessage(this, QStringLiteral("Remote project name could not be created: ") +
                                                TZentavoCloud::CodeStr(code < 0 ? code : -1));
            edRemoteProjectName->setFocus();
            return false;
        }
        fProjectID = id;
        // An empty local name falls back to the remote name.
        if (fProjectName.trimmed().isEmpty())
            fProjectName = remote;
        return true;
    }
    // Link case: name and id come from the matching cloud item.
    const int i = MatchingCloudItem();
    if (i < 0 || !fProjects || i >= fProjects->Count())
        return false;
    fProjectID = fProjects->Items(i)->dbID;
    fProjectName = fProjects->Items(i)->Name;
    return true;
}

TNewProjectResult TNewProjectForm::Execute(QString& ProjectName, int& ProjectID, bool EnableCloud)
{
    Prepare(EnableCloud);
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return nprCancel;
    ProjectName = fProjectName;
    ProjectID = fProjectID;
    return nprOK;
}

TNewProjectResult NewProject(QString& ProjectName, int& ProjectID, bool EnableCloud, QWidget* Parent)
{
    // Cleared first, so a cancel leaves an empty name and id 0.
    ProjectName.clear();
    ProjectID = 0;
    TNewProjectForm form(GetZentavo(), Parent);
    return form.Execute(ProjectName, ProjectID, EnableCloud);
}

// ---------------------------------------------------------------------------------------------

TMoveActivitiesForm::TMoveActivitiesForm(TZentavo* Root, QWidget* Parent) : QDialog(Parent), fRoot(Root)
{
    setWindowTitle(QStringLiteral("Move activities"));
    auto* column = new QVBoxLayout(this);
    lblText = new QLabel(this);
    column->addWidget(lblText);
    rbExisting = new QRadioButton(QStringLiteral("Existing project:"), this);
    rbExisting->setChecked(true);
    column->addWidget(rbExisting);
    cbProjects = new QComboBox(this);
    cbProjects->setMinimumWidth(ScaleDPI(300));
    column->addWidget(cbProjects);
    rbNew = new QRadioButton(QStringLiteral("Create new project..."), this);
    column->addWidget(rbNew);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Picking from the combo also selects the existing-project choice.
    connect(cbProjects, qOverload<int>(&QComboBox::activated), this, [this] { rbExisting->setChecked(true); });
}

void TMoveActivitiesForm::Prepare(int ActivityCount, TZentavoProject* SourceProject, bool IsCopy)
{
    lblText->setText(Format(IsCopy ? "Copy %d activities from \"%s\" to:" : "Move %d activities from \"%s\" to:",
                            {ActivityCount, SourceProject ? SourceProject->Name() : QString()}));
    fTargets = EditableTargets(fRoot, SourceProject);
    cbProjects->clear();
    for (TZentavoProject* p : fTargets)
        cbProjects->addItem(p->Name());
    // With no targets, creating a new project is the only choice left.
    const bool any = !fTargets.empty();
    cbProjects->setEnabled(any);
    rbExisting->setEnabled(any);
    if (any)
        cbProjects->setCurrentIndex(0);
    else
        rbNew->setChecked(true);
}

TZentavoProject* TMoveActivitiesForm::Result(bool& CreateNew) const
{
    // A checked "Create new project" returns no target, whatever the combo shows.
    CreateNew = rbNew->isChecked();
    if (CreateNew)
        return nullptr;
    const int i = cbProjects->currentIndex();
    return i >= 0 && i < int(fTargets.size()) ? fTargets[size_t(i)] : nullptr;
}

TZentavoProject* TMoveActivitiesForm::Execute(TZentavo* Root, int ActivityCount, TZentavoProject* SourceProject,
                                              bool IsCopy, bool& CreateNew, QWidget* Parent)
{
    // Stays false when the dialog is cancelled.
    CreateNew = false;
    TMoveActivitiesForm form(Root, Parent);
    form.Prepare(ActivityCount, SourceProject, IsCopy);
    if (GridDialogs().Execute(form) != QDialog::Accepted)
        return nullptr;
    return form.Result(CreateNew);
}

// ---------------------------------------------------------------------------------------------

TZentavoMergeForm::TZentavoMergeForm(TZentavo* Root, QWidget* Parent) : QDialog(Parent), fRoot(Root)
{
    setWindowTitle(QStringLiteral("Merge projects"));
    auto* column = new QVBoxLayout(this);
    lblText = new QLabel(this);
    column->addWidget(lblText);
    cbProjects = new QComboBox(this);
    cbProjects->setMinimumWidth(ScaleDPI(300));
    column->addWidget(cbProjects);
    cbOpenOnly = new QCheckBox(QStringLiteral("Merge open activities only"), this);
    cbOpenOnly->setToolTip(QStringLiteral("The closed activities will be removed after merge"));
    column->addWidget(cbOpenOnly);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TZentavoMergeForm::Prepare(TZentavoProject* SourceProject)
{
    lblText->setText(Format("Merge project \"%s\" with:", {SourceProject ? SourceProject->Name() : QString()}));
    fTargets = EditableTargets(fRoot, SourceProject);
    cbProjects->clear();
    for (TZentavoProject* p : fTargets)
        cbProjects->addItem(p->Name());
    // With no targets the user is told so, parented on the caller's widget, and Execute returns
    // without showing the form.
    if (fTargets.empty())
    {
        GridDialogs().ShowMessage(parentWidget(), QStringLiteral("No project to merge with"));
        return false;
    }
    cbProjects->setCurrentIndex(0);
    return true;
}

TZentavoProject* TZentavoMergeForm::Result(bool& MergeOpenOnly) const
{
    MergeOpenOnly = cbOpenOnly->isChecked();
    const int i = cbProjects->currentIndex();
    return i >= 0 && i < int(fTargets.size()) ? fTargets[size_t(i)] : nullptr;
}

TZentavoProject* TZentavoMergeForm::Execute(TZentavo* Root, TZentavoProject* SourceProject, bool& MergeOpenOnly,
                                            QWidget* Parent)
{
    // Stays false when there is no target or the dialog is cancelled.
    MergeOpenOnly = false;
    TZentavoMergeForm form(Root, Parent);
    if (!form.Prepare(SourceProject))
        return nullptr;
    if (GridDialogs().Execute(form) != QDialog::Accepted)
        return nullptr;
    return form.Result(MergeOpenOnly);
}
