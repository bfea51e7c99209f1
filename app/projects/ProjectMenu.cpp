/*
 * Builds and drives the drop-down frame that edits one project: price display and usage, category,
 * tasks, icon and tags, plus cloud state and members for a project that is on the cloud. Fill
 * loads every control from fProject. For a project with a server id on a connected program, Fill
 * also asks the cloud service for the member list and the caller's rights, then enables controls
 * as ProjectMenu::CloudControls decides. Handlers write each change straight to the project and
 * tell the owner through RequireUpdate with an update kind. Handlers that open a dialog or message
 * hold a TUpdateScope, and fFilling keeps Fill's own control changes from being taken as edits.
 */
#include "app/projects/ProjectMenu.h"

#include "app/projects/AddUserForm.h"
#include "app/projects/CloudLink.h"
#include "app/projects/ProjectListsDialogs.h"
#include "cloud/sync/ZentavoCloud.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/paint/DPIScaling.h"
#include "controls/paint/IconsUnit.h"
#include "grid/GridDialogs.h"
#include "model/CloudSettings.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/ImageList.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* Header(QWidget* Parent, const QString& Text)
{
    // A section caption in white on a filled blue background, at 1.2 times the font size, and at
    // least one text line plus 8 pixels high.
    auto* header = new QLabel(Text, Parent);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor(0x6C, 0xB6, 0xFF));
    pal.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(pal);
    QFont f = header->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    header->setFont(f);
    header->setMinimumHeight(header->fontMetrics().height() + 8);
    header->setIndent(ScaleDPI(6));
    return header;
}

// Dialogs and message boxes keep the drop-down open.
class TUpdateScope
{
public:
    // StartUpdate runs on construction and StopUpdate on destruction, so the pair matches on every
    // return path of the handler that holds the scope.
    explicit TUpdateScope(TProjectMenuFrame* Frame) : fFrame(Frame) { fFrame->StartUpdate(); }
    ~TUpdateScope() { fFrame->StopUpdate(); }

private:
    TProjectMenuFrame* fFrame;
};

// Item data roles for the member list: RightRole holds the user's options and UserRole the user's
// index in fUsers.
constexpr int RightRole = Qt::UserRole + 1;
constexpr int UserRole = Qt::UserRole + 2;

}  // namespace

