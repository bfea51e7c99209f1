/*
 * Builds the project rows of the floating window and the question panels above them.
 * TProjectButtons owns the rows, the question list, and the info edit and task button that sit
 * inside the running project's row, plus the task and project menus. ReAlign places the questions
 * from s(48) down, then the rows, hides every row from the first that starts below 80% of the
 * screen height, and sizes the window through the alert's location. A row's ends report pause/play
 * clicks and open the project menu, whose tags 1 to 5 go to the window's events or to the
 * AddActivity and SelectTime callbacks. Questions count down once a second, answer No at the end,
 * and leave the list through a deferred delete.
 */
#include "app/floating/ProjectButtons.h"

#include "app/floating/AddActivity.h"
#include "model/Projects.h"

#include "app/floating/FloatingWindow.h"
#include "controls/paint/DPIScaling.h"
#include "controls/paint/IconsUnit.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/Format.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Design pixels scaled for the screen's DPI.
int s(int Pixels)
{
    return ScaleDPI(Pixels);
}

// The application font with the family taken from the font tables for the current font type; Light
// picks the light face.
QFont FaceFont(bool Light, int Points, bool Bold)
{
    QFont font = QApplication::font();
    font.setFamily(QString::fromLatin1(Light ? LightFontNames[CurrentFontType] : FontNames[CurrentFontType]));
    font.setPointSize(Points);
    font.setBold(Bold);
    return font;
}

} // namespace

// ---- menus -------------------------------------------------------------------------------------

TMenuAnchor RowMenuAnchor(TJvDesktopAlertPosition Position, int Width)
{
    // The anchor sits at the row's right end. Top positions open the menu below the row (y =
    // s(26), the row height) and bottom positions above it (y = 0). Right-hand windows align the
    // menu's right edge to the row's end, left-hand ones start the menu s(26) short of it. Example
    // at 100% scale, dapTopRight, width 270: point (270, 26) with AlignRight.
    switch (Position)
    {
    case dapTopLeft:
        return {{Width - s(26), s(26)}, false, false};
    case dapTopRight:
        return {{Width, s(26)}, true, false};
    case dapBottomLeft:
        return {{Width - s(26), 0}, false, true};
    default:
        return {{Width, 0}, true, true};
    }
}

// The same rule for the task button: top positions open below it, bottom positions above it, and
// right positions align the menu's right edge with the button's right edge.
TMenuAnchor TaskMenuAnchor(TJvDesktopAlertPosition Position, const QSize& Button)
{
    switch (Position)
    {
    case dapTopLeft:
        return {{0, Button.height()}, false, false};
    case dapTopRight:
        return {{Button.width(), Button.height()}, true, false};
    case dapBottomLeft:
        return {{0, 0}, false, true};
    default:
        return {{Button.width(), 0}, true, true};
    }
}

TMenuAnchor HamburgerMenuAnchor(TJvDesktopAlertPosition Position, const QRect& Hamburger)
{
    // Taken as left plus width, not QRect::right(), which is one pixel less, so the anchor lies on
    // the outer edge.
    const int right = Hamburger.left() + Hamburger.width();
    const int bottom = Hamburger.top() + Hamburger.height();
    switch (Position)
    {
    case dapTopLeft:
        return {{Hamburger.left(), bottom}, false, false};
    case dapTopRight:
        return {{right, bottom}, true, false};
    case dapBottomLeft:
        return {{Hamburger.left(), Hamburger.top()}, false, true};
    default:
        return {{right, Hamburger.top()}, true, true};
    }
}

// Shifts the anchor by the menu size on the aligned sides, so the anchor becomes the menu's right
// or bottom corner. Example: anchor (500, 300) with both flags and a 150x100 menu gives (350,
// 200).
QPoint MenuTopLeft(const QPoint& GlobalAnchor, const TMenuAnchor& Anchor, const QSize& MenuSize)
{
    return {GlobalAnchor.x() - (Anchor.AlignRight ? MenuSize.width() : 0),
            GlobalAnchor.y() - (Anchor.AlignBottom ? MenuSize.height() : 0)};
}

