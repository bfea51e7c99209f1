/*
 * Tests the intro tour. TQuickHelpIntro holds steps grouped by name: Execute starts its timer for
 * a group, and TimerExpired shows the chosen unseen step in a balloon with "<< Prev" and "Next >>"
 * links. Link, close and body clicks then move through the group, end it or just close the
 * balloon. Step states and handled groups are written to and read back from a TTreeFilerNode. The
 * fixture builds three buttons with a "Project" tour over them and a one-step "Report" group; its
 * helpers call TimerExpired directly instead of waiting out the delay.
 */
#include "controls/QuickHelpIntro.h"

#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <tuple>

namespace {

// Runs the event loop for the given time, or until the condition holds (a loaded machine may
// need several rounds for a queued call and the deletion it posts).
void Pump(int Milliseconds, const std::function<bool()>& Until = nullptr)
{
    // Unlike the balloon tests' Pump, the condition is checked before each round, so a condition
    // that already holds runs no events at all.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Milliseconds && !(Until && Until()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A shown form with three buttons and a tour over them in group "Project".
class IntroFixture : public ::testing::Test
{
protected:
    QWidget Form;
    QPushButton* Add = nullptr;
    QPushButton* Table = nullptr;
    QPushButton* Help = nullptr;
    TQuickHelpIntro Intro;
    // The items Intro.Add returned for the three "Project" steps, in their order in the tour.
    TQuickHelpIntroControlItem* Steps[3] = {};

    void SetUp() override
    {
        Form.setGeometry(100, 100, 700, 500);
        Add = new QPushButton("Add", &Form);
        Add->setGeometry(20, 20, 100, 30);
        Table = new QPushButton("Table", &Form);
        Table->setGeometry(20, 100, 400, 300);
        Help = new QPushButton("?", &Form);
        Help->setGeometry(600, 20, 40, 30);
        Help->setToolTip("Help hints");
        Form.show();
        Steps[0] = Intro.Add<TQuickHelpIntroControlItem>("Project", "Add new project", "Press here to start a new project",
                                                         Add);
        Steps[1] = Intro.Add<TQuickHelpIntroControlItem>("Project", "Activity table",
                                                         "In this table the project activities can be managed", Table);
        // The help step uses bpAuto and offsets of -10, -10, counted from the control's far edges.
        Steps[2] = Intro.Add<TQuickHelpIntroControlItem>("Project", "Help hints", "This activates the help hints.", Help,
                                                         bpAuto, -10, -10);
        // A second group on the same Add button, with one step.
        Intro.Add<TQuickHelpIntroControlItem>("Report", "Projects", "This returns to the project window.", Add);
    }
    void TearDown() override
    {
        // Cancels any balloon and runs events, so a balloon whose deletion is deferred goes before
        // the form does.
        Intro.CancelHints();
        Pump(20);
    }

    // Runs the group and lets the delay pass; the step now shown, or null.
    TQuickHelpIntroItem* Run(const QString& Group = "Project")
    {
        // Returns null when Execute starts no timer, for example when the tour is disabled, the
        // group is handled or a balloon is already up.
        Intro.Execute(Group, 1000);
        if (!Intro.Timer()->isActive())
            return nullptr;
        EXPECT_EQ(Intro.Timer()->interval(), 1000);
        return Expire();
    }
    TQuickHelpIntroItem* Expire()
    {
        // The step is read before TimerExpired and returned only if a balloon came up.
        TQuickHelpIntroItem* item = Intro.ItemToActivate();
        Intro.TimerExpired();
        return Intro.Balloon() ? item : nullptr;
    }
    QString Shown() const
    {
        if (!Intro.Balloon() || !Intro.Balloon()->Active())
            return QString();
        // The balloon's header is the step's title, so tests compare titles.
        return QString::fromUtf8(Intro.Balloon()->Data().RUTF8Header);
    }
    // Link 0 is "<< Prev" and link 1 is "Next >>"; a step's own links come after them.
    void ClickLink(int Index) { Intro.Balloon()->DoLinkClick(Index); }
};

}  // namespace

TEST_F(IntroFixture, ControlStepsTakeTheirTextAsHint)
{
    // A step joins its message and title with "~" into the control's tooltip, and only where the
    // control has no tooltip of its own.
    EXPECT_EQ(Add->toolTip(), "Press here to start a new project~Add new project");
    EXPECT_EQ(Help->toolTip(), "Help hints") << "a control's own hint stays";
    EXPECT_EQ(Steps[0]->Status, qsNone);
}

TEST_F(IntroFixture, ShowsTheFirstUnseenStepAfterTheDelay)
{
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Shown(), "Add new project");
    EXPECT_EQ(Steps[0]->Status, qsActivated);
    EXPECT_EQ(Intro.ActiveGroup(), "Project");
    TQuickHelpBalloonHint* b = Intro.Balloon();
    EXPECT_EQ(b->Links(), (QStringList{"<< Prev", "Next >>"}));
    // Tour balloons stay until closed, have a close button and blend in over 250 ms.
    EXPECT_EQ(b->Data().RVisibleTime, -1);
    EXPECT_TRUE(b->Data().RShowCloseBtn);
    EXPECT_EQ(b->Data().RAnimationStyle, atBlend);
    EXPECT_EQ(b->Data().RAnimationTime, 250);
    EXPECT_EQ(b->Data().RIconKind, ikCustom);
    // The stem points at the middle of the control.
    EXPECT_EQ(b->BalloonWindow()->StemPointPosition(), Add->mapToGlobal(QPoint(50, 15)));
    // Running the group again while a balloon is up only takes it down.
    Intro.Execute("Project", 1000);
    EXPECT_FALSE(Intro.Timer()->isActive());
    EXPECT_FALSE(b->Active());
    // The balloon that was taken down is freed later, so the test pumps until Balloon() returns
    // null.
    Pump(120000, [&] { return Intro.Balloon() == nullptr; });
    EXPECT_EQ(Intro.Balloon(), nullptr);
}

