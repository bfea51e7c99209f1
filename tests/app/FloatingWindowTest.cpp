/*
 * Tests the floating desktop-alert window that lists projects, from its row layout and questions
 * to its menus, moves, saved positions and drawn totals. The FloatingTest fixture gives the root
 * two tasks, creates the window, hands it to the root and keeps raw pointers to its project
 * buttons and form. It also replaces the screen height with a field the tests can set. Each test
 * adds projects, shows the window with root->Execute(), then drives it with synthetic mouse and
 * key events or direct calls. Fake dialogs, replaced clock and tick functions, and a recording
 * paint device stand in for user answers, time and the screen, so results can be checked exactly.
 */
#include "app/floating/AddActivity.h"
#include "app/floating/FloatingWindow.h"
#include "app/projects/SelectTimeForm.h"

#include "../model/RootFixture.h"
#include "../grid/FakeGridDialogs.h"
#include "../reports/RecordingPaintDevice.h"
#include "controls/QuickHelpIntro.h"
#include "controls/paint/DPIScaling.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "storage/TreeFiler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QTest>
#include <QSpinBox>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace {

// Scales a design-size pixel count through ScaleDPI, so the expected geometries below hold at
// whatever scaling the test runs under.
int s(int Pixels)
{
    return ScaleDPI(Pixels);
}

// The root with the floating window handed over, as the main window does it.
class FloatingTest : public RootTest
{
protected:
    // Calls the base set-up first, so that `root` exists before tasks are added and the window is
    // built on it.
    void SetUp() override
    {
        RootTest::SetUp();
        // Two tasks exist before the window is built, so the task button and task menu have names
        // to show; "R&D" also exercises ampersand escaping in menu captions.
        root->Tasks()->Add("Work");
        root->Tasks()->Add("R&D");
        // The window is built with the root and then moved into it; `fw` stays a raw pointer that
        // is valid only while the root owns this window, which is why tests that replace the
        // window refresh fw, form and buttons.
        auto window = std::make_unique<TDesktopAlertFloatingWindow>(root);
        fw = window.get();
        root->SetFloatingWindow(std::move(window));
        buttons = fw->Projects();
        form = fw->Form();
        // The lambda captures `this` and reads `screenHeight` on each call, so a test that changes
        // the field after SetUp (see RowsStopAtEightyPercentOfTheScreen) is seen at the next
        // layout.
        buttons->ScreenHeight = [this] { return screenHeight; };
    }

    void TearDown() override
    {
        // Runs pending deleteLater() deletions, such as answered questions, while the root and its
        // window still exist, before the base teardown takes them down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RootTest::TearDown();
    }

    // Looks up the button whose data is the given project; tests use it to reach one project's
    // row.
    TProjectButton* Row(const TZentavoProject* p) const { return buttons->GetButtonByData(p); }

    // Uses isVisibleTo(form) rather than isVisible(), so the answer does not depend on whether the
    // form itself is on screen at that moment.
    std::vector<TProjectButton*> ShownRows() const
    {
        std::vector<TProjectButton*> rows;
        for (int i = 0; i < buttons->Count(); ++i)
            if (buttons->GetButton(i)->isVisibleTo(form))
                rows.push_back(buttons->GetButton(i));
        return rows;
    }

    // Sends a left press and then a release at the same point; sendEvent delivers both
    // synchronously, so whatever the click does has happened when Click returns.
    static void Click(QWidget* w, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        // On the release no button is still held, hence NoButton as the buttons state.
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    // Clicks ten scaled pixels in from the row's top-left corner, the spot the tests treat as the
    // row's play area.
    void ClickPlay(const TZentavoProject* p) { Click(Row(p), QPoint(s(10), s(10))); }

    TDesktopAlertFloatingWindow* fw = nullptr;
    TProjectButtons* buttons = nullptr;
    TJvFormDesktopAlert* form = nullptr;
    // 1000 is tall enough that the few rows any test adds are not cut by the 80% screen limit.
    int screenHeight = 1000;
};

// A totals provider that counts its calls.
struct CountingTotals : TProjectTotals
{
    // Counts how often the header asked for its total, so a test can tell a cached header text
    // from a recomputed one.
    int Calls = 0;
    // Returns the same fixed text for every layout, so only the number of calls varies.
    QString GetTotalStr(TZtavLayout) override
    {
        ++Calls;
        return QStringLiteral("1 hours 0 min");
    }
};

// Records what is drawn at the screen's resolution.
class TScreenRecording : public TRecordingPaintDevice
{
public:
    using TRecordingPaintDevice::TRecordingPaintDevice;

protected:
    // Reports a fixed 96 DPI for the logical and physical resolutions, so font metrics taken
    // against this device measure text at the same resolution it was recorded at; every other
    // metric comes from the base device.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        default: return TRecordingPaintDevice::metric(m);
        }
    }
};

} // namespace

TEST_F(FloatingTest, RowsWithoutARunningProject)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    // The archived project sits between Beta and Gamma to show that it gets no visible row and
    // leaves no gap in the stripes.
    TZentavoProject* archived = AddProject("Old");
    archived->SetArchived(true);
    TZentavoProject* c = AddProject("Gamma");
    root->Execute();
    ASSERT_TRUE(fw->Showing());

    const auto rows = ShownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Row(archived)->isVisibleTo(form), false);
    // Rows start below the s(48) header and are s(26) tall; each is inset one pixel on both sides,
    // hence x = 1 and width s(270) - 2.
    int y = s(48);
    // Stripes follow the shown index, not the project index: Gamma is the fourth project but the
    // third shown row, so it is white again.
    const TColor colours[] = {clWhite, OddRowColor, clWhite};
    int n = 0;
    for (const TZentavoProject* p : {a, b, c})
    {
        EXPECT_EQ(Row(p)->geometry(), QRect(1, y, s(270) - 2, s(26))) << p->Name().toStdString();
        EXPECT_EQ(Row(p)->Color(), colours[n++]);
        y += s(26);
    }
    EXPECT_FALSE(buttons->InfoEdit()->isVisibleTo(form));
    EXPECT_FALSE(buttons->TaskButton()->isVisibleTo(form));
    // Height is header + three rows + an s(26) footer: when s leaves values unchanged, y ends at
    // 48 + 3 * 26 = 126 and the height is 126 + 26 = 152.
    EXPECT_EQ(fw->Alert()->Location()->Height(), y + s(26));
    EXPECT_EQ(form->height(), y + s(26));
    EXPECT_EQ(form->width(), s(270));
}

TEST_F(FloatingTest, RunningRowHoldsEditAndTaskButtonInBothLayouts)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    root->Execute();
    // The geometry is taken before anything runs, so the growth caused by the taller running row
    // can be compared against it.
    const QRect before = form->geometry();
    ClickPlay(b);
    ASSERT_TRUE(b->Active());
    TProjectButton* row = Row(b);
    // Beta is the second row, so it starts at s(48) + s(26), and as the running row it is s(56)
    // tall instead of s(26).
    EXPECT_EQ(row->geometry(), QRect(1, s(48) + s(26), s(270) - 2, s(56)));
    EXPECT_EQ(row->Color(), RunningRowColor);
    EXPECT_TRUE(row->font().bold());
    EXPECT_FALSE(Row(a)->font().bold());
    QLineEdit* edit = buttons->InfoEdit();
    ASSERT_TRUE(edit->isVisibleTo(form));
    // The description box sits s(30) below the running row's top, starts at s(32), and leaves
    // s(124) of the width for the margins and the task button.
    EXPECT_EQ(edit->geometry(), QRect(s(32), row->y() + s(30), s(270) - s(124), s(20)));
    EXPECT_EQ(edit->text(), b->Text());
    TAeroButton* task = buttons->TaskButton();
    ASSERT_TRUE(task->isVisibleTo(form));
    // The task button is right-aligned: s(80) wide, starting at s(270) - s(86), which leaves s(6)
    // to the right edge.
    EXPECT_EQ(task->geometry(), QRect(s(270) - s(86), row->y() + s(30), s(80), s(20)));
    EXPECT_EQ(task->Caption(), b->Task());
    // Header, Alpha's normal row, Beta's running row and the footer make up the whole height.
    EXPECT_EQ(fw->Alert()->Location()->Height(), s(48) + s(26) + s(56) + s(26));
    // Bottom-right placement: the window grew upwards, its right edge stayed.
    EXPECT_EQ(form->geometry().right(), before.right());
    EXPECT_EQ(form->geometry().bottom(), before.bottom());

    // In the compact layout only the width changes, from s(270) to s(190), and the right edge
    // stays where it was.
    fw->SetLayout(ptlCompact);
    EXPECT_EQ(form->width(), s(190));
    EXPECT_EQ(form->geometry().right(), before.right());
    EXPECT_EQ(fw->Alert()->Location()->Width(), s(190));
    // The compact caption keeps the first letter of "Work" plus "...", and the full name moves to
    // the tool tip.
    EXPECT_EQ(task->Caption(), "W...");
    EXPECT_EQ(task->toolTip(), "Work");
    // In compact the task button is s(40) wide and starts at s(190) - s(46).
    EXPECT_EQ(task->geometry(), QRect(s(190) - s(46), row->y() + s(30), s(40), s(20)));
    EXPECT_EQ(edit->geometry(), QRect(s(32), row->y() + s(30), s(190) - 84, 20));
}