void PopupMenuAt(QMenu* Menu, QWidget* Control, const TMenuAnchor& Anchor)
{
    // No menu, no control or an empty menu shows nothing.
    if (!Menu || !Control || Menu->isEmpty())
        return;
    // Polished first so sizeHint reflects the style before it decides the position.
    Menu->ensurePolished();
    const QPoint global = Control->mapToGlobal(Anchor.Point);
    Menu->popup(MenuTopLeft(global, Anchor, Menu->sizeHint()));
}

QString MenuCaption(const QString& Name)
{
    return CaptionText(Name);
}

// The first character and an ellipsis, with a surrogate pair kept whole so it is not split.
// "Design" gives "D...", and an empty task gives "...".
QString CompactTaskCaption(const QString& Task)
{
    if (Task.isEmpty())
        return QStringLiteral("...");
    const int length = Task.at(0).isHighSurrogate() && Task.size() > 1 ? 2 : 1;
    return Task.left(length) + QStringLiteral("...");
}

// ---- questions ---------------------------------------------------------------------------------

TProjectQuestion::TProjectQuestion(QWidget* Parent) : TAeroPanel(Parent)
{
    // Header and caption start s(42) from the left, beside the alert image. Their widths are
    // replaced by LayOut.
    fHeaderLabel = new QLabel(this);
    fHeaderLabel->setGeometry(s(42), s(2), s(100), s(20));
    fHeaderLabel->setFont(FaceFont(false, 12, true));
    fCaptionLabel = new QLabel(this);
    fCaptionLabel->setGeometry(s(42), s(18), s(100), s(32));
    fCaptionLabel->setWordWrap(true);
    fCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fCaptionLabel->setFont(FaceFont(true, 10, false));
    // Stays empty until the first countdown tick.
    fTimeLabel = new QLabel(this);
    fTimeLabel->setFont(FaceFont(true, 10, false));
    QPalette blue = fTimeLabel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    fTimeLabel->setPalette(blue);
    for (QLabel* label : {fHeaderLabel, fCaptionLabel})
    {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
    }
    // Each answers through Answer, so whichever comes first of Yes, No or the timeout wins.
    fYes = new TAeroButton(this);
    fYes->SetCaption(QStringLiteral("Yes"));
    fNo = new TAeroButton(this);
    fNo->SetCaption(QStringLiteral("No"));
    for (TAeroButton* b : {fYes, fNo})
    {
        b->setFont(FaceFont(true, 12, false));
        b->SetColor(QuestionColor);
        b->resize(s(50), s(25));
    }
    fYes->OnClick = [this](QWidget*) { Answer(true); };
    fNo->OnClick = [this](QWidget*) { Answer(false); };
    // One tick per second; started only by SetTimeOut with a positive value.
    fTimer.setInterval(1000);
    connect(&fTimer, &QTimer::timeout, this, &TProjectQuestion::CountdownTick);
    // Without an icon library the panel has no image.
    if (TIconListLibrary* icons = GetIconListLibrary())
    {
        SetImages(0, icons->LargeImageList());
        SetImageIndex(0, icons->GetImageListIndex(QStringLiteral("Alert")));
    }
    SetImageLeft(4);
    // Starting size; ReAlign later sets the row width and NeededHeight.
    resize(s(268), s(52));
}

TProjectQuestion::~TProjectQuestion() = default;

QString TProjectQuestion::HeaderText() const
{
    return fHeaderLabel->text();
}

void TProjectQuestion::SetHeaderText(const QString& Value)
{
    fHeaderLabel->setText(Value);
}

QString TProjectQuestion::CaptionText() const
{
    return fCaptionLabel->text();
}

// The wrapped caption decides the height, so the children are placed again.
void TProjectQuestion::SetCaptionText(const QString& Value)
{
    fCaptionLabel->setText(Value);
    LayOut();
}

QString TProjectQuestion::TimeText() const
{
    return fTimeLabel->text();
}

// Seconds left; zero or less starts no countdown and the question waits for an answer.
void TProjectQuestion::SetTimeOut(int Value)
{
    fTimeOut = Value;
    if (Value > 0)
        fTimer.start();
}

void TProjectQuestion::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    setGeometry(ALeft, ATop, AWidth, AHeight);
    LayOut();
}

void TProjectQuestion::resizeEvent(QResizeEvent* Event)
{
    TAeroPanel::resizeEvent(Event);
    LayOut();
}