TEST_F(IntroFixture, AllSeenHandlesTheGroup)
{
    for (auto* s : Steps)
        s->Status = qsActivated;
    Intro.Execute("Project", 1000);
    EXPECT_FALSE(Intro.Timer()->isActive());
    EXPECT_EQ(Intro.HandledGroups(), QStringList{"Project"});
    Steps[1]->Status = qsNone;
    Intro.Execute("Project", 1000);
    EXPECT_FALSE(Intro.Timer()->isActive()) << "handled until the program ends";
}

TEST_F(IntroFixture, HiddenControlIsSkippedForNowAndRetriedNextTime)
{
    Add->hide();
    // The hidden Add button's step is skipped and left unseen, and the tour shows the next visible
    // step.
    Intro.Execute("Project", 1000);
    Intro.TimerExpired();
    EXPECT_EQ(Shown(), "Activity table") << "the tour goes on with the next step on screen";
    EXPECT_EQ(Steps[0]->Status, qsNone);
    // With every step of the group hidden nothing shows and nothing is marked seen.
    Intro.CancelHints();
    Steps[1]->Status = qsNone;
    Table->hide();
    Help->hide();
    Intro.Execute("Project", 1000);
    Intro.TimerExpired();
    EXPECT_EQ(Intro.Balloon(), nullptr);
    for (auto* s : Steps)
        EXPECT_EQ(s->Status, qsNone);
    Table->show();
    Help->show();
    Add->show();
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Shown(), "Add new project");
}

// For the 40 by 30 Help button, offsets of -10 give (40 - 10, 30 - 10) = (30, 20); positive
// offsets are used as they stand.
TEST_F(IntroFixture, NegativeOffsetsCountFromTheFarEdges)
{
    EXPECT_EQ(Steps[2]->AnchorPoint(), QPoint(30, 20));
    Steps[2]->OffsetX = 5;
    Steps[2]->OffsetY = 7;
    EXPECT_EQ(Steps[2]->AnchorPoint(), QPoint(5, 7));
    Steps[2]->OffsetX = Steps[2]->OffsetY = -10;
    Steps[0]->Status = Steps[1]->Status = qsActivated;
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Intro.Balloon()->BalloonWindow()->StemPointPosition(), Help->mapToGlobal(QPoint(30, 20)));
}