TEST_F(FloatingTest, RowsStopAtEightyPercentOfTheScreen)
{
    std::vector<TZentavoProject*> projects;
    for (int i = 0; i < 8; ++i)
        projects.push_back(AddProject(QStringLiteral("P%1").arg(i)));
    // With an s(200) screen the limit works out to s(200) * 80 / 100, which is 160 when s leaves
    // values unchanged.
    screenHeight = s(200);  // the limit is 160 (scaled): rows starting at or above it show
    root->Execute();
    const int limit = s(200) * 80 / 100;
    int expected = 0;
    // Counts the row tops at or above the limit: when s leaves values unchanged these are 48, 74,
    // 100, 126 and 152, so 5 of the 8 projects show, and 178 is past 160.
    for (int y = s(48); y <= limit; y += s(26))
        ++expected;
    EXPECT_EQ(int(ShownRows().size()), expected);
    EXPECT_FALSE(Row(projects.back())->isVisibleTo(form));
    // The window height counts only the rows that are shown, plus the header and the footer.
    EXPECT_EQ(fw->Alert()->Location()->Height(), s(48) + expected * s(26) + s(26));
}

TEST_F(FloatingTest, QuestionsComeFirstAndCountDown)
{
    TZentavoProject* a = AddProject("Alpha");
    root->Execute();
    TQuestionData none;
    int answers = 0;
    bool confirmed = true;
    // Adds a question of data type 7 with a 10-second timeout; the callback counts answers, keeps
    // the Confirmed flag and checks that the type comes back unchanged.
    TProjectQuestion* q = buttons->Questions()->Add(
        "Header", "Some text", none, 7,
        [&](QObject*, TQuestionData&, int DataType, bool Confirmed) {
            ++answers;
            confirmed = Confirmed;
            EXPECT_EQ(DataType, 7);
        },
        10);
    ASSERT_NE(q, nullptr);
    // A question goes first, directly under the header, and pushes the project rows down by its
    // own height.
    EXPECT_EQ(q->y(), s(48));
    EXPECT_EQ(q->Color(), QuestionColor);
    EXPECT_EQ(q->height(), q->NeededHeight());
    EXPECT_EQ(Row(a)->y(), s(48) + q->height());

    // A second question of that kind is refused and its data stays with the caller.
    auto data = std::make_unique<QObject>();
    // The question data is move-only here: it is built from the unique_ptr, and `data` is empty
    // afterwards.
    TQuestionData second = std::move(data);
    // A refused Add returns nullptr, and `second` still holding its object shows that the refusal
    // took no ownership.
    EXPECT_EQ(buttons->Questions()->Add("Again", "", second, 7, nullptr, 0), nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(buttons->Questions()->Count(), 1);

    // QPointer turns null once the question is deleted, so the test can see when the deferred
    // deletion has happened.
    QPointer<TProjectQuestion> watch(q);
    // Each tick takes one second off the 10: the first gives "(9s)", nine more reach "(0s)", and
    // only the eleventh answers.
    q->CountdownTick();
    EXPECT_EQ(q->TimeText(), "(9s)");
    for (int i = 0; i < 9; ++i)
        q->CountdownTick();
    EXPECT_EQ(q->TimeText(), "(0s)");
    EXPECT_EQ(answers, 0);
    q->CountdownTick();
    // Running out of time answers with Confirmed false, so a timeout counts as a refusal.
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(confirmed);
    // The answered question leaves the list and gives its space back at once, while the object
    // itself survives until DeferredDelete events are run.
    EXPECT_EQ(buttons->Questions()->Count(), 0);
    EXPECT_EQ(Row(a)->y(), s(48));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(FloatingTest, CloseQuestionYesTerminatesOnceAndIsAnsweredInsideTheClick)
{
    root->Execute();
    int terminated = 0;
    // Counts terminations and checks that the form is the sender passed to the handler.
    form->OnTerminate = [&](void* sender) {
        ++terminated;
        EXPECT_EQ(sender, form);
    };
    // Alt+F4 asks; asking twice shows one question.
    form->acClose->trigger();
    // The action has just run through trigger(); calling its handler again must not add a second
    // close question.
    form->acCloseExecute();
    ASSERT_EQ(buttons->Questions()->Count(), 1);
    TProjectQuestion* q = buttons->Questions()->GetQuestion(0);
    EXPECT_EQ(q->HeaderText(), "Close Zentavo?");
    // The close question has data type 1000 and a 10-second countdown that starts as soon as it is
    // shown.
    EXPECT_EQ(q->DataType, 1000);
    EXPECT_EQ(q->TimeOut(), 10);
    EXPECT_TRUE(q->CountdownRunning());
    QPointer<TProjectQuestion> watch(q);
    // Yes terminates once and takes the question off the list, but deleting it right away would
    // free the widget whose child button is still handling the release, so deletion waits for the
    // event loop.
    Click(q->YesButton(), QPoint(5, 5));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(buttons->Questions()->Count(), 0);
    EXPECT_FALSE(watch.isNull()) << "freed only once the click has returned";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());

    // "No" leaves everything as it was.
    form->acCloseExecute();
    // The close question is asked again here, and No is clicked.
    Click(buttons->Questions()->GetQuestion(0)->NoButton(), QPoint(5, 5));
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(fw->Showing());

    // Quitting closes every window: that close is not questioned, or the program could not end.
    QCloseEvent quitting;
    QApplication::sendEvent(form, &quitting);
    EXPECT_TRUE(quitting.isAccepted());
    EXPECT_FALSE(fw->Showing());
    EXPECT_EQ(buttons->Questions()->Count(), 0);
}

TEST_F(FloatingTest, PlayPauseThroughTheModelAndReadOnlyProjects)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    TZentavoProject* readOnly = AddProject("Shared");
    // A database id together with these cloud options makes the project one that CanTime()
    // refuses; the assertion checks this before the rest of the test relies on it.
    readOnly->SetdbID(1);
    readOnly->SetCloudOptions(3);
    ASSERT_FALSE(readOnly->CanTime());
    root->Execute();

    ClickPlay(a);
    EXPECT_TRUE(a->Active());
    // Advance moves the fixture's clock on, here by 60; the 22-minute test later advances by 22 *
    // 60, so the unit is seconds.
    Advance(60);
    // Starting Beta while Alpha runs stops Alpha, because only one project runs at a time; the
    // running row grows to s(56) and Alpha's row shrinks back to s(26).
    ClickPlay(b);
    EXPECT_FALSE(a->Active());
    EXPECT_TRUE(b->Active());
    EXPECT_EQ(buttons->ActiveProject(), b);
    EXPECT_EQ(Row(b)->height(), s(56));
    EXPECT_EQ(Row(a)->height(), s(26));
    // A read-only project's play area neither stops the running one nor starts anything.
    ClickPlay(readOnly);
    EXPECT_TRUE(b->Active());
    EXPECT_FALSE(readOnly->Active());
    // A second click on the running project's play area pauses it: nothing runs afterwards and the
    // description box is hidden.
    ClickPlay(b);
    EXPECT_FALSE(b->Active());
    EXPECT_EQ(root->ActiveProject(), nullptr);
    EXPECT_FALSE(buttons->InfoEdit()->isVisibleTo(form));
}

TEST_F(FloatingTest, InfoEditFollowsTypingOnlyWhileAProjectRuns)
{
    TZentavoProject* a = AddProject("Alpha");
    root->Execute();
    // Nothing runs: typing goes nowhere and does no harm.
    buttons->InfoEditActivate();
    buttons->InfoEditTextEdited("lost");
    buttons->InfoEditEnter();
    EXPECT_FALSE(buttons->InfoEditEditing());

    ClickPlay(a);
    buttons->InfoEditActivate();
    EXPECT_TRUE(buttons->InfoEditEditing());
    EXPECT_TRUE(buttons->InfoEnterAction()->isVisible());
    // setText() does not emit textEdited, so the test calls the handler itself, and the handler
    // writes the text into the running project straight away.
    buttons->InfoEdit()->setText("Design review");
    buttons->InfoEditTextEdited("Design review");
    EXPECT_EQ(a->Text(), "Design review");
    // A refresh while the user types neither hides the edit (which would drop its focus) nor
    // ends the editing.
    struct HideCounter : QObject
    {
        int Hides = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            Hides += e->type() == QEvent::Hide;
            return false;
        }
    } counter;
    buttons->InfoEdit()->installEventFilter(&counter);
    // ReAlign and a forced GUI update are the two refresh paths that could hide the box while the
    // user types.
    buttons->ReAlign();
    root->UpdateGUI(true);
    EXPECT_EQ(counter.Hides, 0);
    EXPECT_TRUE(buttons->InfoEditEditing());
    EXPECT_EQ(buttons->InfoEdit()->text(), "Design review");
    // The filter is removed before the local counter is finished with, so later events do not
    // reach it.
    buttons->InfoEdit()->removeEventFilter(&counter);
    // Enter ends the editing, hides the enter action and gives the box its resting InfoEditColor
    // back.
    buttons->InfoEditEnter();
    EXPECT_FALSE(buttons->InfoEditEditing());
    EXPECT_FALSE(buttons->InfoEnterAction()->isVisible());
    EXPECT_EQ(buttons->InfoEdit()->palette().color(QPalette::Base), ColorToQColor(InfoEditColor));
}