// Header and caption stretch to the width less a s(30) right margin, and the caption's height
// follows its word wrap. Yes and No sit at the bottom, 5 pixels on either side of the middle. The
// time label goes top right while empty and beside the buttons once counting.
void TProjectQuestion::LayOut()
{
    const int w = width();
    const int h = height();
    fHeaderLabel->resize(qMax(0, w - fHeaderLabel->x() - s(30)), fHeaderLabel->height());
    const int captionWidth = qMax(0, w - fCaptionLabel->x() - s(30));
    // At least 1 pixel, whatever heightForWidth returns.
    fCaptionLabel->resize(captionWidth, qMax(fCaptionLabel->heightForWidth(captionWidth), 1));
    fTimeLabel->adjustSize();
    const int m = w / 2;
    fYes->move(m - fYes->width() - 5, h - s(25));
    fNo->move(m + 5, h - s(25));
    if (fTimeLabel->text().isEmpty())
        fTimeLabel->move(w - fTimeLabel->width(), 0);
    else
        fTimeLabel->move(w - s(4) - fTimeLabel->width(), fNo->y() + 2);
}

// Caption height at LayOut's width, plus the caption top, a 7 pixel gap and the s(25) buttons.
// Example at 100% scale, width 268: room 268 - 42 - 30 = 196; a 32 pixel caption gives 32 + 18 + 7
// + 25 = 82.
int TProjectQuestion::NeededHeight() const
{
    // The caption wraps at the width it is given in LayOut, not at the panel's.
    const int room = qMax(1, width() - fCaptionLabel->x() - s(30));
    const int text = fCaptionLabel->text().isEmpty() ? 0 : fCaptionLabel->heightForWidth(room);
    return qMax(0, text) + fCaptionLabel->y() + 7 + s(25);
}

// Decrements before showing. With TimeOut 3 the ticks show (2s), (1s) and (0s), and the fourth
// tick reaches -1 and answers No.
void TProjectQuestion::CountdownTick()
{
    // A tick queued before the answer does nothing.
    if (fAnswered)
        return;
    --fTimeOut;
    fTimeLabel->setText(Format("(%ds)", {fTimeOut}));
    fTimeLabel->adjustSize();
    fTimeLabel->move(width() - s(4) - fTimeLabel->width(), fNo->y() + 2);
    if (fTimeOut < 0)
        Answer(false);
}

// fAnswered makes this run once. The handler runs before removal, so it still sees the question
// and its Data.
void TProjectQuestion::Answer(bool Confirmed)
{
    if (fAnswered)
        return;
    fAnswered = true;
    fTimer.stop();
    if (OnResponse)
        OnResponse(this, Data, DataType, Confirmed);
    // Inside a list the list removes it; on its own it frees itself after the current event.
    if (fQuestions)
        fQuestions->RemoveQuestion(this);
    else
        deleteLater();
}

// Each question's link to the list is cleared before it is deleted at once.
TProjectQuestionList::~TProjectQuestionList()
{
    for (TProjectQuestion* q : fItems)
    {
        q->fQuestions = nullptr;
        delete q;
    }
}

// At most one question per DataType: a second with the same type returns nullptr and leaves Data
// unmoved. The question is parented on the floating window and placed by ReAlign.
TProjectQuestion* TProjectQuestionList::Add(const QString& Header, const QString& Text, TQuestionData& Data,
                                            int DataType, TQuestionEvent Event, int TimeOut)
{
    for (TProjectQuestion* q : fItems)
        if (q->DataType == DataType)
            return nullptr;
    auto* q = new TProjectQuestion(fProjectButtons ? static_cast<QWidget*>(fProjectButtons->Parent()) : nullptr);
    q->fQuestions = this;
    q->SetHeaderText(Header);
    q->SetCaptionText(Text);
    q->Data = std::move(Data);
    q->DataType = DataType;
    q->OnResponse = std::move(Event);
    q->SetTimeOut(TimeOut);
    fItems.push_back(q);
    if (fProjectButtons)
        fProjectButtons->ReAlign();
    return q;
}