TEST_F(IntroFixture, PrevAndNextWalkTheGroup)
{
    std::vector<int> queries;
    for (auto* s : Steps)
        s->OnHintQuery = [&](TQuickHelpIntroItem*, int LinkIndex, bool&) { queries.push_back(LinkIndex); };
    ASSERT_NE(Run(), nullptr);
    auto next = [&](int Link) {
        TQuickHelpBalloonHint* old = Intro.Balloon();
        ClickLink(Link);
        EXPECT_FALSE(old->Active());
        EXPECT_TRUE(Intro.Timer()->isActive());
        // Moving to another step waits only 100 ms, where Execute used the caller's delay.
        EXPECT_EQ(Intro.Timer()->interval(), 100);
        Expire();
        return Shown();
    };
    EXPECT_EQ(next(1), "Activity table");
    EXPECT_EQ(next(1), "Help hints");
    EXPECT_EQ(Steps[2]->Status, qsActivated);
    EXPECT_EQ(next(0), "Activity table");
    // Going back sets the step being left back to qsNone.
    EXPECT_EQ(Steps[2]->Status, qsNone);
    EXPECT_EQ(next(0), "Add new project");
    // On the first step with nothing else seen, "<< Prev" shows the same step again.
    EXPECT_EQ(next(0), "Add new project");
    EXPECT_EQ(queries, (std::vector<int>{-1, -1, -2, -2, -2}));
    // Past the last step the group is done.
    next(1);
    next(1);
    // From the last step, "Next >>" ends the tour: no timer, and the group is handled.
    ClickLink(1);
    EXPECT_FALSE(Intro.Timer()->isActive());
    EXPECT_TRUE(Intro.HandledGroups().contains("Project"));
    // Forgotten balloons are freed once closed.
    Pump(120000, [&] { return Intro.findChildren<TQuickHelpBalloonHint*>().isEmpty(); });
    EXPECT_EQ(Intro.findChildren<TQuickHelpBalloonHint*>().size(), 0);
}

TEST_F(IntroFixture, OwnLinksArriveFromZeroAndMayKeepTheBalloon)
{
    // The step's own link comes after "<< Prev" and "Next >>", so there are 3 links; clicking
    // index 2 reaches the handler as 0.
    Steps[0]->Links = QStringList{"Open settings"};
    int got = -99;
    Steps[0]->OnHintQuery = [&](TQuickHelpIntroItem* Sender, int LinkIndex, bool& CloseHint) {
        EXPECT_EQ(Sender, Steps[0]);
        got = LinkIndex;
        CloseHint = false;
    };
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Intro.Balloon()->Links().size(), 3);
    ClickLink(2);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(Intro.Balloon()->Active());
    // A handler that keeps its balloon for its own link does not keep it past "Next >>" or
    // "<< Prev": the step it goes to is the only one on screen.
    Steps[1]->OnHintQuery = Steps[0]->OnHintQuery = [&](TQuickHelpIntroItem*, int LinkIndex, bool& CloseHint) {
        got = LinkIndex;
        CloseHint = false;
    };
    for (const auto& [link, query, next] : {std::tuple{1, -1, "Activity table"}, std::tuple{0, -2, "Add new project"}}) {
        TQuickHelpBalloonHint* old = Intro.Balloon();
        ClickLink(link);
        EXPECT_EQ(got, query);
        EXPECT_FALSE(old->Active()) << link;
        Expire();
        EXPECT_EQ(Shown(), next);
    }
}