TEST_F(FloatingTest, TaskMenuCaptionsAndChoice)
{
    TZentavoProject* a = AddProject("Alpha");
    root->Execute();
    ClickPlay(a);
    // One action per task, in the order SetUp added them.
    const QList<QAction*> actions = buttons->TaskPopupMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    // The menu text doubles the ampersand so Qt shows it literally rather than as a mnemonic; the
    // task stored on the project and the button caption keep the single "&".
    EXPECT_EQ(actions[1]->text(), "R&&D");
    actions[1]->trigger();
    EXPECT_EQ(a->Task(), "R&D");
    EXPECT_EQ(buttons->TaskButton()->Caption(), "R&D");
    // The menu is kept while the names stay.
    buttons->ReAlign();
    // Comparing QAction pointers shows that the menu was not rebuilt while the task names stayed
    // the same.
    EXPECT_EQ(buttons->TaskPopupMenu()->actions()[0], actions[0]);
    // A new task changes the names, so the next ReAlign rebuilds the menu with three actions.
    root->Tasks()->Add("Travel");
    buttons->ReAlign();
    EXPECT_EQ(buttons->TaskPopupMenu()->actions().size(), 3);
}

TEST_F(FloatingTest, ToggleTimerInPastWithAFakeDialog)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    root->Execute();
    ClickPlay(a);
    const TDateTime started = clock;
    Advance(3600);
    // The switch point is ten minutes before now, so 50 minutes after Alpha started.
    const TDateTime switchAt = clock - 10 * Minute;
    int asked = 0;
    // The fake dialog counts its calls, checks that it was offered the current time, and answers
    // with the chosen moment and a window position; true means it was confirmed.
    buttons->SelectTime = [&](TClockMoment& Time, QPoint& Position) {
        ++asked;
        EXPECT_EQ(Time.Reading, clock);
        Position = QPoint(40, 50);
        Time = At(switchAt);
        return true;
    };
    // Menu entry 5 is "Toggle timer in past"; the new activity starts at the moment the dialog
    // returned, not at now.
    buttons->ProjectMenuClick(Row(b), 5);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(b->Active());
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(root->ActiveActivity()->StartTime(), switchAt);
    // The position the dialog returned is kept on the buttons, and the window reports it through
    // TimeWindowPosition, which returns true when there is one.
    EXPECT_EQ(buttons->TimeWindowPosition, QPoint(40, 50));
    int left = 0, top = 0;
    EXPECT_TRUE(fw->TimeWindowPosition(left, top));
    EXPECT_EQ(QPoint(left, top), QPoint(40, 50));
    // The earlier activity ended where the new one started.
    EXPECT_FALSE(a->Active());
    EXPECT_GT(switchAt, started);

    // A project the user may not time is left alone.
    TZentavoProject* readOnly = AddProject("Shared");
    readOnly->SetdbID(1);
    readOnly->SetCloudOptions(3);
    // Execute again so that the new project gets a row.
    root->Execute();
    // For a read-only project the time dialog is never opened, so `asked` stays 1 and Beta keeps
    // running.
    buttons->ProjectMenuClick(Row(readOnly), 5);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(b->Active());

    // The other entries reach the window's events with the project.
    void* properties = nullptr;
    void* report = nullptr;
    void* exported = nullptr;
    form->OnProperties = [&](void* p) { properties = p; };
    form->OnReport = [&](void* p) { report = p; };
    form->OnExport = [&](void* p) { exported = p; };
    // Entries 1, 3 and 4 each reach one of the three events, and each event receives the project.
    buttons->ProjectMenuClick(Row(a), 1);
    buttons->ProjectMenuClick(Row(a), 3);
    buttons->ProjectMenuClick(Row(a), 4);
    // The events carry void pointers, so the expected value is cast to the TProjectData base
    // pointer that they receive.
    EXPECT_EQ(properties, static_cast<TProjectData*>(a));
    EXPECT_EQ(exported, static_cast<TProjectData*>(a));
    EXPECT_EQ(report, static_cast<TProjectData*>(a));
}

TEST_F(FloatingTest, HeaderTotalsKeptUntilRefreshAndIconFramesAfterFifteenSeconds)
{
    CountingTotals totals;
    buttons->Totals = &totals;
    qint64 ms = 100000;
    // The tick source reads `ms` by reference, so the test moves it by hand, starting at 100000.
    SetTickCountFunction([&] { return ms; });
    root->Execute();
    // grab() paints the form, and painting the header is what asks the totals provider.
    form->grab();
    const int first = totals.Calls;
    EXPECT_GE(first, 1);
    // A second paint reuses the cached text, so the call count does not change.
    form->grab();
    EXPECT_EQ(totals.Calls, first);
    EXPECT_EQ(form->TotalText(), "1 hours 0 min");
    // RefreshHeader drops the cached text, so the next paint asks the provider again.
    form->RefreshHeader();
    EXPECT_TRUE(form->TotalText().isEmpty());
    form->grab();
    EXPECT_EQ(totals.Calls, first + 1);

    form->SetIconImageIndex(1);  // the first frame refreshes (the clock started at 0)
    form->grab();
    EXPECT_EQ(totals.Calls, first + 2);
    // Exactly 15000 ms after the last refresh, a new icon frame does not refresh, because the
    // refresh needs strictly more than 15000 ms.
    ms += 15000;
    form->SetIconImageIndex(2);
    form->grab();
    EXPECT_EQ(totals.Calls, first + 2) << "exactly 15000 ms is not more than 15000 ms";
    // At 15001 ms the frame change itself clears the text, before any paint happens.
    ms += 1;
    form->SetIconImageIndex(3);
    EXPECT_TRUE(form->TotalText().isEmpty());
    EXPECT_EQ(form->IconImageIndex(), 3);
    // Restores the default tick source so later tests do not read this test's variable.
    SetTickCountFunction(nullptr);
}

TEST_F(FloatingTest, ProgrammaticMovesAreNotUserMoves)
{
    root->Execute();
    int userMoves = 0;
    form->OnUserMove = [&](void*) { ++userMoves; };
    // SetNewOrigin moves the form once the events are processed, and it must not report the move
    // as the user's.
    form->SetNewOrigin(100, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->pos(), QPoint(100, 120));
    EXPECT_EQ(userMoves, 0);
    // A move event the form did not start itself counts as the user's and fires OnUserMove.
    QMoveEvent byUser(QPoint(300, 310), QPoint(100, 120));
    QApplication::sendEvent(form, &byUser);
    EXPECT_EQ(userMoves, 1);
    // Moves wait while the cursor is over the window.
    form->MouseInControl = true;
    form->SetNewOrigin(5, 5);
    EXPECT_EQ(form->pos(), QPoint(100, 120));
    form->MouseInControl = false;
}