TProjectMenuFrame::TProjectMenuFrame(QWidget* aOwner)
    : QFrame(aOwner), fUsers(std::make_unique<TZentavoProjectUserList>())
{
    setObjectName(QStringLiteral("ProjectMenuFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Only the width is fixed here; AdjustHeight sets the height after each Fill.
    setFixedWidth(ScaleDPI(564));
    resize(ScaleDPI(564), ScaleDPI(450));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(ScaleDPI(6));

    // General options.
    pnGeneralOptions = new QFrame(this);
    auto* general = new QVBoxLayout(pnGeneralOptions);
    general->setContentsMargins(0, 0, 0, 0);
    lbHeader = Header(pnGeneralOptions, QStringLiteral("Project "));
    general->addWidget(lbHeader);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(ScaleDPI(8), ScaleDPI(4), ScaleDPI(8), ScaleDPI(4));
    lbPriceOption = new QLabel(QStringLiteral("Display prices:"), pnGeneralOptions);
    cbPriceOption = new QComboBox(pnGeneralOptions);
    cbPriceOption->addItems({QStringLiteral("Display prices"), QStringLiteral("Display no prices")});
    lbPriceUsage = new QLabel(QStringLiteral("Task price options:"), pnGeneralOptions);
    cbPriceUsage = new QComboBox(pnGeneralOptions);
    cbPriceUsage->addItems({QStringLiteral("Default"), QStringLiteral("Read-only")});
    auto* lbCategory = new QLabel(QStringLiteral("Category"), pnGeneralOptions);
    cbCategory = new QComboBox(pnGeneralOptions);
    cbCategory->setEditable(true);
    cbCategory->setInsertPolicy(QComboBox::NoInsert);
    btnEditTasks = new QPushButton(QStringLiteral("Edit tasks..."), pnGeneralOptions);
    btnEditIcon = new QPushButton(QStringLiteral("Edit icon..."), pnGeneralOptions);
    btnTags = new QPushButton(QStringLiteral("Attributes"), pnGeneralOptions);
    btnMakeCloudProject = new QPushButton(QStringLiteral("Make cloud"), pnGeneralOptions);
    grid->addWidget(lbPriceOption, 0, 0);
    grid->addWidget(cbPriceOption, 0, 1);
    grid->addWidget(btnEditTasks, 0, 2);
    grid->addWidget(lbPriceUsage, 1, 0);
    grid->addWidget(cbPriceUsage, 1, 1);
    grid->addWidget(btnEditIcon, 1, 2);
    grid->addWidget(lbCategory, 2, 0);
    grid->addWidget(cbCategory, 2, 1);
    grid->addWidget(btnTags, 2, 2);
    grid->addWidget(btnMakeCloudProject, 3, 2);
    grid->setColumnStretch(1, 1);
    general->addLayout(grid);
    outer->addWidget(pnGeneralOptions);

    pmTags = new QMenu(this);
    Addnewtag1 = pmTags->addAction(QStringLiteral("Add new tag..."));
    pmTags->addSeparator();

    // Cloud options.
    pnCloudOptions = new QFrame(this);
    auto* cloud = new QVBoxLayout(pnCloudOptions);
    cloud->setContentsMargins(0, 0, 0, 0);
    cloud->addWidget(Header(pnCloudOptions, QStringLiteral("Cloud options")));
    lbError = new QLabel(pnCloudOptions);
    QPalette red = lbError->palette();
    red.setColor(QPalette::WindowText, ColorToQColor(clRed));
    lbError->setPalette(red);
    lbError->setWordWrap(true);
    lbError->hide();
    cloud->addWidget(lbError);
    auto* state = new QHBoxLayout();
    state->setContentsMargins(ScaleDPI(8), 0, ScaleDPI(8), 0);
    btnMakeOffline = new QPushButton(QStringLiteral("Make offline"), pnCloudOptions);
    btnDeleteProject = new QPushButton(QStringLiteral("Delete Project"), pnCloudOptions);
    state->addWidget(btnMakeOffline);
    state->addWidget(btnDeleteProject);
    state->addStretch(1);
    cloud->addLayout(state);
    auto* usersLabel = new QLabel(QStringLiteral("Project users:"), pnCloudOptions);
    usersLabel->setContentsMargins(ScaleDPI(8), 0, 0, 0);
    cloud->addWidget(usersLabel);
    auto* members = new QHBoxLayout();
    members->setContentsMargins(ScaleDPI(8), 0, ScaleDPI(8), ScaleDPI(4));
    JvImageListBox1 = new QListWidget(pnCloudOptions);
    JvImageListBox1->setMinimumHeight(ScaleDPI(150));
    members->addWidget(JvImageListBox1, 1);
    auto* memberButtons = new QVBoxLayout();
    btnReset = new QPushButton(QStringLiteral("Refresh"), pnCloudOptions);
    btnAddUser = new QPushButton(QStringLiteral("Add user"), pnCloudOptions);
    btnDeleteUser = new QPushButton(QStringLiteral("Delete user"), pnCloudOptions);
    btnEditUser = new QPushButton(QStringLiteral("Edit user"), pnCloudOptions);
    for (QPushButton* b : {btnReset, btnAddUser, btnDeleteUser, btnEditUser})
        memberButtons->addWidget(b);
    memberButtons->addStretch(1);
    members->addLayout(memberButtons);
    cloud->addLayout(members);
    outer->addWidget(pnCloudOptions);
    outer->addStretch(1);
    // These start disabled; Fill enables them from the rights the cloud service answers.
    for (QPushButton* b : {btnAddUser, btnDeleteUser, btnEditUser, btnDeleteProject})
        b->setEnabled(false);

    connect(cbPriceOption, &QComboBox::currentIndexChanged, this, [this] { cbPriceOptionChange(); });
    connect(cbPriceUsage, &QComboBox::currentIndexChanged, this, [this] { cbPriceUsageChange(); });
    // The category is taken both when a list entry is picked and when typed text is finished;
    // cbCategoryChange ignores an unchanged text, so a double call changes nothing.
    connect(cbCategory, &QComboBox::activated, this, [this] { cbCategoryChange(); });
    connect(cbCategory->lineEdit(), &QLineEdit::editingFinished, this, [this] { cbCategoryChange(); });
    connect(btnEditTasks, &QPushButton::clicked, this, [this] { btnEditTasksClick(); });
    connect(btnMakeCloudProject, &QPushButton::clicked, this, [this] { btnMakeCloudProjectClick(); });
    connect(btnEditIcon, &QPushButton::clicked, this, [this] { btnEditIconClick(); });
    connect(btnTags, &QPushButton::clicked, this, [this] { btnTagsClick(); });
    connect(Addnewtag1, &QAction::triggered, this, [this] { Addnewtag1Click(); });
    connect(btnMakeOffline, &QPushButton::clicked, this, [this] { btnMakeOfflineClick(); });
    connect(btnDeleteProject, &QPushButton::clicked, this, [this] { btnDeleteProjectClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnAddUser, &QPushButton::clicked, this, [this] { btnAddUserClick(); });
    connect(btnEditUser, &QPushButton::clicked, this, [this] { btnEditUserClick(); });
    connect(btnDeleteUser, &QPushButton::clicked, this, [this] { btnDeleteUserClick(); });
    connect(JvImageListBox1, &QListWidget::itemSelectionChanged, this, [this] { JvImageListBox1Click(); });

    // Default dialog handlers; a handler left empty makes the add or edit button do nothing.
    OnAddUserDialog = AddProjectUserDialog;
    OnEditUserDialog = EditProjectUserDialog;
}

TProjectMenuFrame::~TProjectMenuFrame() = default;

void TProjectMenuFrame::StartUpdate()
{
    TDropDownFrame::StartUpdate(this);
}

void TProjectMenuFrame::StopUpdate()
{
    TDropDownFrame::StopUpdate(this);
}

void TProjectMenuFrame::CloseDropDown()
{
    TDropDownFrame::CloseFrame(this);
}

bool TProjectMenuFrame::Connected() const
{
    // With no project there is no connection to offer.
    return fProject && fProject->Zentavo()->CloudConnectionAllowed();
}

void TProjectMenuFrame::RequireUpdate(int Kind)
{
    // A copy: the owner may close (and so free) the menu while it handles the request.
    const auto handler = fOnRequireUpdate;
    if (handler)
        handler(this, Kind);
}

void TProjectMenuFrame::Fill()
{
    // Without a project only the cloud section is hidden; the other controls keep what they showed
    // before.
    if (!fProject) {
        pnCloudOptions->hide();
        return;
    }
    TUpdateScope scope(this);
    // fUsers is emptied and refilled on each Fill, and the UserRole indices stored in the list
    // items point into it.
    fUsers->Clear();
    JvImageListBox1->clear();
    QIcon usersIcon;
    // When the icon library or its image is missing, the icon stays null and the members are still
    // listed.
    if (TIconListLibrary* icons = GetIconListLibrary()) {
        const int index = icons->GetImageListIndex(QStringLiteral("Users"));
        if (index >= 0 && icons->SmallImageList())
            usersIcon = QIcon(QPixmap::fromImage(icons->SmallImageList()->DrawnImage(index)));
    }

    // Raised while the combo boxes are set, so their change signals are ignored rather than
    // written back to the settings.
    fFilling = true;
    TZentavoCloudSettings* settings = fProject->CloudSettings();
    // Index 1 stands for poNone and puReadonly, and 0 for anything else. The change handlers cast
    // the index straight back to the setting.
    cbPriceOption->setCurrentIndex(settings->PriceOption() == poNone ? 1 : 0);
    cbPriceUsage->setCurrentIndex(settings->PriceUsage() == puReadonly ? 1 : 0);
    cbCategory->clear();
    cbCategory->addItems(ProjectMenu::Categories(*fProject->Zentavo()->Projects()));
    // Index -1 followed by setEditText shows the project's own category, even one that is not
    // among the listed names.
    cbCategory->setCurrentIndex(-1);
    cbCategory->setEditText(fProject->Category());
    fFilling = false;
    lbHeader->setText(QStringLiteral("Project ") + fProject->Name());

    bool addTag = true;
    // The cloud section appears only for a project with a server id (dbID above 0) while a cloud
    // connection is allowed.
    if (fProject->dbID() > 0 && Connected()) {
        pnCloudOptions->show();
        // Task editing stays off until CloudControls decides below.
        btnEditTasks->setEnabled(false);
        btnMakeCloudProject->hide();
        btnReset->setEnabled(true);
        lbError->hide();
        TZentavoCloud cloud;
        // A result of 0 means success, a negative value is an error code shown in lbError, and a
        // positive value lists "(unavailable)". fProjectOption is refreshed only on 0, so on
        // failure the previous rights stay in use.
        const int result = cloud.ListProjectUser(fProject->dbID(), *fUsers);
        if (result == 0)
            fProjectOption = cloud.ValidateUser(fProject->dbID());
        if (result < 0) {
            lbError->setText(TZentavoCloud::CodeStr(result));
            lbError->show();
        } else if (result > 0) {
            JvImageListBox1->addItem(QStringLiteral("(unavailable)"));
        } else {
            for (int i = 0; i < fUsers->Count(); ++i) {
                const TZentavoProjectUser* user = fUsers->GetUser(i);
                auto* item = new QListWidgetItem(usersIcon, ProjectMenu::MemberEntryText(*user), JvImageListBox1);
                item->setData(RightRole, user->Options());
                item->setData(UserRole, i);
            }
        }
        const ProjectMenu::TCloudControls c = ProjectMenu::CloudControls(result, fProjectOption);
        JvImageListBox1->setEnabled(c.MemberList);
        btnAddUser->setEnabled(c.AddUser);
        btnDeleteUser->setEnabled(c.DeleteUser);
        // Edit stays off until a member is selected; JvImageListBox1Click enables it.
        btnEditUser->setEnabled(false);
        btnDeleteProject->setEnabled(c.DeleteProject);
        for (QWidget* w : std::initializer_list<QWidget*>{cbPriceOption, cbPriceUsage, lbPriceOption, lbPriceUsage})
            w->setEnabled(c.Prices);
        btnEditTasks->setEnabled(c.EditTasks);
        btnEditIcon->setEnabled(c.EditIcon);
        addTag = c.AddTag;
    } else {
        pnCloudOptions->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{cbPriceOption, cbPriceUsage, lbPriceOption, lbPriceUsage,
                                                          btnEditTasks, btnEditIcon})
            w->setEnabled(true);
        // A local project shows "Make cloud" only while the program may connect.
        btnMakeCloudProject->setVisible(Connected());
    }
    Addnewtag1->setEnabled(addTag);
    // The tags are rebuilt after the rights are known, so a tag menu that must not add tags is
    // built with that state.
    RebuildTags(addTag);
    AdjustHeight();
}

void TProjectMenuFrame::AdjustHeight()
{
    if (auto* l = layout())
        l->activate();
    // The 10 covers the outer margins of 5 and 5. The cloud section, with the spacing before it,
    // counts only while shown; for example, 200 and 180 with a spacing of 6 give 396.
    int h = 10 + pnGeneralOptions->sizeHint().height();
    if (!pnCloudOptions->isHidden())
        h += pnCloudOptions->sizeHint().height() + layout()->spacing();
    setFixedHeight(h);
    // The drop-down host is resized too, so it grows or shrinks with the frame.
    if (auto* host = TDropDownFrame::HostOf(this))
        host->resize(host->width(), h);
}

void TProjectMenuFrame::RebuildTags(bool AddTagEnabled)
{
    // Only the tag actions are removed; "Add new tag..." and the separator stay at the top.
    for (QAction* a : fTagActions) {
        pmTags->removeAction(a);
        delete a;
    }
    fTagActions.clear();
    QStringList known;
    std::vector<bool> marked;
    fProject->Zentavo()->Projects()->GetAllAttributes(known, &marked);
    QStringList own;
    fProject->GetAttributes(own);
    // The known attributes, their marks and the project's own attributes are given to
    // ProjectMenu::TagItems, whose items become the actions below.
    fTags = ProjectMenu::TagItems(known, marked, own, AddTagEnabled);
    for (size_t i = 0; i < fTags.size(); ++i) {
        QAction* a = pmTags->addAction(CaptionText(fTags[i].Caption));
        a->setCheckable(true);
        a->setChecked(fTags[i].Checked);
        a->setEnabled(fTags[i].Enabled);
        const int index = int(i);
        // The index is captured by value. fTags and fTagActions stay parallel, so index i names
        // the same tag in both.
        connect(a, &QAction::triggered, this, [this, index] { TagItemClick(index); });
        fTagActions.push_back(a);
    }
}

void TProjectMenuFrame::TagItemClick(int Index)
{
    // A click on a disabled or out-of-range tag changes nothing.
    if (Index < 0 || size_t(Index) >= fTags.size() || !fTags[size_t(Index)].Enabled)
        return;
    fTags[size_t(Index)].Checked = !fTags[size_t(Index)].Checked;
    fTagActions[size_t(Index)]->setChecked(fTags[size_t(Index)].Checked);
    WriteAttributes();
}

void TProjectMenuFrame::WriteAttributes()
{
    if (!fProject)
        return;
    const QString text = ProjectMenu::JoinCheckedTags(fTags);
    // Only a changed text is stored, so opening and closing the menu sets nothing.
    if (text != fProject->Attributes())
        fProject->SetAttributes(text);
}

bool TProjectMenuFrame::AskAttribute(QString& Value)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("AddAttribute"));
    dialog.setWindowTitle(QStringLiteral("Add attribute"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Enter attribute"), &dialog));
    auto* edit = new QLineEdit(&dialog);
    edit->setFixedWidth(ScaleDPI(150));
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(QStringLiteral("Ok"), &dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // On Cancel, Value is left as it was.
    if (GridDialogs().Execute(dialog) != QDialog::Accepted)
        return false;
    Value = edit->text().trimmed();
    return true;
}

void TProjectMenuFrame::Addnewtag1Click()
{
    // Also refused when the rights disabled adding tags.
    if (!fProject || !Addnewtag1->isEnabled())
        return;
    TUpdateScope scope(this);
    QString caption;
    if (!AskAttribute(caption))
        return;
    // ";" separates the entries: a tag cannot hold one.
    caption.remove(QLatin1Char(';'));
    // When AddTag answers false no action is added, but WriteAttributes runs either way.
    if (ProjectMenu::AddTag(fTags, caption)) {
        QAction* a = pmTags->addAction(CaptionText(caption));
        a->setCheckable(true);
        a->setChecked(true);
        // The new tag is last in fTags and its action last in fTagActions, which keeps the two
        // parallel.
        const int index = int(fTags.size()) - 1;
        connect(a, &QAction::triggered, this, [this, index] { TagItemClick(index); });
        fTagActions.push_back(a);
    }
    WriteAttributes();
}

void TProjectMenuFrame::btnTagsClick()
{
    TUpdateScope scope(this);
    // exec blocks while the menu is open below the button, and the scope keeps the drop-down open
    // meanwhile.
    pmTags->exec(btnTags->mapToGlobal(QPoint(0, btnTags->height())));
}

void TProjectMenuFrame::btnAttributesClick()
{
    if (!fProject)
        return;
    TUpdateScope scope(this);
    TProjectAttrEditDialog dialog(this);
    // The tags are rebuilt only when the dialog stored new attributes; the current add-tag state
    // is kept.
    if (dialog.Execute(fProject))
        RebuildTags(Addnewtag1->isEnabled());
}

void TProjectMenuFrame::cbPriceOptionChange()
{
    if (fFilling || !fProject)
        return;
    TZentavoCloudSettings* settings = fProject->CloudSettings();
    const int index = cbPriceOption->currentIndex();
    // Index -1 (nothing chosen) or the stored value leaves the settings untouched, so nothing is
    // sent for an unchanged choice.
    if (index < 0 || index == int(settings->PriceOption()))
        return;
    settings->SetPriceOption(TZentavoPriceOption(index));
    PriceSettingsChanged();
}

void TProjectMenuFrame::cbPriceUsageChange()
{
    if (fFilling || !fProject)
        return;
    TZentavoCloudSettings* settings = fProject->CloudSettings();
    const int index = cbPriceUsage->currentIndex();
    if (index < 0 || index == int(settings->PriceUsage()))
        return;
    settings->SetPriceUsage(TZentavoPriceUsage(index));
    PriceSettingsChanged();
}

void TProjectMenuFrame::PriceSettingsChanged()
{
    // Only a cloud project on a connected program sends its settings; a local project just
    // notifies the owner.
    if (fProject->Cloud() && Connected()) {
        // A failure is reported through the root's cloud-error event: the menu stays open.
        TUpdateScope scope(this);
        TZentavoCloud cloud;
        const int result = cloud.SetProjectCloudSettings(*fProject);
        if (result != 0)
            CheckCloudResult(this, result);
    }
    RequireUpdate(ProjectMenu::ukValues);
}

void TProjectMenuFrame::cbCategoryChange()
{
    if (fFilling || !fProject)
        return;
    // The text is trimmed before it is compared, so " Work " against "Work" is no change.
    const QString text = cbCategory->currentText().trimmed();
    if (text == fProject->Category())
        return;
    fProject->SetCategory(text);
    RequireUpdate(ProjectMenu::ukCategory);
}

void TProjectMenuFrame::btnEditTasksClick()
{
    if (!fProject)
        return;
    TUpdateScope scope(this);
    // Execute's answer is not used here, because the dialog stores the list in the project itself.
    TProjectTaskEditDialog dialog(this);
    dialog.Execute(fProject);
}

void TProjectMenuFrame::btnEditIconClick()
{
    // The menu closes before the owner is asked for ukIcon.
    CloseDropDown();
    RequireUpdate(ProjectMenu::ukIcon);
}

void TProjectMenuFrame::btnMakeCloudProjectClick()
{
    if (!fProject || !Connected())
        return;
    TUpdateScope scope(this);
    if (GridDialogs().AskYesNo(this, Format("Are you sure to add project \"%s\" to the cloud?", {fProject->Name()}))
        == TGridDialogs::gaNo)
        return;
    // An earlier attempt that did not finish has its name already: it is carried on, not repeated.
    QString candidate = fProject->PendingCloudName();
    const bool resume = !candidate.isEmpty();
    if (!resume) {
        TZentavoCloud cloud;
        QStringList names;
        QList<int> ids;
        // A failed listing stops before any rename.
        if (const int listed = cloud.ListProjectNames(names, ids); listed != 0) {
            GridDialogs().ShowMessage(this, CloudLink::ListFailedText(listed));
            return;
        }
        // The names this project may not take, judged by ProjectMenu::TakenProjectNames from the
        // cloud list and the program's projects, with this project passed apart.
        const QStringList taken = ProjectMenu::TakenProjectNames(names, *fProject->Zentavo()->Projects(), fProject);
        candidate = fProject->Name();
        // An empty name cannot be a project's: asked again like a taken one.
        while (candidate.trimmed().isEmpty() || ProjectMenu::NameTaken(taken, candidate)) {
            QString answer = candidate;
            // Cancel abandons the attempt without a rename. Each answer is trimmed and checked
            // again: if "Work" is taken and the user types " Work 2 ", the loop checks "Work 2".
            if (!GridDialogs().InputQuery(this, Format("Cloud project with name \"%s\" already exists", {candidate}),
                                          QStringLiteral("Enter new project name:"), answer))
                return;
            candidate = answer.trimmed();
        }
        // The local project takes the chosen name before linking, so the local and cloud names
        // agree.
        if (candidate != fProject->Name())
            fProject->ChangeName(candidate);
    }
    // A resumed attempt passes true, so Link carries on the pending one instead of starting again.
    if (const QString failure = CloudLink::Link(*fProject, candidate, resume); !failure.isEmpty()) {
        GridDialogs().ShowMessage(this, failure);
        return;
    }
    // The first synchronisation sends every entry (none has a server id yet); only an answer
    // that holds them all is a success.
    const QString failure = CloudLink::FirstSync(*fProject);
    // The owner is told and the menu closed whether or not FirstSync failed, because the project
    // is linked by then.
    RequireUpdate(ProjectMenu::ukCloudState);
    CloseDropDown();
    if (!failure.isEmpty())
    {
        GridDialogs().ShowMessage(this, ProjectMenu::MakeCloudFailedText(candidate, failure));
        return;
    }
    QString text = Format("Project \"%s\" added sucessfully to the cloud ", {candidate});
    // Entries the service cannot hold stayed here: the user learns which and why.
    if (const int early = ProjectMenu::UnsentActivities(*fProject) - ProjectMenu::UnsentActivities(*fProject, true);
        early > 0)
        text += QStringLiteral("\n") + BeforeCloudTimeText(early) + u'.';
    GridDialogs().ShowMessage(this, text);
}

void TProjectMenuFrame::btnMakeOfflineClick()
{
    if (!fProject)
        return;
    // Refresh is disabled at once and stays so after the switch; the next Fill sets it again.
    btnReset->setEnabled(false);
    // The cloud section is hidden only when MakeOffline succeeds and an owner listens for updates.
    if (fProject->MakeOffline() && fOnRequireUpdate) {
        RequireUpdate(ProjectMenu::ukCloudState);
        pnCloudOptions->hide();
        AdjustHeight();
    }
}

void TProjectMenuFrame::btnDeleteProjectClick()
{
    if (!fProject)
        return;
    TUpdateScope scope(this);
    btnReset->setEnabled(false);
    const QString name = fProject->Name();
    // Only an explicit Yes goes on; any other answer leaves the project as it is.
    if (GridDialogs().AskYesNo(this, Format("Are you sure to delete project \"%s\" from the cloud and all its data "
                                            "(cannot be undone)?",
                                            {name}))
        != TGridDialogs::gaYes)
        return;
    // On success only the cloud copy is gone; the local project stays and loses its cloud section.
    if (fProject->DeleteFromCloud()) {
        RequireUpdate(ProjectMenu::ukCloudState);
        pnCloudOptions->hide();
        AdjustHeight();
        GridDialogs().ShowMessage(
            this, Format("Project \"%s\" removed sucessfully from the cloud and the local copy project is kept", {name}));
    } else {
        GridDialogs().ShowMessage(this, Format("Could not remove project \"%s\" from the cloud...", {name}));
    }
}

void TProjectMenuFrame::btnResetClick()
{
    if (!fProject)
        return;
    TUpdateScope scope(this);
    btnReset->setEnabled(false);
    // An exception from the full synchronisation is shown as a message, and the owner is asked for
    // ukValues either way.
    try {
        fProject->Synchronize(smFull);
    } catch (const Exception& e) {
        GridDialogs().ShowMessage(this, e.Message());
    }
    RequireUpdate(ProjectMenu::ukValues);
}

const TZentavoProjectUser* TProjectMenuFrame::SelectedUser() const
{
    const QListWidgetItem* item = JvImageListBox1->currentItem();
    // Only a selected current item with a UserRole value counts, so the "(unavailable)" item gives
    // null.
    if (!item || !item->isSelected() || !item->data(UserRole).isValid())
        return nullptr;
    const int index = item->data(UserRole).toInt();
    // The index is checked against fUsers again, which Fill may have refilled with fewer users.
    return index >= 0 && index < fUsers->Count() ? fUsers->GetUser(index) : nullptr;
}

const TZentavoProjectUser* TProjectMenuFrame::SelectedUserToChange()
{
    const TZentavoProjectUser* user = SelectedUser();
    if (!user) {
        GridDialogs().ShowMessage(this, QStringLiteral("Please select a user first."));
        return nullptr;
    }
    // When the rights forbid changing the selected user, the answer is null and no message is
    // shown.
    return ProjectMenu::MemberButtonsEnabled(true, user->Options(), fProjectOption) ? user : nullptr;
}

void TProjectMenuFrame::JvImageListBox1Click()
{
    const TZentavoProjectUser* user = SelectedUser();
    // With no selection the options are passed as 0 and the buttons follow MemberButtonsEnabled
    // with false.
    const bool enabled = ProjectMenu::MemberButtonsEnabled(user != nullptr, user ? user->Options() : 0, fProjectOption);
    btnDeleteUser->setEnabled(enabled);
    btnEditUser->setEnabled(enabled);
}

void TProjectMenuFrame::btnAddUserClick()
{
    if (!fProject || !Connected())
        return;
    TUpdateScope scope(this);
    QString emails;
    QString settings;
    int level = 0;
    // A missing dialog handler or a cancelled dialog stops before any request.
    if (!OnAddUserDialog || !OnAddUserDialog(fProject->Name(), fProject->dbID(), emails, settings, level))
        return;
    TZentavoCloud cloud;
    const bool inform = fProject->Zentavo()->InformProjectUsers();
    // The addresses are split at ";" and blanks are skipped; each one is a separate request. The
    // first negative result is shown and stops the rest, while positive results are not reported.
    for (const QString& part : emails.split(QLatin1Char(';'))) {
        const QString email = part.trimmed();
        if (email.isEmpty())
            continue;
        const int result = cloud.AddProjectUser(fProject->dbID(), email, level, settings, inform);
        if (result < 0) {
            GridDialogs().ShowMessage(this, TZentavoCloud::CodeStr(result));
            break;
        }
    }
    // The members are reloaded even after a failure, so the list shows the users who were added.
    Fill();
}

void TProjectMenuFrame::btnEditUserClick()
{
    if (!fProject || !Connected())
        return;
    TUpdateScope scope(this);
    const TZentavoProjectUser* user = SelectedUserToChange();
    if (!user)
        return;
    const QString email = user->Email();
    QString settings = user->CloudSettings();
    // The dialog starts from the user's current options and settings; the email is passed
    // unchanged and names the user in the request.
    int level = user->Options();
    if (!OnEditUserDialog || !OnEditUserDialog(fProject->Name(), fProject->dbID(), email, settings, level))
        return;
    TZentavoCloud cloud;
    const int result =
        cloud.EditProjectUser(fProject->dbID(), email, level, settings, fProject->Zentavo()->InformProjectUsers());
    // Any nonzero result is shown as text, and the list is reloaded only on success.
    if (result != 0)
        GridDialogs().ShowMessage(this, TZentavoCloud::CodeStr(result));
    else
        Fill();
}

void TProjectMenuFrame::btnDeleteUserClick()
{
    if (!fProject || !Connected())
        return;
    TUpdateScope scope(this);
    const TZentavoProjectUser* user = SelectedUserToChange();
    if (!user)
        return;
    const QString email = user->Email();
    // The question names the user and the email so the user can be told apart from others with the
    // same name.
    if (GridDialogs().AskOkCancel(this, Format("Are you sure to remove user \"%s\" (%s) from this project?",
                                               {user->Name(), email}))
        != TGridDialogs::gaYes)
        return;
    TZentavoCloud cloud;
    // The user is named by email alone in the request.
    const int result = cloud.DeleteProjectUser(fProject->dbID(), email);
    if (result != 0)
        GridDialogs().ShowMessage(this, TZentavoCloud::CodeStr(result));
    else
        Fill();
}