void TProjectQuestionList::RemoveQuestion(TProjectQuestion* Question)
{
    // A question not in the list is ignored.
    const auto found = std::find(fItems.begin(), fItems.end(), Question);
    if (found == fItems.end())
        return;
    fItems.erase(found);
    Question->fQuestions = nullptr;
    Question->hide();
    // The question may be inside the click of one of its own buttons: freed once that returns.
    Question->deleteLater();
    if (fProjectButtons)
        fProjectButtons->ReAlign();
}

// ---- rows --------------------------------------------------------------------------------------

TProjectButton::TProjectButton(QWidget* AOwner, TProjectData* Data) : TAeroButton(AOwner), fData(Data)
{
    // Mouse tracking lets plain moves update the cursor over the clickable ends.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    SetColor(clWhite);
}

// The project data draws the whole row in the regular face, keeping the row's bold setting, which
// ReAlign gives the running row.
void TProjectButton::DrawContent(QPainter& Buffer, bool& DefaultDraw)
{
    DefaultDraw = false;
    QFont font = QApplication::font();
    font.setFamily(QString::fromLatin1(FontNames[CurrentFontType]));
    font.setBold(this->font().bold());
    Buffer.setFont(font);
    if (fData)
        fData->Draw(Buffer, QRect(0, 0, width(), height()), fProjects ? fProjects->Layout() : ptlNone, State(),
                    Color());
}

// The row forgets its project and hides, but stays in the list until it is removed or cleared.
void TProjectButton::DropData()
{
    fData = nullptr;
    hide();
}

void TProjectButton::mousePressEvent(QMouseEvent* Event)
{
    TAeroButton::mousePressEvent(Event);
    // The row acts on the release; its press never reaches the window.
    Event->accept();
}

// A hand cursor over the pause/play area at the left and the menu area at the right.
void TProjectButton::mouseMoveEvent(QMouseEvent* Event)
{
    const int x = Event->position().toPoint().x();
    setCursor(x < s(26) || x > width() - 24 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    TAeroButton::mouseMoveEvent(Event);
}

void TProjectButton::mouseReleaseEvent(QMouseEvent* Event)
{
    // If the base handling leaves the row deleted, nothing more runs on it.
    QPointer<TProjectButton> self(this);
    TAeroButton::mouseReleaseEvent(Event);
    if (!self || Event->button() != Qt::LeftButton)
        return;
    const QPoint pt = Event->position().toPoint();
    // A release above or below the row is not a click.
    if (pt.y() < 0 || pt.y() > height())
        return;
    // The left s(26) toggles the timer. The right s(26) opens the project menu, remembering the
    // row so the menu's actions know the project.
    if (pt.x() >= 0 && pt.x() <= s(26))
    {
        if (OnPausePlayClick)
            OnPausePlayClick(this);
    }
    else if (pt.x() >= width() - s(26) && pt.x() <= width() && fProjects)
    {
        fProjects->SetPopupRow(this);
        PopupMenuAt(fProjects->ProjectMenu(), this, RowMenuAnchor(fProjects->Placement(), width()));
    }
}

void TProjectButton::mouseDoubleClickEvent(QMouseEvent* Event)
{
    TAeroButton::mouseDoubleClickEvent(Event);
    Event->accept();
    // A double click opens the project's properties, if the window handles them.
    if (fData && fProjects && fProjects->Parent() && fProjects->Parent()->OnProperties)
        fProjects->Parent()->OnProperties(fData);
}

// ---- the list ----------------------------------------------------------------------------------

TProjectButtons::TProjectButtons()
{
    // The running project's description edit, parentless until SetParent. Its trailing Enter
    // action stays hidden until editing starts, and Return or that action commits.
    fInfoEdit = new QLineEdit();
    fInfoEdit->setFrame(false);
    fInfoEdit->setTextMargins(4, 0, 0, 0);
    QIcon enter;
    if (TIconListLibrary* icons = GetIconListLibrary())
    {
        const int index = icons->GetImageListIndex(QStringLiteral("Enter"));
        if (index >= 0)
            enter = QIcon(QPixmap::fromImage(icons->SmallImageList()->Image(index)));
    }
    fInfoEnter = fInfoEdit->addAction(enter, QLineEdit::TrailingPosition);
    fInfoEnter->setToolTip(QStringLiteral("Enter"));
    fInfoEnter->setVisible(false);
    connect(fInfoEnter, &QAction::triggered, this, &TProjectButtons::InfoEditEnter);
    connect(fInfoEdit, &QLineEdit::returnPressed, this, &TProjectButtons::InfoEditEnter);
    connect(fInfoEdit, &QLineEdit::textEdited, this, &TProjectButtons::InfoEditTextEdited);
    // Catches presses to enter edit mode and selects the default description.
    fInfoEdit->installEventFilter(this);
    SetInfoColor(InfoEditColor);

    // Shows the running project's task and opens the task menu.
    fbtnTask = new TAeroButton();
    fbtnTask->SetColor(RunningRowColor);
    fbtnTask->SetDrawEdges(true);
    fbtnTask->SetLumaOffsetHot(-15);
    fbtnTask->OnClick = [this](QWidget*) {
        PopupMenuAt(fTaskPopupMenu, fbtnTask, TaskMenuAnchor(Placement(), fbtnTask->size()));
    };
    fTaskPopupMenu = new QMenu();
    fProjectMenu = new QMenu();
    // Tags 1 to 5 follow the captions and are the cases of ProjectMenuClick. The lambda checks
    // fPopupRow because removals clear it.
    const char* const captions[] = {"Open activities", "Add activity...", "Export", "Create report",
                                    "Toggle timer in past"};
    for (int tag = 1; tag <= 5; ++tag)
    {
        QAction* action = fProjectMenu->addAction(QString::fromLatin1(captions[tag - 1]));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] {
            if (fPopupRow)
                ProjectMenuClick(fPopupRow, tag);
        });
    }
    fQuestions = std::make_unique<TProjectQuestionList>(this);
    // The height the row limit in ReAlign is taken from; 768 without a primary screen.
    ScreenHeight = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().height() : 768;
    };
}