TEST_F(IntroFixture, CloseButtonEndsTheGroupUntilAReload)
{
    ASSERT_NE(Run(), nullptr);
    ClickLink(1);
    Expire();
    TQuickHelpBalloonHint* b = Intro.Balloon();
    // The close button marks the group handled and clears the active group, and Execute then does
    // nothing for it.
    b->DoCloseBtnClick();
    EXPECT_FALSE(b->Active());
    EXPECT_TRUE(Intro.HandledGroups().contains("Project"));
    EXPECT_EQ(Intro.ActiveGroup(), "");
    Intro.Execute("Project", 1000);
    EXPECT_FALSE(Intro.Timer()->isActive());
    Pump(120000, [&] { return Intro.findChildren<TQuickHelpBalloonHint*>().isEmpty(); });
    EXPECT_EQ(Intro.Balloon(), nullptr);
    EXPECT_EQ(Intro.findChildren<TQuickHelpBalloonHint*>().size(), 0);

    // The data file keeps the seen steps; the unseen one comes after a restart.
    auto node = TTreeFilerNode::Create();
    // By now the first two steps are seen. A new intro with the same titles takes their states
    // from the node, and its next step is the unseen help step.
    Intro.WriteToFiler(node.get());
    TQuickHelpIntro restarted;
    auto* a = restarted.Add<TQuickHelpIntroControlItem>("Project", "Add new project", "x", Add);
    auto* t = restarted.Add<TQuickHelpIntroControlItem>("Project", "Activity table", "y", Table);
    auto* h = restarted.Add<TQuickHelpIntroControlItem>("Project", "Help hints", "z", Help);
    restarted.ReadFromFiler(node.get());
    EXPECT_EQ(a->Status, qsActivated);
    EXPECT_EQ(t->Status, qsActivated);
    EXPECT_EQ(h->Status, qsNone);
    // A delay of 10 only starts the timer, so ItemToActivate shows the choice without opening a
    // balloon.
    restarted.Execute("Project", 10);
    EXPECT_EQ(restarted.ItemToActivate(), h);
}

TEST_F(IntroFixture, BodyClickAndCancelHints)
{
    ASSERT_NE(Run(), nullptr);
    // A body click closes the balloon but leaves the group open, so the next Run shows the
    // following unseen step.
    Intro.Balloon()->DoBalloonClick();
    EXPECT_EQ(Intro.Balloon(), nullptr);
    EXPECT_FALSE(Intro.HandledGroups().contains("Project")) << "a click only closes";
    ASSERT_NE(Run(), nullptr);
    EXPECT_EQ(Shown(), "Activity table");
    // A step waiting for its delay is not stopped by CancelHints.
    Intro.CancelHints();
    EXPECT_EQ(Intro.Balloon(), nullptr);
    Intro.Execute("Project", 1000);
    Intro.CancelHints();
    EXPECT_TRUE(Intro.Timer()->isActive());
}

TEST_F(IntroFixture, ResetDisableAndHandledReading)
{
    Steps[0]->Status = qsActivated;
    // The "Report" step is shown and cancelled, so it counts as seen. The "Empty" group's only
    // step is already seen, so executing it marks the group handled.
    Intro.Execute("Report", 0);
    Expire();
    Intro.CancelHints();
    Intro.Add<TQuickHelpIntroControlItem>("Empty", "Nothing", "", Add)->Status = qsActivated;
    Intro.Execute("Empty", 0);
    EXPECT_TRUE(Intro.HandledGroups().contains("Empty"));

    // "IntroHints" without "Handled": states stay, handled groups go, "Enabled" is read.
    auto node = TTreeFilerNode::Create();
    node->WriteBool("Enabled", false);
    Intro.ReadFromFiler(node.get());
    EXPECT_TRUE(Intro.HandledGroups().isEmpty());
    EXPECT_EQ(Steps[0]->Status, qsActivated);
    EXPECT_FALSE(Intro.Enabled());
    Intro.Execute("Project", 0);
    EXPECT_FALSE(Intro.Timer()->isActive()) << "disabled";
    // Without "Enabled" the current value stays.
    auto empty = TTreeFilerNode::Create();
    Intro.ReadFromFiler(empty.get());
    EXPECT_FALSE(Intro.Enabled());

    // Reset enables the tour again and marks every step unseen, so the first step is chosen again.
    Intro.Reset();
    EXPECT_TRUE(Intro.Enabled());
    for (auto* s : Steps)
        EXPECT_EQ(s->Status, qsNone);
    Intro.Execute("Project", 0);
    EXPECT_EQ(Intro.ItemToActivate(), Steps[0]);
}