TEST_F(FloatingTest, ShowingLeavesTheFocusWithAnotherWindow)
{
    // Another window with a focused line edit is made active first, so the test can see whether
    // showing the floating window takes the activation away from it.
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    edit->setFocus();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    // Without an active window to begin with, the checks below would prove nothing.
    if (QApplication::activeWindow() != &other)
        GTEST_SKIP() << "this platform does not activate windows";
    root->Execute();
    // Several rounds of event processing let any activation caused by showing the window take
    // effect before the checks.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(fw->Showing());
    EXPECT_EQ(QApplication::activeWindow(), &other);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(FloatingTest, PositionsAndOptionsFromTheRoot)
{
    // Started with a custom position: movable by hand, placed at the stored point.
    root->SetPopupBounds(200, 150);
    root->SetPopupPosition(dapCustom);
    root->Execute();
    EXPECT_TRUE(fw->Alert()->Options().Contains(daoCanMove));
    EXPECT_EQ(form->pos(), QPoint(200, 150));
    // Any free spot drags the window (by hand where no window manager moves it).
    EXPECT_TRUE(fw->Alert()->Options().Contains(daoCanMoveAnywhere));
    // Another Execute comes before the MoveAnywhere check.
    root->Execute();
    ASSERT_TRUE(form->MoveAnywhere);
    // s(150), s(30) is a free spot of the body below the top rows;
    // MovingFollowsTheHitTestOfThePlacement uses the same point.
    const QPoint grab(s(150), s(30));
    const QPoint start = form->mapToGlobal(grab);
    QMouseEvent press(QEvent::MouseButtonPress, grab, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &press);
    QMouseEvent drag(QEvent::MouseMove, grab + QPoint(50, 40), start + QPoint(50, 40), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, grab + QPoint(50, 40), start + QPoint(50, 40), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form, &release);
    // A press, a move of (50, 40) with the button held, and a release move the window by hand from
    // (200, 150) to (250, 190).
    EXPECT_EQ(form->pos(), QPoint(250, 190));
    // Hidden and shown again, it comes back where the user left it; the file stores that place.
    root->Execute();
    EXPECT_EQ(form->pos(), QPoint(250, 190));
    int left = 0, top = 0;
    ASSERT_TRUE(fw->CurrentPosition(left, top));
    EXPECT_EQ(QPoint(left, top), QPoint(250, 190));
    // Switching to a corner placement takes away all three options and snaps the window to the
    // work area's top-left.
    root->SetPopupPosition(dapTopLeft);
    EXPECT_FALSE(fw->Alert()->Options().Contains(daoCanMove));
    EXPECT_FALSE(fw->Alert()->Options().Contains(daoCanMoveAnywhere));
    EXPECT_FALSE(fw->Alert()->Options().Contains(daoCanClick));
    EXPECT_EQ(form->pos(), DesktopWorkArea().topLeft());
    // The minimise button hides; the window shows again at its corner.
    Click(form->tbMinimize, QPoint(3, 3));
    EXPECT_FALSE(fw->Showing());
    root->Execute();
    EXPECT_TRUE(fw->Showing());
    EXPECT_EQ(form->pos(), DesktopWorkArea().topLeft());
    EXPECT_EQ(fw->Alert()->StyleHandler()->DisplayDuration(), 0);
}

TEST(FloatingMenus, AnchorsOpenTowardsTheInside)
{
    struct Case
    {
        TJvDesktopAlertPosition Position;
        QPoint Row, Task, Hamburger;
        bool Right, Bottom;
    };
    const int w = 268;
    const QSize task(80, 20);
    const QRect hamburger(240, 60, 20, 16);  // right 260, bottom 76
    // Top placements anchor on a control's bottom edge and open downwards (task y 20, hamburger y
    // 76); bottom placements anchor on its top edge and open upwards (y 0, y 60). Right placements
    // anchor on the right edge and align right (x 80, x 260). Custom is expected to match
    // bottom-right.
    const Case cases[] = {
        {dapTopLeft, {w - s(26), s(26)}, {0, 20}, {240, 76}, false, false},
        {dapTopRight, {w, s(26)}, {80, 20}, {260, 76}, true, false},
        {dapBottomLeft, {w - s(26), 0}, {0, 0}, {240, 60}, false, true},
        {dapBottomRight, {w, 0}, {80, 0}, {260, 60}, true, true},
        {dapCustom, {w, 0}, {80, 0}, {260, 60}, true, true},
    };
    for (const Case& c : cases)
    {
        // Prints the placement's number with any failure inside the loop.
        SCOPED_TRACE(int(c.Position));
        // Each anchor is computed relative to its control: the row's from its width, the task
        // button's from its size, and the hamburger's from its rectangle.
        const TMenuAnchor row = RowMenuAnchor(c.Position, w);
        const TMenuAnchor t = TaskMenuAnchor(c.Position, task);
        const TMenuAnchor h = HamburgerMenuAnchor(c.Position, hamburger);
        EXPECT_EQ(row.Point, c.Row);
        EXPECT_EQ(t.Point, c.Task);
        EXPECT_EQ(h.Point, c.Hamburger);
        // Row menus of the top-right placement open downwards, like the others at the top.
        for (const TMenuAnchor& a : {row, t, h})
        {
            EXPECT_EQ(a.AlignRight, c.Right);
            EXPECT_EQ(a.AlignBottom, c.Bottom);
        }
    }
    // Aligned right and bottom, the menu ends at the anchor: 500 - 120 = 380 and 400 - 90 = 310;
    // without alignment the anchor is the menu's top-left corner.
    EXPECT_EQ(MenuTopLeft({500, 400}, {{}, true, true}, {120, 90}), QPoint(380, 310));
    EXPECT_EQ(MenuTopLeft({500, 400}, {{}, false, false}, {120, 90}), QPoint(500, 400));
    // Every ampersand is doubled, including ones already doubled: "&&" becomes "&&&&".
    EXPECT_EQ(MenuCaption("R&D && more"), "R&&D &&&& more");
    EXPECT_EQ(CompactTaskCaption("Travel"), "T...");
}

// "Toggle timer in past" and "Add activity..." with a start before, at and after the running
// entry's start: the running entry keeps the time it recorded, an overlap is asked about before
// it is made, and a stop that would empty the running entry lets it go only on a yes (No stops it
// now with all its time).
TEST_F(FloatingTest, EarlierStartsKeepTheRunningEntrysTime)
{
    // The three ways of choosing an earlier start: the past toggle, the add-activity choice, and
    // the past toggle on the running project itself, which stops it.
    enum TWay { Toggle, AddActivity, StopRunning };
    struct Case
    {
        TWay way;
        int minutes;  // the chosen start, from the running entry's start (it ran 22 minutes)
        TGridDialogs::TAnswer answer;
        bool asked;
        bool switched;       // the chosen project runs from the chosen start
        int runningMinutes;  // what the first entry holds afterwards (-1: gone)
    };
    // Globex's old entry covers 60 to 30 minutes before Acme's start, so only the -40 start
    // reaches it and names Globex. A start at 0 or earlier would overlap or empty Acme's entry, so
    // it is asked about; +10 falls inside the running entry, is not asked, and cuts Acme to 10
    // minutes. Stopping at -10 with yes deletes Acme's entry (-1).
    const Case cases[] = {
        {Toggle, -40, TGridDialogs::gaNo, true, false, 22},  {Toggle, -40, TGridDialogs::gaYes, true, true, 22},
        {Toggle, 0, TGridDialogs::gaYes, true, true, 22},    {Toggle, 10, TGridDialogs::gaNo, false, true, 10},
        {AddActivity, -10, TGridDialogs::gaNo, true, false, 22},
        {AddActivity, -10, TGridDialogs::gaYes, true, true, 22},
        {AddActivity, 0, TGridDialogs::gaYes, true, true, 22},
        {AddActivity, 10, TGridDialogs::gaNo, false, true, 10},
        {StopRunning, -10, TGridDialogs::gaNo, true, false, 22},
        {StopRunning, -10, TGridDialogs::gaYes, true, false, -1},
        {StopRunning, 10, TGridDialogs::gaNo, false, false, 10},
    };
    for (const Case& c : cases) {
        // The trace names the way, the offset and the answer of the failing case.
        SCOPED_TRACE(testing::Message() << "way " << c.way << " at " << c.minutes << " answer " << c.answer);
        // A fresh fake per case: Answer is its reply, and Asked collects the question texts put
        // during this case.
        TFakeGridDialogs dialogs;
        dialogs.Answer = c.answer;
        TZentavoProject* acme = AddProject("Acme");
        TZentavoProject* globex = AddProject("Globex");
        // The entry lasts half an hour and starts an hour before now, which is also Acme's start.
        AddEntry(globex, clock - Hour, 0.5);
        root->Execute();
        ClickPlay(acme);
        TZentavoActivity* running = root->ActiveActivity();
        const TDateTime start = clock;
        // Acme runs for 22 minutes, matching the runningMinutes of the cases that leave its entry
        // alone.
        Advance(22 * 60);
        const TDateTime chosen = start + c.minutes * Minute;
        // For StopRunning the past toggle goes to Acme itself, so it stops at the chosen time
        // instead of switching.
        TZentavoProject* target = c.way == StopRunning ? acme : globex;
        if (c.way == AddActivity) {
            TAddActivityChoice open;
            open.Start = chosen;
            // With no End the choice starts the project, and ApplyAddActivity returns an activity
            // only when the switch took place.
            EXPECT_EQ(ApplyAddActivity(target, open) != nullptr, c.switched);
        } else {
            // The fake time dialog returns the case's chosen start and confirms it.
            buttons->SelectTime = [&](TClockMoment& Time, QPoint&) {
                Time = At(chosen);
                return true;
            };
            buttons->ProjectMenuClick(Row(target), 5);
        }
        EXPECT_EQ(dialogs.Asked.empty(), !c.asked);
        if (c.asked && c.way != StopRunning) {
            ASSERT_EQ(dialogs.Asked.size(), 1u);
            EXPECT_TRUE(dialogs.Asked[0].contains("Acme")) << dialogs.Asked[0].toStdString();
            // Globex is named only when the chosen start falls inside its own earlier entry.
            EXPECT_EQ(dialogs.Asked[0].contains("Globex"), c.minutes == -40) << dialogs.Asked[0].toStdString();
        }
        if (c.switched) {
            ASSERT_TRUE(globex->Active());
            EXPECT_EQ(root->ActiveActivity()->StartTime(), chosen);
        } else {
            EXPECT_FALSE(globex->Active());
        }
        if (c.way == StopRunning) {
            EXPECT_FALSE(acme->Active());
            if (c.asked) {
                EXPECT_TRUE(dialogs.Asked[0].contains("No stops it now and keeps all its time"));
            }
        }
        if (c.runningMinutes < 0) {
            EXPECT_EQ(acme->Activities()->Count(), 0);
        } else {
            ASSERT_EQ(acme->Activities()->Count(), 1);
            // Durations are compared in TDateTime units, with a tolerance far below one second.
            EXPECT_NEAR(running->Duration(), c.runningMinutes * Minute, 1e-9);
        }
        // Clears the running activity and removes both projects, so each case starts from the same
        // state under the same names.
        root->SetActiveActivity(nullptr);
        root->Projects()->RemoveProject(acme, false);
        root->Projects()->RemoveProject(globex, false);
    }
}

TEST_F(FloatingTest, AddActivityDoesWhatTheDialogPromises)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");

    // With an end: a closed activity with the chosen task, status and description.
    TAddActivityChoice closed;
    // A closed entry from two hours ago to one hour ago on Beta.
    closed.Start = clock - 2 * Hour;
    closed.End = clock - Hour;
    closed.Task = "R&D";
    closed.Status = "Closed";
    closed.Description = "Planning";
    TZentavoActivity* made = ApplyAddActivity(b, closed);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->StartTime(), closed.Start);
    EXPECT_EQ(made->StoredEndTime(), closed.End);
    EXPECT_EQ(made->TaskName(), "R&D");
    EXPECT_EQ(made->Status(), "Closed");
    EXPECT_EQ(made->Description(), "Planning");
    // A closed addition starts nothing.
    EXPECT_EQ(root->ActiveActivity(), nullptr);

    // Caps: an end in the future is now, an end before the start is the start.
    TAddActivityChoice future;
    future.Start = clock - Hour;
    future.End = clock + Hour;
    EXPECT_EQ(ApplyAddActivity(b, future)->StoredEndTime(), clock);
    TAddActivityChoice backwards;
    backwards.Start = clock - Hour;
    backwards.End = clock - 2 * Hour;
    TZentavoActivity* zero = ApplyAddActivity(b, backwards);
    EXPECT_EQ(zero->StoredEndTime(), zero->StartTime());

    // A closed entry over time already recorded is asked about; no adds nothing.
    {
        TFakeGridDialogs dialogs;
        dialogs.Answer = TGridDialogs::gaNo;
        TAddActivityChoice over;
        // Shifted 30 minutes later, it runs from 90 to 30 minutes ago, across the end of `closed`
        // and into `future`, and the message counts two entries.
        over.Start = closed.Start + 30 * Minute;
        over.End = closed.End + 30 * Minute;
        const int before = b->Activities()->Count();
        // With No, Alpha gets nothing and Beta's entries stay as they were.
        EXPECT_EQ(ApplyAddActivity(a, over), nullptr);
        ASSERT_EQ(dialogs.Asked.size(), 1u);
        EXPECT_TRUE(dialogs.Asked[0].contains("overlaps 2 entries")) << dialogs.Asked[0].toStdString();
        EXPECT_EQ(b->Activities()->Count(), before);
        EXPECT_EQ(a->Activities()->Count(), 0);
    }

    // Without an end the project starts at the chosen start; what ran stops there.
    a->SetActive(true);
    TZentavoActivity* previous = root->ActiveActivity();
    Advance(3600);
    TAddActivityChoice open;
    // An open choice 30 minutes back: Alpha's running entry ends there and Beta's new one starts
    // there.
    open.Start = clock - 30 * Minute;
    open.Task = "R&D";
    open.Description = "Call";
    TZentavoActivity* running = ApplyAddActivity(b, open);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(root->ActiveActivity(), running);
    EXPECT_EQ(running->StartTime(), open.Start);
    EXPECT_EQ(previous->StoredEndTime(), open.Start);
    // An open choice also carries its task and description over to the project.
    EXPECT_EQ(b->Task(), "R&D");
    EXPECT_EQ(b->Text(), "Call");

    // A blank start is now; a start in the future is now as well.
    TAddActivityChoice blank;
    EXPECT_EQ(ApplyAddActivity(a, blank)->StartTime(), clock);
    TAddActivityChoice later;
    later.Start = clock + Hour;
    EXPECT_EQ(ApplyAddActivity(b, later)->StartTime(), clock);

    // Through the project menu with a fake dialog, only for projects the user may time.
    int asked = 0;
    // The fake add-activity dialog answers with the `closed` choice and a window position; the
    // form's event only counts here, so the menu path hands the choice on and leaves applying it
    // to the handler.
    buttons->AddActivity = [&](TProjectData*, TAddActivityChoice& Choice, QPoint& Position) {
        ++asked;
        Position = QPoint(7, 8);
        Choice = closed;
        return true;
    };
    int applied = 0;
    form->OnAddActivity = [&](TProjectData*, const TAddActivityChoice&) { ++applied; };
    root->Execute();
    // Menu entry 2 is "Add activity...".
    buttons->ProjectMenuClick(Row(a), 2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(buttons->ActivityWindowPosition, QPoint(7, 8));
    TZentavoProject* readOnly = AddProject("Shared");
    readOnly->SetdbID(1);
    readOnly->SetCloudOptions(3);
    root->Execute();
    // For a read-only project the dialog is never opened, so `asked` stays 1.
    buttons->ProjectMenuClick(Row(readOnly), 2);
    EXPECT_EQ(asked, 1);
}