TProjectButtons::~TProjectButtons()
{
    // The questions go first; the list's destructor deletes each question at once.
    fQuestions.reset();
    fItems.clear();
    delete fInfoEdit;
    delete fbtnTask;
    delete fTaskPopupMenu;
    delete fProjectMenu;
}

// The edit and task button move onto the window, hidden until ReAlign shows them in the running
// row. Rows are reparented in ReAlign.
void TProjectButtons::SetParent(TJvFormDesktopAlert* Value)
{
    fParent = Value;
    fInfoEdit->setParent(Value);
    fbtnTask->setParent(Value);
    fInfoEdit->hide();
    fbtnTask->hide();
}

TJvDesktopAlertPosition TProjectButtons::Placement() const
{
    // dapBottomRight without a window or alert.
    return fParent && fParent->Alert() ? fParent->Alert()->Location()->Position() : dapBottomRight;
}

TProjectButton* TProjectButtons::Add(TProjectData* Data)
{
    // New rows are hidden and parentless until ReAlign. A row is down when its project runs; its
    // index is its position when added.
    auto row = std::make_unique<TProjectButton>(nullptr, Data);
    row->hide();
    row->SetDown(Data && Data->Active());
    row->fIndex = Count();
    row->fProjects = this;
    row->OnPausePlayClick = [this](TProjectButton* Sender) { PausePlayClick(Sender); };
    fItems.push_back(std::move(row));
    return fItems.back().get();
}

void TProjectButtons::Clear()
{
    fPopupRow = nullptr;
    fItems.clear();
}

void TProjectButtons::RemoveProject(TProjectData* aProject)
{
    // Walks backwards so erasing does not skip rows, removing every row of that project. The popup
    // row is cleared so the menu acts on no freed row.
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Data() == aProject)
        {
            if (fPopupRow == fItems[size_t(i)].get())
                fPopupRow = nullptr;
            fItems.erase(fItems.begin() + i);
        }
}

void TProjectButtons::DropData(const TProjectData* aProject)
{
    // Unlike RemoveProject, the rows stay but let go of the project.
    for (const auto& row : fItems)
        if (row->Data() == aProject)
        {
            if (fPopupRow == row.get())
                fPopupRow = nullptr;
            row->DropData();
        }
}

void TProjectButtons::DropAllData()
{
    fPopupRow = nullptr;
    for (const auto& row : fItems)
        row->DropData();
    fInfoEdit->hide();
    fbtnTask->hide();
}

void TProjectButtons::SetLayout(TZtavLayout Value)
{
    fLayout = Value;
    ReAlign();
}