TEST_F(IntroFixture, XmlRoundTripWithBlanksInTitles)
{
    Steps[1]->Status = qsActivated;
    Steps[2]->Status = qsActivated;
    Intro.SetEnabled(false);
    auto root = TTreeFilerNode::Create();
    // Written under a child node. Only the two seen steps get entries, so the step with no entry
    // reads back as unseen.
    Intro.WriteToFiler(root->Node("IntroHints"));
    const TTreeFilerNode* handled = root->Node("IntroHints")->FindNode("Handled");
    ASSERT_NE(handled, nullptr);
    EXPECT_EQ(handled->NodeCount(), 2) << "only seen steps are written";
    QStringList lines;
    // Goes through XML text and back, so the titles with blanks in them have to survive the text
    // form.
    ASSERT_TRUE(root->SaveToXML(lines));
    auto loaded = TTreeFilerNode::Create();
    ASSERT_TRUE(loaded->LoadFromXML(lines));

    TQuickHelpIntro other;
    auto* a = other.Add<TQuickHelpIntroControlItem>("Project", "Add new project", "x", Add);
    auto* t = other.Add<TQuickHelpIntroControlItem>("Project", "Activity table", "y", Table);
    auto* h = other.Add<TQuickHelpIntroControlItem>("Project", "Help hints", "z", Help);
    other.ReadFromFiler(loaded->FindNode("IntroHints"));
    EXPECT_EQ(a->Status, qsNone);
    EXPECT_EQ(t->Status, qsActivated);
    EXPECT_EQ(h->Status, qsActivated);
    EXPECT_FALSE(other.Enabled());
}

TEST_F(IntroFixture, StepsOfAGoneControlAreSkipped)
{
    // Deleting the control makes its step unavailable, and Execute picks the next step.
    delete Add;
    Add = nullptr;
    EXPECT_FALSE(Steps[0]->Available());
    Intro.Execute("Project", 0);
    EXPECT_EQ(Intro.ItemToActivate(), Steps[1]);
}

TEST_F(IntroFixture, ABalloonClosesWhenItsControlIsHidden)
{
    // Hiding the control itself or a page (an ancestor) it sits on.
    struct Case
    {
        const char* What;
        std::function<QWidget*()> Hidden;
    };
    QWidget page(&Form);
    page.setGeometry(0, 0, 700, 500);
    auto* onPage = new QPushButton("On the page", &page);
    onPage->setGeometry(300, 300, 80, 30);
    page.show();
    Intro.Add<TQuickHelpIntroControlItem>("Page", "On the page", "A control on a page", onPage);
    const Case cases[] = {
        {"the control", [&]() -> QWidget* { return Add; }},
        {"its page", [&]() -> QWidget* { return &page; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Reset makes the step unseen again before each case, so Run shows a balloon each time.
        Intro.Reset();
        const QString group = std::string(c.What) == "its page" ? "Page" : "Project";
        ASSERT_NE(Run(group), nullptr);
        ASSERT_TRUE(Intro.Balloon()->Active());
        QWidget* hidden = c.Hidden();
        hidden->hide();
        // The balloon is gone at once, with no event loop run after the hide.
        EXPECT_EQ(Intro.Balloon(), nullptr);
        hidden->show();
        Pump(20);
    }
    // A balloon of another control stays when an unrelated control hides.
    Intro.Reset();
    ASSERT_NE(Run(), nullptr);
    // Hiding a control with no balloon on it leaves the shown balloon alone.
    Help->hide();
    EXPECT_NE(Intro.Balloon(), nullptr);
    Help->show();
}