// Through the project menu with the real dialogs on Amsterdam's clock: "Add activity..." in the
// first pass of the repeated autumn hour and "30 minutes ago" after the spring change start at
// the moment the clock showed, count the real minutes, and a switch or stop keeps them.
TEST_F(FloatingTest, MenuStartsAcrossTheClockChanges)
{
    const QTimeZone zone("Europe/Amsterdam");
    ASSERT_TRUE(zone.isValid());
    // Local time conversions follow Amsterdam's rules, including its two clock changes.
    SetLocalZone(zone);
    qint64 utc = 0;
    // Now reads the `utc` variable, shows it in the zone and encodes the wall-clock fields, so
    // moving `utc` moves local time.
    SetNowFunction([&] {
        const QDateTime w = QDateTime::fromMSecsSinceEpoch(utc, zone);
        return EncodeDateTime(w.date().year(), w.date().month(), w.date().day(), w.time().hour(), w.time().minute(),
                              w.time().second(), w.time().msec());
    });
    // The UTC offset in seconds is the zone's offset at that instant, so it changes across a clock
    // change.
    SetNowUtcOffsetFunction([&] { return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC)); });
    const auto utcOf = [](int y, int m, int d, int h, int n, int sec) {
        return QDateTime(QDate(y, m, d), QTime(h, n, sec), Qt::UTC).toMSecsSinceEpoch();
    };
    TFakeGridDialogs dialogs;
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    root->Execute();
    // The real add-activity dialog is prepared and accepted at once, so it keeps the start it
    // proposes.
    buttons->AddActivity = [](TProjectData* Project, TAddActivityChoice& Choice, QPoint& Position) {
        TActivityTimerBookForm dialog;
        dialog.Prepare(Position, dynamic_cast<TZentavoProject*>(Project));
        dialog.accept();  // the proposed start
        return dialog.Finish(dialog.result() == QDialog::Accepted, Position, &Choice);
    };
    // The menu's choice is applied straight to the project.
    form->OnAddActivity = [](TProjectData* Project, const TAddActivityChoice& Choice) {
        ApplyAddActivity(dynamic_cast<TZentavoProject*>(Project), Choice);
    };
    // The real select-time dialog is set to 30 minutes back and accepted.
    buttons->SelectTime = [](TClockMoment& Time, QPoint& Position) {
        TSelectTimeForm dialog;
        dialog.Prepare(Time, Position);
        dialog.seMinutes->setValue(30);
        dialog.accept();
        return dialog.Finish(dialog.result() == QDialog::Accepted, Time, Position);
    };

    // 02:37:41 CEST on 25/10/2026, the first pass: 10 minutes worked, then a switch.
    utc = utcOf(2026, 10, 25, 0, 37, 41);
    buttons->ProjectMenuClick(Row(a), 2);
    TZentavoActivity* added = root->ActiveActivity();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(DateTimeToMilliSeconds(added->StartTime()), DateTimeToMilliSeconds(EncodeDateTime(2026, 10, 25, 2, 37, 41, 0)));
    // Ten real minutes later the entry holds 600 seconds; Duration is in days, hence the factor of
    // 86400.
    utc += 10 * 60 * 1000;
    EXPECT_EQ(qRound64(added->Duration() * 86400), 10 * 60);
    // Switching to Beta closes Alpha's entry with its ten minutes, and the second click stops Beta
    // again.
    ClickPlay(b);
    ASSERT_EQ(a->Activities()->Count(), 1);
    EXPECT_EQ(qRound64(added->Duration() * 86400), 10 * 60);
    ClickPlay(b);

    // 03:06 CEST on 28/03/2027: "30 minutes ago" is 01:36 CET, a time the clock showed.
    utc = utcOf(2027, 3, 28, 1, 6, 0);
    buttons->ProjectMenuClick(Row(a), 5);
    TZentavoActivity* past = root->ActiveActivity();
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(DateTimeToMilliSeconds(past->StartTime()), DateTimeToMilliSeconds(EncodeDateTime(2027, 3, 28, 1, 36, 0, 0)));
    // The duration counts the real 30 minutes, not the 90 the clock face shows.
    EXPECT_EQ(qRound64(past->Duration() * 86400), 30 * 60);
    utc += 5 * 60 * 1000;
    ClickPlay(a);
    EXPECT_FALSE(a->Active());
    // Five more real minutes make 35, and ClockShift records the 3600 seconds the clock jumped
    // inside the entry.
    EXPECT_EQ(qRound64(past->Duration() * 86400), 35 * 60);
    EXPECT_EQ(past->ClockShift(), 3600);
    // None of these starts overlapped anything, so no question was asked.
    EXPECT_TRUE(dialogs.Asked.empty());

    // Puts the UTC offset and the local zone back to their defaults for later tests.
    SetNowUtcOffsetFunction(nullptr);
    SetLocalZone(std::nullopt);
}