TProjectButton* TProjectButtons::GetButton(int Index) const
{
    return Index >= 0 && Index < Count() ? fItems[size_t(Index)].get() : nullptr;
}

TProjectButton* TProjectButtons::GetButtonByID(int ID) const
{
    for (const auto& row : fItems)
        if (row->Data() && row->Data()->ID() == ID)
            return row.get();
    return nullptr;
}

TProjectButton* TProjectButtons::GetButtonByData(const TProjectData* Data) const
{
    for (const auto& row : fItems)
        if (row->Data() == Data)
            return row.get();
    return nullptr;
}

TProjectData* TProjectButtons::ActiveProject() const
{
    for (const auto& row : fItems)
        if (row->Data() && row->Data()->Active())
            return row->Data();
    return nullptr;
}

void TProjectButtons::RefreshButtons()
{
    for (const auto& row : fItems)
        if (row->isVisible())
            row->FullRefresh();
}

void TProjectButtons::RefreshActiveButtons()
{
    for (const auto& row : fItems)
        if (row->isVisible() && row->Data() && row->Data()->Active())
            row->FullRefresh();
}

void TProjectButtons::ShowTaskCaption(const QString& Task)
{
    // Compact rows show only the first character; the tooltip always keeps the full task.
    if (fLayout == ptlCompact)
    {
        fbtnTask->SetCaption(CompactTaskCaption(Task));
        fbtnTask->setToolTip(Task);
    }
    else
    {
        fbtnTask->SetCaption(Task);
        fbtnTask->setToolTip(Task);
    }
}

void TProjectButtons::ReAlign()
{
    if (!fParent)
    {
        fInfoEdit->hide();
        fbtnTask->hide();
        return;
    }
    // Hidden at the end unless the running row keeps them: hiding the edit while the user types
    // would take its focus away at every refresh.
    bool editShown = false;
    int w = fParent->width();
    // Default and compact layouts fix the width at 270 or 190 scaled, keeping the right edge.
    // Other layouts keep the window's width.
    if (fLayout == ptlDefault || fLayout == ptlCompact)
    {
        w = s(fLayout == ptlDefault ? 270 : 190);
        fParent->KeepRightEdge(w);
        if (fParent->Alert())
            fParent->Alert()->Location()->SetWidth(w);
    }

    // Questions start below the header at s(48). Each is first sized at s(52) so its caption wraps
    // at the final width, then resized to NeededHeight.
    int y = s(48);
    for (int i = 0; i < fQuestions->Count(); ++i)
    {
        TProjectQuestion* q = fQuestions->GetQuestion(i);
        q->SetColor(QuestionColor);
        q->SetBounds(1, y, w - 2, s(52));
        const int needed = q->NeededHeight();
        q->SetBounds(1, y, w - 2, needed);
        q->show();
        y += needed;
    }

    // 80% of the screen height. Example: a 1080 pixel screen gives 864, so a row starting at y 870
    // and all rows after it stay hidden.
    const int limit = (ScreenHeight ? ScreenHeight() : 768) * 80 / 100;
    TProjectData* active = ActiveProject();
    QFont regular = QApplication::font();
    QFont bold = regular;
    bold.setBold(true);
    int n = 0;
    bool limitPassed = false;
    for (const auto& rowPtr : fItems)
    {
        TProjectButton* row = rowPtr.get();
        TProjectData* data = row->Data();
        limitPassed = limitPassed || y > limit;
        // Rows without a project or archived are hidden and do not count in the colour
        // alternation.
        if (limitPassed || !data || data->Archived())
        {
            row->hide();
            continue;
        }
        if (row->parentWidget() != fParent)
            row->setParent(fParent);
        // Colours alternate by n, which counts only shown rows.
        row->SetColor(n % 2 == 0 ? clWhite : OddRowColor);
        row->SetDown(false);
        int height = s(26);
        // The running row is 56 tall: 26 for the row and the edit and task button from y + s(30).
        if (data == active)
        {
            row->setFont(bold);
            row->SetColor(RunningRowColor);
            row->SetLumaOffsetHot(0);
            row->SetLumaOffsetPressed(0);
            height = s(56);
            const int top = y + s(30);
            // While the user types, the edit's text is not overwritten.
            if (!fEditing)
                fInfoEdit->setText(data->Text());
            fInfoEdit->setFrame(false);
            fInfoEdit->setTextMargins(4, 0, 0, 0);
            RebuildTaskMenu(data);
            // Compact keeps a 40 wide task button; otherwise it is 80 wide and the edit takes the
            // rest.
            if (fLayout == ptlCompact)
            {
                fInfoEdit->setGeometry(s(32), top, w - 84, 20);
                ShowTaskCaption(data->Task());
                fbtnTask->setGeometry(w - s(46), top, s(40), s(20));
            }
            else
            {
                fInfoEdit->setGeometry(s(32), top, w - s(124), s(20));
                ShowTaskCaption(data->Task());
                fbtnTask->setGeometry(w - s(86), top, s(80), s(20));
            }
        }
        else
        {
            row->setFont(regular);
            row->SetLumaOffsetHot(-25);
            row->SetLumaOffsetPressed(-50);
        }
        row->setGeometry(1, y, w - 2, height);
        row->show();
        if (data == active)
        {
            editShown = true;
            fInfoEdit->show();
            fInfoEdit->raise();
            fbtnTask->show();
            fbtnTask->raise();
        }
        row->FullRefresh();
        ++n;
        y += height;
    }

    // No running row was shown: editing ends and the edit and task button hide.
    if (!editShown)
    {
        if (fEditing)
            LeaveEditMode();
        fInfoEdit->hide();
        fbtnTask->hide();
    }

    if (TJvDesktopAlert* alert = fParent->Alert())
    {
        // The height adds s(26) below the last row; the alert places the window again.
        alert->Location()->SetHeight(y + s(26));
        alert->UpdatePosition();
    }
    else
    {
        fParent->resize(w, y + s(26));
    }
}

