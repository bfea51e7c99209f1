/*
 * Builds and drives the project page's widgets: small label and line-edit subclasses that turn
 * mouse and key events into callbacks, the collapsible filter panel with its text box and four
 * check lists, and the panel above the hour table that shows and edits one project. The filter
 * panel reads and writes its lists through the plain item vectors of the panel rules, and a flag
 * stops its own refills from reporting changes. The project panel writes user edits straight into
 * the model and reports them through its callbacks. Model notifications mark it stale and post one
 * refresh, which reads the shown project again through ShowProject. A second flag, set while
 * ShowProject fills the widgets, keeps those writes from being taken as user edits.
 */
#include "app/projects/ProjectPanel.h"

#include "app/mainwindow/HourTableRules.h"
#include "app/projects/ProjectColorPicker.h"
#include "controls/Indicator.h"
#include "controls/paint/DPIScaling.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Zentavo.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFont GlyphFont(int PointSize)
{
    // The glyph texts set on the toggle button and the status label are character codes of this
    // font, so those widgets need it to draw them.
    QFont f(QStringLiteral("FontAwesome"));
    f.setPointSize(PointSize);
    return f;
}

// Status texts and glyphs stand on the panel's window colour: kept readable there.
QString ColorName(TColor Color)
{
    // Adjusts the colour against the window colour with TextContrast, then gives its name, e.g.
    // "#rrggbb", for the style sheets of the status labels.
    return ColorToQColor(ReadableTextColor(Color, ColorToRGB(clWindow), TextContrast)).name();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TClickLabel::mousePressEvent(QMouseEvent* Event)
{
    // The base handler runs first, and a disabled label swallows the click. Qt sends a press
    // before every double click, so a double click also fires OnClick once.
    QLabel::mousePressEvent(Event);
    if (OnClick && isEnabled())
        OnClick();
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QLabel::mouseDoubleClickEvent(Event);
    if (OnDoubleClick && isEnabled())
        OnDoubleClick();
}

void TProjectNameEdit::keyPressEvent(QKeyEvent* Event)
{
    // Enter is accepted and not passed to the base class, so the line edit never handles it
    // itself; only OnEnter sees it.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
    {
        if (OnEnter)
            OnEnter();
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TProjectNameEdit::focusOutEvent(QFocusEvent* Event)
{
    // Called for every focus loss, including the one after Enter committed; DropNameEdit then
    // finds the text equal to the name and changes nothing.
    QLineEdit::focusOutEvent(Event);
    if (OnLeave)
        OnLeave();
}

// ---------------------------------------------------------------------------------------------

TProjectFilterPanel::TProjectFilterPanel(QWidget* Parent) : QWidget(Parent)
{
    auto* column = new QVBoxLayout(this);
    // No top margin, so the header sits directly under whatever lies above the panel.
    column->setContentsMargins(ScaleDPI(4), 0, ScaleDPI(4), ScaleDPI(4));
    column->setSpacing(ScaleDPI(2));

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    lblHeader = new TClickLabel(QStringLiteral(" Filters"), this);
    lblHeader->setObjectName(QStringLiteral("lblFilterHeader"));
    lblHeader->setAutoFillBackground(true);
    btnToggle = new QToolButton(this);
    btnToggle->setObjectName(QStringLiteral("btnFilterToggle"));
    btnToggle->setFont(GlyphFont(10));
    btnToggle->setAutoRaise(true);
    btnToggle->setFocusPolicy(Qt::NoFocus);
    head->addWidget(lblHeader, 1);
    head->addWidget(btnToggle);
    column->addLayout(head);

    pnlBody = new QWidget(this);
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(ScaleDPI(2));
    edFilterText = new QLineEdit(pnlBody);
    edFilterText->setObjectName(QStringLiteral("edFilterText"));
    edFilterText->setPlaceholderText(QStringLiteral("Filter on text"));
    edFilterText->setClearButtonEnabled(true);
    body->addWidget(edFilterText);
    auto addList = [&](const QString& Caption, const QString& Name) {
        auto* label = new QLabel(Caption, pnlBody);
        body->addWidget(label);
        auto* list = new QListWidget(pnlBody);
        list->setObjectName(Name);
        // Smaller, so that the longest option fits the navigation panel's width.
        QFont small = list->font();
        // Example: a 9-point list font becomes 7.5 points.
        small.setPointSizeF(small.pointSizeF() - 1.5);
        list->setFont(small);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        body->addWidget(list);
        // Fill and Reset set fFilling, so only a user's check toggle reaches Changed here.
        connect(list, &QListWidget::itemChanged, this, [this] { Changed(); });
        return list;
    };
    clbOptions = addList(QStringLiteral("Filter options"), QStringLiteral("clbOptions"));
    clbCategory = addList(QStringLiteral("Filter category"), QStringLiteral("clbCategory"));
    clbClient = addList(QStringLiteral("Filter client"), QStringLiteral("clbClient"));
    clbAttributes = addList(QStringLiteral("Filter Attributes"), QStringLiteral("clbAttributes"));
    column->addWidget(pnlBody);

    TFilterCheckItems options;
    for (const QString& t : FilterOptionTexts())
        options.push_back({t, false, {}});
    // The options list is filled before the heights are set, because its first row is the only
    // real row available to measure.
    Fill(clbOptions, options);
    // Rows are as high as their check boxes: the lists are sized by a real row.
    const int row = std::max(clbOptions->sizeHintForRow(0), clbOptions->fontMetrics().height() + 2);
    const std::pair<QListWidget*, int> rows[] = {{clbOptions, 8}, {clbCategory, 4}, {clbClient, 4}, {clbAttributes, 4}};
    for (const auto& [list, count] : rows)
        list->setFixedHeight(row * count + 2 * list->frameWidth() + 2);

    connect(edFilterText, &QLineEdit::textChanged, this, [this] { Changed(); });
    // The click resets whether or not the header is highlighted; the highlight and the hand cursor
    // only show that a filter is active.
    lblHeader->OnClick = [this] { Reset(); };
    lblHeader->OnDoubleClick = [this] {
        if (OnRefreshLists)
            OnRefreshLists();
    };
    connect(btnToggle, &QToolButton::clicked, this, [this] { SetCollapsed(!fCollapsed); });
    // Starts open and sets the toggle's first glyph.
    SetCollapsed(false);
}

TFilterCheckItems TProjectFilterPanel::Items(const QListWidget* List)
{
    TFilterCheckItems items;
    for (int i = 0; i < List->count(); ++i)
    {
        const QListWidgetItem* it = List->item(i);
        // The client number lives in the item's UserRole; for the category, attribute and option
        // lists it is empty.
        items.push_back({it->text(), it->checkState() == Qt::Checked, it->data(Qt::UserRole).toString()});
    }
    return items;
}

void TProjectFilterPanel::Fill(QListWidget* List, const TFilterCheckItems& Items)
{
    // Clearing the list and setting each new item's check state emit itemChanged, which Changed
    // ignores while this flag is set.
    fFilling = true;
    List->clear();
    for (const TFilterCheckItem& i : Items)
    {
        auto* it = new QListWidgetItem(i.Text, List);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(i.Checked ? Qt::Checked : Qt::Unchecked);
        it->setData(Qt::UserRole, i.ClientNumber);
        it->setToolTip(i.Text);
    }
    fFilling = false;
}

TFilterPanelState TProjectFilterPanel::State() const
{
    TFilterPanelState s;
    s.FilterText = edFilterText->text();
    s.Options = Items(clbOptions);
    s.Categories = Items(clbCategory);
    s.Clients = Items(clbClient);
    s.Attributes = Items(clbAttributes);
    return s;
}

void TProjectFilterPanel::SetLists(const TFilterCheckItems& Categories, const TFilterCheckItems& Clients,
                            const TFilterCheckItems& Attributes)
{
    // Each list reads its current items first so that a refill keeps what the user had checked. A
    // text that no longer exists loses its check.
    Fill(clbCategory, KeepCheckedStates(Items(clbCategory), Categories));
    Fill(clbClient, KeepCheckedStates(Items(clbClient), Clients));
    Fill(clbAttributes, KeepCheckedStates(Items(clbAttributes), Attributes));
}

void TProjectFilterPanel::Reset()
{
    // Every unchecked item would emit itemChanged. The flag silences them so that the one Changed
    // call below reports the reset once.
    fFilling = true;
    edFilterText->clear();
    for (QListWidget* l : {clbOptions, clbCategory, clbClient, clbAttributes})
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(Qt::Unchecked);
    fFilling = false;
    Changed();
}

void TProjectFilterPanel::Changed()
{
    if (!fFilling && OnChange)
        OnChange();
}

void TProjectFilterPanel::ShowHeader(const TFilterHeader& Header)
{
    lblHeader->setText(Header.Caption);
    // Starts from the panel's own palette, so an unhighlighted header goes back to the normal
    // colours.
    QPalette p = palette();
    if (Header.Highlighted)
    {
        p.setColor(QPalette::Window, ColorToQColor(FilterHeaderResetColor));
        p.setColor(QPalette::WindowText, Qt::white);
    }
    lblHeader->setPalette(p);
    lblHeader->setCursor(Header.Highlighted ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TProjectFilterPanel::SetCollapsed(bool Value)
{
    fCollapsed = Value;
    pnlBody->setVisible(!Value);
    // The glyph stands for the state being shown: GlyphCollapsed while the body is hidden,
    // GlyphOpen while it shows.
    btnToggle->setText(QString(QChar(Value ? GlyphCollapsed : GlyphOpen)));
}

// ---------------------------------------------------------------------------------------------

TProjectPanel::TProjectPanel(TZentavo* Root, QWidget* Parent) : QWidget(Parent), fRoot(Root)
{
    setObjectName(QStringLiteral("pnlProject"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, ScaleDPI(4));
    column->setSpacing(ScaleDPI(4));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(ScaleDPI(8));
    grid->setVerticalSpacing(ScaleDPI(4));

    ImgProject = new TClickLabel(this);
    ImgProject->setObjectName(QStringLiteral("ImgProject"));
    // The 4 extra pixels leave room around a 32-pixel picture after DPI scaling.
    ImgProject->setFixedSize(ScaleDPI(32) + 4, ScaleDPI(32) + 4);
    ImgProject->setAlignment(Qt::AlignCenter);
    ImgProject->setCursor(Qt::PointingHandCursor);
    ImgProject->setToolTip(QStringLiteral("Click on the project image to browse for a new project image"));
    grid->addWidget(ImgProject, 0, 0, 2, 1, Qt::AlignTop);

    lblProject = new QLabel(QStringLiteral("Project"), this);
    Edit1 = new TProjectNameEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setTextMargins(ScaleDPI(4), 0, 0, 0);
    QFont nameFont = Edit1->font();
    nameFont.setPointSize(nameFont.pointSize() + 3);
    Edit1->setFont(nameFont);
    // The picker is as tall as the enlarged name box, so both line up in the name row.
    cpColor = CreateProjectColorPicker(this, Edit1->sizeHint().height(), [this] { ColorChanged(); });
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lblProject);
    nameRow->addWidget(Edit1, 1);
    nameRow->addWidget(cpColor);
    grid->addLayout(nameRow, 0, 1);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(ScaleDPI(4));
    lblTime = new TClickLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    // The "~" in the text is kept exactly as written.
    lblTime->setToolTip(QStringLiteral("Shows the total recorded time in this project, based on the open activities.~"
                                       "Project time"));
    lbStatus = new TClickLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setFont(GlyphFont(10));
    lbStatus->setCursor(Qt::PointingHandCursor);
    fIndicator = new TIndicator(this);
    fIndicator->setFixedSize(16, 16);
    fIndicator->hide();
    lbCloudStatus = new TClickLabel(this);
    lbCloudStatus->setObjectName(QStringLiteral("lbCloudStatus"));
    // The status text cannot be selected, so a double click on it reaches OnDoubleClick and is not
    // taken as a text selection.
    lbCloudStatus->setTextInteractionFlags(Qt::NoTextInteraction);
    lbCloudStatus->setMinimumWidth(ScaleDPI(100));
    statusRow->addWidget(lblTime);
    statusRow->addSpacing(ScaleDPI(8));
    statusRow->addWidget(lbStatus);
    statusRow->addWidget(fIndicator);
    statusRow->addWidget(lbCloudStatus, 1);
    grid->addLayout(statusRow, 1, 1);

    auto* clientRow = new QHBoxLayout;
    lblClient = new QLabel(QStringLiteral("Client"), this);
    lblClient->setObjectName(QStringLiteral("lblClient"));
    cbClient = new QComboBox(this);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbClient->setMinimumWidth(ScaleDPI(200));
    btnProjectSettings = new QPushButton(QStringLiteral("Edit project settings"), this);
    btnProjectSettings->setObjectName(QStringLiteral("btnProjectSettings"));
    clientRow->addWidget(lblClient);
    clientRow->addWidget(cbClient, 1);
    clientRow->addStretch(0);
    clientRow->addWidget(btnProjectSettings);
    grid->addLayout(clientRow, 2, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    mmProject = new QPlainTextEdit(this);
    mmProject->setObjectName(QStringLiteral("mmProject"));
    mmProject->setPlaceholderText(QStringLiteral("[place your notes here]"));
    // About four lines of the notes font, plus 12 pixels for the frame and margins.
    mmProject->setFixedHeight(mmProject->fontMetrics().height() * 4 + 12);
    column->addWidget(mmProject);

    pnlColorBar = new QWidget(this);
    pnlColorBar->setObjectName(QStringLiteral("pnlColorBar"));
    pnlColorBar->setFixedHeight(ScaleDPI(4));
    // Filled with the project's colour from its palette's Window role, which ShowProject and
    // ColorChanged set.
    pnlColorBar->setAutoFillBackground(true);
    column->addWidget(pnlColorBar);

    Edit1->OnEnter = [this] { CommitName(); };
    // Focus loss without Enter throws the typed name away.
    Edit1->OnLeave = [this] { DropNameEdit(); };
    connect(mmProject, &QPlainTextEdit::textChanged, this, [this] { NotesChanged(); });
    // activated fires only on a user's choice, not on the index changes that FillClients makes.
    connect(cbClient, qOverload<int>(&QComboBox::activated), this, [this](int Index) { ClientChosen(Index); });
    ImgProject->OnClick = [this] {
        if (OnPictureClick)
            OnPictureClick();
    };
    lbStatus->OnClick = [this] {
        if (OnStatusClick)
            OnStatusClick();
    };
    lbCloudStatus->OnDoubleClick = [this] {
        if (OnStatusDoubleClick)
            OnStatusDoubleClick();
    };
    lblTime->OnDoubleClick = [this] {
        if (OnTimeDoubleClick)
            OnTimeDoubleClick();
    };
    connect(btnProjectSettings, &QPushButton::clicked, this, [this] {
        if (OnProjectSettings)
            OnProjectSettings();
    });
    // Starts empty and disabled before any project is chosen.
    ShowProject(nullptr);
    // The subscription is a member, so it ends together with the panel.
    fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) { ModelChange(Change); });
}

void TProjectPanel::ModelChange(const TZentavoModelChange& Change)
{
    // With nothing shown, no change can touch the panel.
    if (!fProject)
        return;
    // whole: the root changed, or a replace that names no project. shown: the change concerns the
    // project on display.
    const bool whole = Change.Subject == csRoot || (Change.Action == caReplacing && !Change.Project);
    const bool shown = Change.Subject == csProject && Change.Object == static_cast<const void*>(fProject);
    // A change that frees the shown project, or the whole model, drops the pointer at once, before
    // the refresh runs, so that the queued ShowProject(nullptr) never touches a freed project. A
    // free is never held back because of focus.
    if (Change.Frees())
    {
        if (!whole && !shown)
            return;
        fProject = nullptr;
    }
    else if (!whole && !shown && Change.Subject != csClient)
        return;
    else if (isAncestorOf(QApplication::focusWidget()))
        // The user's own edit of the shown project: rewriting the fields would move the caret.
        return;
    // The flag lets the queued call do nothing if ShowProject has already run directly in the
    // meantime.
    fStale = true;
    fShowFromModel.Post();
}

void TProjectPanel::ShowFromModel()
{
    if (fStale)
        ShowProject(fProject);
}

void TProjectPanel::ShowProject(TZentavoProject* Project)
{
    fShowing = true;
    // Clears the stale mark, since this call reads the model freshly.
    fStale = false;
    fProject = Project;
    const TProjectRights rights = Project ? ProjectRights(Project->UserType()) : TProjectRights();
    // Name, label, time, colour and picture follow the role's Look right; the notes follow the
    // Notes right; the client box and the settings button need only a project.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, lblProject, lblTime, cpColor, ImgProject})
        w->setEnabled(rights.Look);
    mmProject->setEnabled(rights.Notes);
    cbClient->setEnabled(Project != nullptr);
    btnProjectSettings->setEnabled(Project != nullptr);
    if (!Project)
    {
        Edit1->clear();
        mmProject->clear();
        ImgProject->clear();
        lbCloudStatus->hide();
        lbStatus->hide();
        cbClient->clear();
        pnlColorBar->setPalette(palette());
        fShowing = false;
        return;
    }
    Edit1->setText(Project->Name());
    const QString notes = HourTable::EditorDescription(Project->Description());
    // Rewrites the notes only when the text differs, which keeps the editor's caret and undo
    // history while the text stays the same.
    if (mmProject->toPlainText() != notes)
        mmProject->setPlainText(notes);
    SetProjectPickerColor(cpColor, Project->Color());
    QPalette bar = pnlColorBar->palette();
    bar.setColor(QPalette::Window, ColorToQColor(Project->Color()));
    pnlColorBar->setPalette(bar);
    // Runs with fShowing still set, so refilling the client box is not taken as a user's choice.
    FillClients();
    ShowPicture();
    fShowing = false;
}

void TProjectPanel::FillClients()
{
    // Restores the earlier value rather than false, so a call from ShowProject does not end the
    // guard before ShowProject is done.
    const bool was = fShowing;
    fShowing = true;
    fClientItems = ClientBoxItems(fRoot, fProject);
    cbClient->clear();
    cbClient->addItems(fClientItems.Texts);
    cbClient->setCurrentIndex(ClientBoxIndex(fClientItems, fProject));
    fShowing = was;
}

void TProjectPanel::ShowPicture()
{
    if (!fProject)
    {
        ImgProject->clear();
        return;
    }
    const QImage* image = fProject->GetImage(true);
    // With no stored image the picture is drawn from the project's colour, which is why
    // ColorChanged redraws it.
    ImgProject->setPixmap(QPixmap::fromImage(image ? *image : DefaultProjectImage(fProject->Color())));
}

void TProjectPanel::ShowTime(const QString& Text)
{
    lblTime->setText(Text);
}

void TProjectPanel::ShowCloudStatus(const TCloudStatusLine& Line)
{
    lbCloudStatus->setVisible(Line.Visible);
    // While the busy indicator runs it takes the glyph's place, so the glyph stays hidden.
    lbStatus->setVisible(Line.Visible && !fIndicator->Active());
    if (!Line.Visible)
        return;
    lbCloudStatus->setText(Line.Text);
    lbCloudStatus->setToolTip(Line.Text);
    lbCloudStatus->setStyleSheet(QStringLiteral("color: %1").arg(ColorName(Line.TextColor)));
    lbStatus->setText(QString(Line.Glyph));
    lbStatus->setStyleSheet(QStringLiteral("color: %1").arg(ColorName(Line.GlyphColor)));
}

void TProjectPanel::CommitName()
{
    if (!fProject)
        return;
    const QString text = Edit1->text();
    // An unchanged or blank name is not written. The box still shows the stored name again below,
    // so a blank entry goes back to the old name.
    if (text != fProject->Name() && !text.trimmed().isEmpty())
    {
        // Cloud projects are renamed through ChangeName; local ones go through SetUniqueName.
        // Either way the box then shows whatever Name() returns.
        if (fProject->Cloud())
            fProject->ChangeName(text);
        else
            fProject->SetUniqueName(text);
    }
    Edit1->setText(fProject->Name());
    // Passes true so the change is shown at once, unlike the other edits, which pass false.
    if (OnProjectChanged)
        OnProjectChanged(true);
}

void TProjectPanel::DropNameEdit()
{
    if (fProject && Edit1->text() != fProject->Name())
        Edit1->setText(fProject->Name());
}

void TProjectPanel::ColorChanged()
{
    // Also ignores the picker being set while a project is shown, so showing a project never
    // writes its colour back.
    if (fShowing || !fProject)
        return;
    fProject->SetColor(ProjectPickerColor(cpColor));
    QPalette bar = pnlColorBar->palette();
    bar.setColor(QPalette::Window, ColorToQColor(fProject->Color()));
    pnlColorBar->setPalette(bar);
    // The default picture is drawn in the project colour, so it must be redrawn.
    ShowPicture();
    if (OnProjectChanged)
        OnProjectChanged(false);
    if (OnRepaintList)
        OnRepaintList();
}

void TProjectPanel::NotesChanged()
{
    if (fShowing || !fProject)
        return;
    // Compares in stored form, so an edit that stores the same description writes nothing and
    // raises no change.
    const QString stored = HourTable::StoredDescription(mmProject->toPlainText());
    if (stored == fProject->Description())
        return;
    fProject->SetDescription(stored);
    if (OnProjectChanged)
        OnProjectChanged(false);
}

void TProjectPanel::ClientChosen(int Index)
{
    // Index 0 is the first row, "(no client)" or "(Client N)"; choosing it changes nothing.
    if (fShowing || !fProject || Index == 0)
        return;
    // Index 1 is "[Add new client...]". A number that comes back is assigned, and the box is
    // refilled so the new client appears in it.
    if (Index == 1)
    {
        const QString number = OnAddClient ? OnAddClient() : QString();
        if (number.isEmpty())
        {
            // On cancel the box shows no selection rather than the add row.
            cbClient->setCurrentIndex(-1);
            return;
        }
        fProject->SetClientNumber(number);
        FillClients();
    }
    else if (Index < fClientItems.Numbers.count())
        fProject->SetClientNumber(fClientItems.Numbers[Index]);
    if (OnProjectChanged)
        OnProjectChanged(false);
}