TEST_F(FloatingTest, TourStepsOfTheWindowAndTheirLinks)
{
    TQuickHelpIntro* intro = QuickHelpIntro();
    std::vector<TQuickHelpIntroItem*> steps;
    // Keeps only the steps of the "Popup" group, in their order.
    for (int i = 0; i < intro->Count(); ++i)
        if (intro->Items(i)->Group == "Popup")
            steps.push_back(intro->Items(i));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0]->Title, "Welcome to Zentavo");
    EXPECT_EQ(steps[1]->Title, "Minimize to tray icon");
    EXPECT_EQ(steps[2]->Title, "Start project");
    EXPECT_EQ(steps[3]->Title, "Administer projects");
    // These steps are control items, and they point at the form's own buttons.
    EXPECT_EQ(static_cast<TQuickHelpIntroControlItem*>(steps[1])->Control, form->tbMinimize);
    EXPECT_EQ(static_cast<TQuickHelpIntroControlItem*>(steps[3])->Control, form->tbProperties);
    // The play area of the first row, below the header.
    auto* start = static_cast<TQuickHelpIntroControlItem*>(steps[2]);
    // The anchor mapped into form coordinates lies in the first row, below the s(48) header and
    // close to the play area.
    EXPECT_EQ(start->Control->mapTo(form, start->AnchorPoint()), QPoint(s(13), s(61)));

    // The notification-area panel link does nothing and leaves the hint open.
    bool close = true;
    // OnHintQuery gets the step, a link index and a close flag it may change.
    steps[1]->OnHintQuery(steps[1], 0, close);
    EXPECT_FALSE(close);
    // "Administer now..." opens the main window and closes the hint.
    void* sender = nullptr;
    form->OnProperties = [&](void* s) { sender = s; };
    close = false;
    steps[3]->OnHintQuery(steps[3], 0, close);
    EXPECT_TRUE(close);
    EXPECT_EQ(sender, form);
    // "Close hints" switches the tour off.
    const bool enabled = intro->Enabled();
    // Link 0 of the first step turns the whole tour off; the previous setting is put back so later
    // tests keep it.
    close = false;
    steps[0]->OnHintQuery(steps[0], 0, close);
    EXPECT_TRUE(close);
    EXPECT_FALSE(intro->Enabled());
    intro->SetEnabled(enabled);

    // The steps go with the window.
    root->SetFloatingWindow(nullptr);
    for (int i = 0; i < intro->Count(); ++i)
        EXPECT_NE(intro->Items(i)->Group, "Popup");
}

TEST_F(FloatingTest, AWindowDroppedOverTheScreenEdgeComesBackWhole)
{
    root->SetPopupPosition(dapCustom);
    root->Execute();
    const QRect area = DesktopScreens().first();
    // Forty pixels from the right edge and seventeen from the bottom, so most of the window lies
    // off the screen.
    form->move(area.right() - 40, area.bottom() - 17);  // as the user drops it
    // The correction does not happen immediately; QTRY processes events and checks again for up to
    // 120000 ms until the window is fully on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(area.contains(form->geometry()), 120000);
    // It is pushed back just far enough: its right and bottom edges lie on the screen's.
    EXPECT_EQ(form->geometry().right(), area.right());
    EXPECT_EQ(form->geometry().bottom(), area.bottom());
    auto file = TTreeFilerNode::Create();
    // The written file holds the corrected position, not the one it was dropped at.
    root->WriteToFiler(file.get());
    EXPECT_EQ(file->FindNode("Popup")->ReadInteger("Left", -1), form->x());
    EXPECT_EQ(file->FindNode("Popup")->ReadInteger("Top", -1), form->y());
}

// With a notification area the minimise button is on the window, and its step is part of the
// walk: each of "Next >>" and "<< Prev" leaves only the step it goes to on screen.
TEST_F(FloatingTest, TourWithANotificationAreaClosesEachHintOnNextAndPrev)
{
    TQuickHelpIntro* intro = QuickHelpIntro();
    // Reset makes the tour show its steps again from the start.
    intro->Reset();
    root->Execute();
    // The window is shown so that the minimise button, and with it its step, is on screen.
    form->show();
    ASSERT_TRUE(form->tbMinimize->isVisible());
    intro->Execute("Popup", 0);
    // Fires the tour's pending timer at once instead of waiting, then reads the header of the
    // active balloon, or an empty text if there is none.
    auto shown = [&]() -> QString {
        if (intro->Timer()->isActive())
            intro->TimerExpired();
        TQuickHelpBalloonHint* b = intro->Balloon();
        return b && b->Active() ? QString::fromUtf8(b->Data().RUTF8Header) : QString();
    };
    EXPECT_EQ(shown(), "Welcome to Zentavo");
    // Link 1 is "Next >>" and link 0 is "<< Prev": the walk goes forward two steps, back to the
    // start, and forward again.
    const std::pair<int, const char*> walk[] = {
        {1, "Minimize to tray icon"}, {1, "Start project"}, {0, "Minimize to tray icon"},
        {0, "Welcome to Zentavo"},    {1, "Minimize to tray icon"}, {1, "Start project"},
    };
    std::vector<QPointer<TQuickHelpBalloonHint>> left;
    for (const auto& [link, title] : walk) {
        // A QPointer, so a balloon deleted by its own link click reads as null instead of
        // dangling.
        QPointer<TQuickHelpBalloonHint> old = intro->Balloon();
        ASSERT_TRUE(old);
        old->DoLinkClick(link);
        EXPECT_FALSE(old && old->Active()) << "still on screen after link " << link << " to " << title;
        left.push_back(old);
        EXPECT_EQ(shown(), title);
    }
    // The window's own link on "Minimize to tray icon" keeps that hint.
    intro->Balloon()->DoLinkClick(0);
    shown();
    ASSERT_TRUE(intro->Balloon());
    // Link 2 on that step is the window's own link, which leaves the hint open.
    intro->Balloon()->DoLinkClick(2);
    EXPECT_TRUE(intro->Balloon() && intro->Balloon()->Active());
    // None of the balloons left along the walk came back on screen.
    for (const auto& b : left)
        EXPECT_FALSE(b && b->Active());
    intro->CancelHints();
}

TEST_F(FloatingTest, DataFileTakesThePositionsFromTheWindow)
{
    root->SetPopupBounds(200, 150);
    root->SetPopupPosition(dapCustom);
    root->Execute();
    // The window is moved after showing, so the file must take its current place rather than the
    // stored 200,150.
    form->move(320, 240);  // as the user drags it
    buttons->TimeWindowPosition = QPoint(60, 70);
    auto file = TTreeFilerNode::Create();
    root->WriteToFiler(file.get());
    // The placement is written as the integer value of the enum.
    EXPECT_EQ(file->ReadInteger("PopupPosition", -1), int(dapCustom));
    EXPECT_EQ(file->FindNode("Popup")->ReadInteger("Left", -1), 320);
    EXPECT_EQ(file->FindNode("Popup")->ReadInteger("Top", -1), 240);
    // The select-time window's place is kept in its own "TimePopup" node.
    EXPECT_EQ(file->FindNode("TimePopup")->ReadInteger("Left", 0), 60);
    EXPECT_EQ(file->FindNode("TimePopup")->ReadInteger("Top", 0), 70);

    // Read back into a fresh window: the custom place and the select-time place.
    root->SetFloatingWindow(nullptr);
    // The fresh window starts out with a different placement, so reading the file must bring back
    // both the custom placement and the place.
    root->SetPopupPosition(dapBottomRight);
    auto window = std::make_unique<TDesktopAlertFloatingWindow>(root);
    TDesktopAlertFloatingWindow* fresh = window.get();
    root->SetFloatingWindow(std::move(window));
    // Reading the file comes after the window has been handed to the root, so the window receives
    // the positions.
    root->ReadFromFiler(file.get());
    EXPECT_EQ(fresh->Projects()->TimeWindowPosition, QPoint(60, 70));
    root->Execute();
    EXPECT_EQ(fresh->Form()->pos(), QPoint(320, 240));
    EXPECT_TRUE(fresh->Alert()->Options().Contains(daoCanMove));
}