void TProjectButtons::PausePlayClick(TProjectButton* Sender)
{
    // A project starts only if it CanStartStop. An archived one passes only when it is the running
    // one, so it can be stopped.
    TProjectData* project = Sender ? Sender->Data() : nullptr;
    // Only a project the user may time starts; a timer running here always stops.
    if (!project || !project->CanStartStop() || (project->Archived() && !project->Active()))
        return;
    TProjectData* running = ActiveProject();
    // The running project stops; the clicked one starts unless it was the running one, so clicking
    // the running row just stops it.
    if (running)
        running->SetActive(false);
    if (project != running)
        project->SetActive(true);
    LeaveEditMode();
    ReAlign();
}

void TProjectButtons::RebuildTaskMenu(TProjectData* Project)
{
    // Only rebuilt when the task names differ from the actions' data, since ReAlign calls this on
    // every layout. Each action keeps the raw name; the caption goes through MenuCaption.
    QStringList names;
    Project->GetTaskList(names);
    const QList<QAction*> actions = fTaskPopupMenu->actions();
    bool same = actions.size() == names.size();
    for (int i = 0; same && i < names.size(); ++i)
        same = actions[i]->data().toString() == names[i];
    if (same)
        return;
    fTaskPopupMenu->clear();
    for (const QString& name : names)
    {
        QAction* action = fTaskPopupMenu->addAction(MenuCaption(name));
        action->setData(name);
        connect(action, &QAction::triggered, this, [this, name] { TaskChosen(name); });
    }
}

void TProjectButtons::TaskChosen(const QString& Task)
{
    // The task goes to whatever project runs now, not to the one the menu was built for.
    TProjectData* running = ActiveProject();
    if (!running)
        return;
    running->UpdateTaskAndPrice(Task);
    ShowTaskCaption(Task);
    fbtnTask->FullRefresh();
}

void TProjectButtons::SetInfoColor(TColor Color)
{
    QPalette p = fInfoEdit->palette();
    p.setColor(QPalette::Base, ColorToQColor(ColorToRGB(Color)));
    p.setColor(QPalette::Text, Qt::black);
    fInfoEdit->setPalette(p);
}