TEST(FloatingButtons, SymbolGlyphsAndEmptyImageButtons)
{
    EXPECT_EQ(TJvDesktopAlertButton::SymbolGlyph(abtClose), char32_t(0xF00D));
    EXPECT_EQ(TJvDesktopAlertButton::SymbolGlyph(abtMinimize), char32_t(0xF2D1));
    // The image type has no symbol glyph and returns 0.
    EXPECT_EQ(TJvDesktopAlertButton::SymbolGlyph(abtImage), char32_t(0));
    TJvDesktopAlertButton b;
    // A button is a square of 21 scaled pixels.
    EXPECT_EQ(b.size(), QSize(ScaleDPI(21), ScaleDPI(21)));
    int clicks = 0, internal = 0;
    b.OnClick = [&](TJvDesktopAlertButton*) { ++clicks; };
    // A full click calls both the public and the internal click handler once.
    b.InternalClick = [&](TJvDesktopAlertButton*) { ++internal; };
    // An image button without images still clicks.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&b, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&b, &release);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(internal, 1);
    // A release outside is a cancelled click.
    QApplication::sendEvent(&b, &press);
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(300, 3), QPointF(300, 3), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&b, &outside);
    EXPECT_EQ(clicks, 1);
}

namespace {

// Sends a press and a release where the user clicks: to the control under the point, as the
// platform does, and reports whether a drag of the window was armed in between (a move of the
// mouse with the button down moves the window by hand offscreen).
bool ClickMoves(TJvFormDesktopAlert* Form, QPoint At)
{
    // childAt returns the deepest child at the point; when no child is there, the form itself
    // takes the press.
    QWidget* target = Form->childAt(At);
    if (!target)
        target = Form;
    const QPoint local = target->mapFrom(Form, At);
    const QPoint global = Form->mapToGlobal(At);
    const QPoint before = Form->pos();
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // An ignored press goes to the parents as the platform would pass it on.
    for (QWidget* w = target->parentWidget(); !press.isAccepted() && w; w = w->parentWidget())
    {
        // The flag is set before sending because a handler that ignores the event clears it, and
        // that result decides whether the loop goes on.
        press.setAccepted(true);
        QMouseEvent passed(QEvent::MouseButtonPress, w->mapFrom(Form, At), global, Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(w, &passed);
        press.setAccepted(passed.isAccepted());
        if (w == Form)
            break;
    }
    // The move of (40, 30) with the left button held goes to the form, where a drag of the window
    // would be handled.
    QMouseEvent drag(QEvent::MouseMove, Form->mapFromGlobal(global + QPoint(40, 30)), global + QPoint(40, 30),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form, &drag);
    const bool moved = Form->pos() != before;
    // The press or the move may delete the target, so the release goes to it only while it still
    // exists.
    QPointer<QWidget> guard(target);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    if (guard)
        QApplication::sendEvent(guard, &release);
    // The form also gets a release, so that any drag it armed is ended.
    QMouseEvent releaseForm(QEvent::MouseButtonRelease, At, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form, &releaseForm);
    return moved;
}

}  // namespace

TEST_F(FloatingTest, EveryControlActsOnReleaseAndNeverMovesTheWindow)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    // The most permissive placement: custom from the start, dragged by any free spot.
    root->SetPopupBounds(300, 200);
    root->SetPopupPosition(dapCustom);
    root->Execute();
    ASSERT_TRUE(form->MoveAnywhere);
    ClickPlay(b);
    ASSERT_TRUE(b->Active());
    // A real menu stands in for the hamburger menu; SetPopupMenu(nullptr) at the end detaches it
    // before the local goes away.
    QMenu hamburger;
    hamburger.addAction("Open");
    form->SetPopupMenu(&hamburger);
    void* properties = nullptr;
    form->OnProperties = [&](void* Sender) { properties = Sender; };