bool TProjectButtons::eventFilter(QObject* Watched, QEvent* Event)
{
    // A press on the edit enters edit mode before the edit handles it.
    if (Watched == fInfoEdit && Event->type() == QEvent::MouseButtonPress && !fEditing)
        InfoEditActivate();
    // The default description is a placeholder: typing replaces it. Selected once the click
    // that gave the focus has placed its caret.
    if (Watched == fInfoEdit &&
        (Event->type() == QEvent::FocusIn || Event->type() == QEvent::MouseButtonRelease) &&
        fInfoEdit->text() == DefaultActivityDescription())
        QTimer::singleShot(0, fInfoEdit, [edit = fInfoEdit] {
            // Checked again when the queued call runs, as the edit may have hidden or changed by
            // then.
            if (edit->isVisible() && edit->text() == DefaultActivityDescription())
                edit->selectAll();
        });
    // Never consumes the event.
    return QObject::eventFilter(Watched, Event);
}

void TProjectButtons::InfoEditActivate()
{
    // The edit turns to the window colour, shows Enter, and the window may take the focus until
    // EndTyping.
    fEditing = true;
    SetInfoColor(clWindow);
    fInfoEnter->setVisible(true);
    if (fParent)
        fParent->BeginTyping(fInfoEdit);
}

void TProjectButtons::InfoEditTextEdited(const QString& Text)
{
    // textEdited comes only from user edits. Each keystroke goes straight to the running project.
    if (!fEditing && !fInfoEdit->hasFocus())
        return;
    // With nothing running the typed text has nowhere to go.
    if (TProjectData* running = ActiveProject())
        running->SetText(Text);
}

void TProjectButtons::InfoEditEnter()
{
    if (TProjectData* running = ActiveProject())
        running->SetText(fInfoEdit->text());
    LeaveEditMode();
}

void TProjectButtons::LeaveEditMode()
{
    const bool wasEditing = fEditing;
    fEditing = false;
    fInfoEnter->setVisible(false);
    // Disabling and re-enabling takes the keyboard focus off the edit.
    fInfoEdit->setEnabled(false);
    fInfoEdit->setEnabled(true);
    SetInfoColor(InfoEditColor);
    // EndTyping only follows an edit mode that was entered, so the window's begin and end calls
    // stay paired.
    if (wasEditing && fParent)
        fParent->EndTyping();
}

void TProjectButtons::ProjectMenuClick(TProjectButton* Row, int Tag)
{
    TProjectData* project = Row ? Row->Data() : nullptr;
    if (!project || !fParent)
        return;
    // Each tag matches a menu caption; a missing handler or callback leaves the tag doing nothing.
    switch (Tag)
    {
    case 1:
        if (fParent->OnProperties)
            fParent->OnProperties(project);
        break;
    case 2: {
        // Restricted or untimeable projects are skipped. The dialog's position is kept for next
        // time, and OnAddActivity runs only on Start.
        if (project->IsRestricted() || !project->CanTime() || !AddActivity)
            break;
        TAddActivityChoice choice;
        QPoint position = ActivityWindowPosition;
        const bool ok = AddActivity(project, choice, position);
        ActivityWindowPosition = position;
        if (ok && fParent->OnAddActivity)
            fParent->OnAddActivity(project, choice);
        ReAlign();
        break;
    }
    case 3:
        if (fParent->OnExport)
            fParent->OnExport(project);
        break;
    case 4:
        if (fParent->OnReport)
            fParent->OnReport(project);
        break;
    case 5: {
        TProjectData* running = ActiveProject();
        // Skipped when the clicked or the running project is restricted. The moment starts at now,
        // and the dialog may change it.
        if (project->IsRestricted() || (running && running->IsRestricted()) || !project->CanTime() || !SelectTime)
            break;
        TClockMoment t = NowMoment();
        QPoint position = TimeWindowPosition;
        const bool ok = SelectTime(t, position);
        TimeWindowPosition = position;
        if (!ok)
            break;
        // Read again after the dialog returns, so the switch uses the project running then.
        running = ActiveProject();
        // The model's projects: what would cost recorded time or overlap entries is asked first.
        if (auto* zentavoProject = dynamic_cast<TZentavoProject*>(project)) {
            SwitchTimerAt(zentavoProject, t, project != running, fParent);
        } else {
            // Same toggle as pause/play, at moment t: the running project stops, and the clicked
            // one starts unless it was running.
            if (running)
                running->SetActivePast(false, t);
            if (project != running)
                project->SetActivePast(true, t);
        }
        ReAlign();
        break;
    }
    default:
        break;
    }
}