    // A control's centre, in form coordinates, as the place to click it.
    const auto centre = [&](QWidget* w) { return w->mapTo(form, w->rect().center()); };
    struct Case
    {
        const char* Control;
        std::function<QPoint()> At;
        std::function<bool()> Acted;
    };
    // Each case names a control, where to press it, and a check that its own action took place.
    const std::vector<Case> cases{
        {"play area", [&] { return Row(a)->mapTo(form, QPoint(s(10), s(10))); },
         [&] { return a->Active() && !b->Active(); }},
        {"menu arrow", [&] { return Row(a)->mapTo(form, QPoint(Row(a)->width() - s(10), s(10))); },
         [&] { return buttons->ProjectMenu()->isVisible() && buttons->PopupRow() == Row(a); }},
        {"description box", [&] { return centre(buttons->InfoEdit()); },
         [&] { return buttons->InfoEditEditing(); }},
        {"task button", [&] { return centre(buttons->TaskButton()); },
         [&] { return buttons->TaskPopupMenu()->isVisible(); }},
        {"hamburger", [&] { return centre(form->Test); }, [&] { return hamburger.isVisible(); }},
        {"Administer", [&] { return centre(form->tbProperties); }, [&] { return properties == form; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Control);
        // The running row is Alpha's for the controls under it.
        if (std::string(c.Control) != "play area" && !a->Active())
            ClickPlay(a);
        const QPoint at = c.At();
        const QPoint place = form->pos();
        // Neither the hit test nor a real press, drag and release may move the window, and no
        // system move may have started.
        EXPECT_FALSE(form->MovesWindowAt(at));
        EXPECT_FALSE(ClickMoves(form, at));
        EXPECT_EQ(form->pos(), place);
        EXPECT_FALSE(form->SystemMoveStarted());
        EXPECT_TRUE(c.Acted());
        // Closes whatever menu opened and ends any editing, so the next case starts from a quiet
        // window.
        for (QMenu* m : {buttons->ProjectMenu(), buttons->TaskPopupMenu(), &hamburger})
            m->hide();
        if (buttons->InfoEditEditing())
            buttons->InfoEditEnter();
    }
    form->SetPopupMenu(nullptr);
}

TEST_F(FloatingTest, MovingFollowsTheHitTestOfThePlacement)
{
    AddProject("Alpha");
    // Where a press drags the window: the top three pixel rows while it is moveable, a free spot
    // of the body with MoveAnywhere, and nowhere in a corner placement.
    struct Case
    {
        const char* Placement;
        TJvDesktopAlertPosition Position;
        bool CustomFromTheStart;
        bool TopRows, FreeSpot, OnARow;
    };
    const Case cases[] = {
        {"bottom right", dapBottomRight, false, false, false, false},
        {"top left", dapTopLeft, false, false, false, false},
        {"custom from the start", dapCustom, true, true, true, false},
        {"custom chosen later", dapCustom, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Placement);
        // Each case builds a new window and refreshes the fixture's pointers, since the old ones
        // die with the replaced window.
        root->SetFloatingWindow(nullptr);
        root->SetPopupPosition(dapBottomRight);
        auto window = std::make_unique<TDesktopAlertFloatingWindow>(root);
        fw = window.get();
        root->SetFloatingWindow(std::move(window));
        form = fw->Form();
        buttons = fw->Projects();
        root->SetPopupBounds(200, 150);
        // A custom placement set before the first show is what gives MoveAnywhere; chosen after
        // showing, only the top rows drag.
        if (c.CustomFromTheStart)
            root->SetPopupPosition(c.Position);
        root->Execute();
        if (!c.CustomFromTheStart)
        {
            root->SetPopupPosition(c.Position);
            root->Execute();
        }
        // y = 1 lies in the top three pixel rows; s(30) is a free spot below them; `row` is a
        // point inside the first project row.
        const QPoint top(s(150), 1), free(s(150), s(30));
        const QPoint row = buttons->GetButton(0)->mapTo(form, QPoint(s(100), s(10)));
        EXPECT_EQ(form->MovesWindowAt(top), c.TopRows);
        EXPECT_EQ(form->MovesWindowAt(free), c.FreeSpot);
        EXPECT_EQ(form->MovesWindowAt(row), c.OnARow);
        // The minimise button never moves the window, whatever the placement.
        EXPECT_FALSE(form->MovesWindowAt(form->tbMinimize->mapTo(form, QPoint(3, 3))));
        // A drag from a free spot goes where the rule says.
        EXPECT_EQ(ClickMoves(form, free), c.FreeSpot);
    }
}

TEST_F(FloatingTest, AQuestionIsAsTallAsItsWrappedTextAndGivesItsHeightBack)
{
    AddProject("Alpha");
    root->Execute();
    // The form's height without any question, to compare against.
    const int without = form->height();
    const QString texts[] = {
        "",
        "Short",
        "You were 22 min away! Do you want to add this time to the running activity? This results in a duration "
        "of 28 min",
    };
    for (const QString& text : texts)
    {
        SCOPED_TRACE(text.toStdString());
        TQuestionData none;
        // Every pass uses type 1; it is not refused as a duplicate because the previous pass
        // answered its question.
        TProjectQuestion* q = buttons->Questions()->Add("Resume", text, none, 1, nullptr, 0);
        ASSERT_NE(q, nullptr);
        QLabel* caption = nullptr;
        // The caption is the word-wrapped label that shows the question's text.
        for (QLabel* l : q->findChildren<QLabel*>())
            if (l->text() == text && l->wordWrap())
                caption = l;
        ASSERT_NE(caption, nullptr);
        // The caption's last line ends above the buttons.
        const int textBottom = caption->y() + (text.isEmpty() ? 0 : caption->heightForWidth(caption->width()));
        EXPECT_LE(textBottom, q->YesButton()->y());
        EXPECT_EQ(q->YesButton()->y() + q->YesButton()->height(), q->height());
        EXPECT_EQ(form->height(), without + q->height());
        q->Answer(true);
        EXPECT_EQ(form->height(), without) << "an answered question gives its height back";
        // Runs the deferred deletion, so the old question's labels are gone before the next pass
        // searches for the caption.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FloatingTest, RowsAndHeaderFollowTheModelAtOnce)
{
    TZentavoProject* a = AddProject("Alpha");
    TZentavoProject* b = AddProject("Beta");
    AddProject("Gamma");
    // Alpha holds two hours and Beta three, so removing one of them changes the total.
    AddEntry(a, clock - 5 * Hour, 2);
    AddEntry(b, clock - 5 * Hour, 3);
    // A snapshot taken before any change, for the "restore" case.
    auto saved = TTreeFilerNode::Create();
    root->WriteToFiler(saved.get());
    root->Execute();
    // One rebuild first, so the cases start from a settled window.
    fw->RebuildFromModel();

    const auto shownNames = [&] {
        QStringList names;
        for (TProjectButton* row : ShownRows())
            names << (row->Data() ? row->Data()->Name() : QStringLiteral("<none>"));
        return names;
    };
    // Paints the form, then returns the total the header drew.
    const auto header = [&] {
        form->grab();
        return form->TotalText();
    };
    ASSERT_EQ(shownNames(), QStringList({"Alpha", "Beta", "Gamma"}));
    const QString allTotal = header();

    struct Case
    {
        const char* Operation;
        std::function<void()> Run;
        QStringList Rows;
    };
    // The cases run one after another on the same model, so each starts from the previous one's
    // result: index 1 is Beta, index 0 is Alpha, and the restore reads back the snapshot.
    const std::vector<Case> cases{
        {"archive", [&] { root->Projects()->GetProject(1)->SetArchived(true); }, {"Alpha", "Gamma"}},
        {"unarchive", [&] { root->Projects()->GetProject(1)->SetArchived(false); }, {"Alpha", "Beta", "Gamma"}},
        {"delete", [&] { root->Projects()->RemoveProject(root->Projects()->GetProject(0), true); }, {"Beta", "Gamma"}},
        {"restore", [&] { root->ReadFromFiler(saved.get()); }, {"Alpha", "Beta", "Gamma"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Operation);
        const QString before = header();
        c.Run();
        // Nothing shown may point at what the operation freed, even before the rebuild.
        for (TProjectButton* row : ShownRows())
            EXPECT_GE(row->Data() ? root->Projects()->IndexOf(static_cast<TZentavoProject*>(row->Data())) : 0, 0);
        // An operation only marks a rebuild as pending; RebuildFromModel is what brings the rows
        // up to date.
        EXPECT_TRUE(fw->RebuildPending());
        fw->RebuildFromModel();
        EXPECT_EQ(shownNames(), c.Rows);
        EXPECT_EQ(header(), root->GetTotalStr(buttons->Layout()));
        if (std::string(c.Operation) == "delete")
            EXPECT_NE(header(), before) << "the deleted project's time leaves the total";
    }
    // After the restore the header shows the same total as at the start.
    EXPECT_EQ(header(), allTotal);
}

TEST_F(FloatingTest, AnArchivedProjectNeverStartsFromAStaleRow)
{
    TZentavoProject* a = AddProject("Alpha");
    root->Execute();
    // The row is taken before archiving, so the click goes through a row that no longer matches
    // the model.
    TProjectButton* row = Row(a);
    a->SetArchived(true);
    buttons->PausePlayClick(row);
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(root->ActiveProject(), nullptr);
}

TEST_F(FloatingTest, TheDefaultDescriptionIsSelectedWhenTheBoxTakesTheFocus)
{
    TZentavoProject* a = AddProject("Alpha");
    root->Execute();
    ClickPlay(a);
    QLineEdit* edit = buttons->InfoEdit();
    // A running project with no description shows "New..." in the box.
    ASSERT_EQ(edit->text(), "New...");
    form->activateWindow();
    Click(edit, QPoint(s(20), s(8)));
    QCoreApplication::processEvents();
    // Without focus in the box the selection check would prove nothing.
    if (!edit->hasFocus())
        GTEST_SKIP() << "the platform gives no focus to this window";
    EXPECT_EQ(edit->selectedText(), "New...");
    // Each typed key replaces the selected default text, so only "Logo" remains and reaches the
    // project.
    for (QChar ch : QStringLiteral("Logo"))
    {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &key);
    }
    EXPECT_EQ(a->Text(), "Logo");
}

// A total of four hour digits is drawn whole in both layouts, right of a name cut to make room.
TEST_F(FloatingTest, AFourDigitHourTotalFitsItsRow)
{
    TZentavoProject* p = AddProject("A project with a rather long name");
    // The entry lasts 1028 hours and 25 minutes, so the total needs four hour digits.
    AddEntry(p, clock, 1028 + 25 / 60.0);
    for (const TZtavLayout layout : {ptlDefault, ptlCompact}) {
        SCOPED_TRACE(layout == ptlDefault ? "default" : "compact");
        // The row's width in each layout, minus its one-pixel inset on both sides.
        const int width = (layout == ptlDefault ? s(270) : s(190)) - 2;
        TScreenRecording device(width, s(26));
        {
            QPainter painter(&device);
            p->Draw(painter, QRect(0, 0, width, s(26)), layout, AeroPanel::bsNormal, clWhite);
        }
        const QString total = p->GetTotalTimeStr(layout);
        ASSERT_TRUE(total.startsWith("1028")) << total.toStdString();
        const auto& texts = device.Engine().Texts;
        // Finds the first text recorded as drawn that matches the test, or null if there is none.
        const auto drawn = [&](const std::function<bool(const QString&)>& Match) {
            const auto it = std::find_if(texts.begin(), texts.end(), [&](const TRecordedText& t) { return Match(t.Text); });
            return it == texts.end() ? nullptr : &*it;
        };
        const TRecordedText* shownTotal = drawn([&](const QString& t) { return t == total; });
        ASSERT_NE(shownTotal, nullptr) << "the total is cut";
        // The total's right end is its baseline x plus its width, measured with the device's
        // 96-DPI metrics.
        const double totalRight = shownTotal->Baseline.x() + QFontMetricsF(shownTotal->Font, &device).horizontalAdvance(total);
        // The total keeps clear of the last s(21) pixels in the default layout and s(26) in
        // compact.
        EXPECT_LE(totalRight, width - s(layout == ptlDefault ? 21 : 26));
        const TRecordedText* name = drawn([](const QString& t) { return t.startsWith("A project"); });
        ASSERT_NE(name, nullptr);
        // The shortened name ends where the total begins, or before it.
        EXPECT_LE(name->Baseline.x() + QFontMetricsF(name->Font, &device).horizontalAdvance(name->Text), shownTotal->Baseline.x());
    }
}

// The header's total is drawn whole in both layouts, however long, and follows a change of layout.
TEST_F(FloatingTest, ALongHeaderTotalIsDrawnWhole)
{
    AddEntry(AddProject("Alpha"), clock, 1028 + 25 / 60.0, "Work", 59);
    // With prices shown the header total grows longer than the hours alone.
    root->SetShowPrices(true);
    root->Execute();
    for (const TZtavLayout layout : {ptlDefault, ptlCompact}) {
        SCOPED_TRACE(layout == ptlDefault ? "default" : "compact");
        // Each layout changes the form's width, so the header has to fit its total into that
        // width.
        fw->SetLayout(layout);
        const QString total = root->GetTotalStr(layout);
        ASSERT_TRUE(total.startsWith("1028 hours 25 min")) << total.toStdString();
        TScreenRecording device(form->width(), form->height());
        {
            QPainter painter(&device);
            // Renders the whole form onto the recording device, so the header's text can be found
            // and measured.
            form->render(&painter);
        }
        const auto& texts = device.Engine().Texts;
        const auto drawn = std::find_if(texts.begin(), texts.end(), [&](const TRecordedText& t) { return t.Text == total; });
        ASSERT_NE(drawn, texts.end()) << "the header's total is cut";
        EXPECT_LE(drawn->Baseline.x() + QFontMetricsF(drawn->Font, &device).horizontalAdvance(total), form->width());
    }
}
