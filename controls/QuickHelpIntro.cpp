/*
 * Runs a guided tour of balloon hints, one step at a time per named group, over a single lazily
 * created tour object. Steps are stored in insertion order; Execute picks the next unseen step of
 * a group, or the last seen one after "<< Prev", and arms a single-shot timer whose expiry
 * activates it. A control step shows its balloon through ShowItemBalloon, which owns one
 * TQuickHelpBalloonHint at a time and wires its close, click, time-out and link handlers back into
 * the tour. A step's seen status survives restarts through the filer, while the set of handled
 * groups lasts only for the current run.
 */
#include "controls/QuickHelpIntro.h"

#include "platform/core/Format.h"
#include "storage/TreeFiler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

TQuickHelpIntro* gQuickHelpIntro = nullptr;

void FreeQuickHelpIntro()
{
    // The global is cleared before the delete, so during destruction it never points at the object
    // being destroyed.
    TQuickHelpIntro* intro = gQuickHelpIntro;
    gQuickHelpIntro = nullptr;
    delete intro;
}

}  // namespace

TQuickHelpIntro* QuickHelpIntro()
{
    if (!gQuickHelpIntro)
    {
        gQuickHelpIntro = new TQuickHelpIntro();
        // The post routine runs when the application object is destroyed.
        qAddPostRoutine(&FreeQuickHelpIntro);
    }
    return gQuickHelpIntro;
}

// ---- steps ------------------------------------------------------------------------------------

TQuickHelpIntroItem::TQuickHelpIntroItem(const QString& aGroup, const QString& aTitle, const QString& aText,
                                         TJvBalloonPosition aStemLocation)
    : Group(aGroup), Title(aTitle), Text(aText), StemLocation(aStemLocation)
{
}

TQuickHelpIntroItem::~TQuickHelpIntroItem() = default;

void TQuickHelpIntroItem::ShowBalloon(QWidget* Form, const QPoint& ScreenPoint)
{
    if (fIntro)
        fIntro->ShowItemBalloon(this, Form, ScreenPoint);
}

void TQuickHelpIntroItem::Activate()
{
    // The base step has nothing on screen, so it counts as seen without showing a balloon.
    Status = qsActivated;
}

TQuickHelpIntroControlItem::TQuickHelpIntroControlItem(const QString& aGroup, const QString& aTitle,
                                                       const QString& aText, QWidget* aControl,
                                                       TJvBalloonPosition aStemLocation, int aOffsetX, int aOffsetY)
    : TQuickHelpIntroItem(aGroup, aTitle, aText, aStemLocation), Control(aControl), OffsetX(aOffsetX), OffsetY(aOffsetY)
{
    // A control without a tooltip gets the step as one: message, "~", then the title as its
    // header.
    if (aControl && aControl->toolTip().isEmpty())
        aControl->setToolTip(Format(QStringLiteral("%s~%s"), {aText, aTitle}));
}

QPoint TQuickHelpIntroControlItem::AnchorPoint() const
{
    if (!Control)
        return QPoint();
    // Zero means the middle, a negative offset counts back from the far edge, and a positive one
    // counts from the near edge. With a width of 80: 0 gives 40, -10 gives 70 and 10 gives 10.
    auto along = [](int Offset, int Size) { return Offset == 0 ? Size / 2 : (Offset < 0 ? Size + Offset : Offset); };
    return QPoint(along(OffsetX, Control->width()), along(OffsetY, Control->height()));
}

void TQuickHelpIntroControlItem::Activate()
{
    // A control not on screen is tried again at the group's next run.
    if (!Control || !Control->isVisible() || Control->window()->isMinimized())
        return;
    // The status is set only once the control is known to be on screen. TimerExpired relies on
    // that to tell a shown step from a skipped one.
    const QPoint screen = Control->mapToGlobal(AnchorPoint());
    Status = qsActivated;
    ShowBalloon(Control->window(), screen);
}

// ---- the tour ---------------------------------------------------------------------------------

TQuickHelpIntro::TQuickHelpIntro()
{
    fTimer = new QTimer(this);
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, &TQuickHelpIntro::TimerExpired);
}

TQuickHelpIntro::~TQuickHelpIntro()
{
    if (fBalloon)
    {
        Detach(fBalloon);
        delete fBalloon.data();
    }
}

TQuickHelpIntroItem* TQuickHelpIntro::Add(std::unique_ptr<TQuickHelpIntroItem> Item)
{
    // The back link lets a step's ShowBalloon reach the tour.
    Item->fIntro = this;
    fItems.push_back(std::move(Item));
    return fItems.back().get();
}

void TQuickHelpIntro::RemoveGroup(const QString& Group)
{
    // A step about to show is dropped along with its group, and so is the group's balloon if it is
    // up, so that nothing keeps pointing at the freed steps.
    if (fItemToActivate && fItemToActivate->Group == Group)
    {
        fItemToActivate = nullptr;
        fTimer->stop();
    }
    if (fActiveGroup == Group)
        CancelHints();
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(), [&](const auto& i) { return i->Group == Group; }),
                 fItems.end());
}

void TQuickHelpIntro::AddHandledGroup(const QString& Group)
{
    if (fHandledGroups.contains(Group))
        return;
    fHandledGroups.append(Group);
    // The list is kept sorted; only contains is used on it here.
    fHandledGroups.sort();
}

void TQuickHelpIntro::Execute(const QString& Group, int Delay)
{
    if (!fEnabled || fHandledGroups.contains(Group))
        return;
    fActiveGroup = Group;
    // A balloon already up is only closed; this call starts no step.
    if (fBalloon)
    {
        // Its close handling lets it go.
        fBalloon->CancelHint();
        return;
    }
    auto start = [&](TQuickHelpIntroItem* Item) {
        fItemToActivate = Item;
        // A negative delay starts the timer at once.
        fTimer->start(std::max(0, Delay));
    };
    if (fGoBack)
    {
        fGoBack = false;
        // The step the user left via "<< Prev" was reset to unseen, so the newest seen step before
        // it is found. The search also accepts a seen step after it, if one exists.
        for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
            if ((*it)->Group == Group && (*it)->Status == qsActivated && (*it)->Available())
            {
                start(it->get());
                return;
            }
        // No earlier step seen: the search forward shows the first step again.
    }
    for (const auto& item : fItems)
        if (item->Group == Group && item->Status == qsNone && item->Available())
        {
            start(item.get());
            return;
        }
    // With no unseen step left, the group is not run again until Reset or a new filer read.
    AddHandledGroup(Group);
}

void TQuickHelpIntro::TimerExpired()
{
    fTimer->stop();
    TQuickHelpIntroItem* item = fItemToActivate;
    fItemToActivate = nullptr;
    if (!item)
        return;
    // The status of a step seen before is left as it is; its Activate shows it again.
    if (item->Status != qsNone)
    {
        // Going back to a step seen before.
        item->Activate();
        return;
    }
    // A step whose control is not on screen (the minimise button without a notification area)
    // stays unseen for the group's next run; the tour goes on with the next step that shows.
    const auto first = std::find_if(fItems.begin(), fItems.end(), [item](const auto& i) { return i.get() == item; });
    for (auto it = first; it != fItems.end(); ++it)
    {
        TQuickHelpIntroItem* step = it->get();
        if (step->Group != item->Group || step->Status != qsNone || !step->Available())
            continue;
        // Activate may leave the status unseen (a control not on screen); the loop then tries the
        // next unseen step of the same group.
        step->Activate();
        if (step->Status != qsNone)
            return;
    }
}

void TQuickHelpIntro::Detach(TQuickHelpBalloonHint* Balloon)
{
    // With the handlers cleared, a balloon torn down by the destructor cannot call back into a
    // tour that is being destroyed.
    Balloon->OnClose = nullptr;
    Balloon->OnCloseBtnClick = nullptr;
    Balloon->OnBalloonClick = nullptr;
    Balloon->OnHintTimeOut = nullptr;
    Balloon->OnHintBtnClick = nullptr;
}

void TQuickHelpIntro::ReleaseBalloon(TQuickHelpBalloonHint* Balloon)
{
    if (fBalloon == Balloon)
        fBalloon = nullptr;
    // Freed once the handler that got here has returned; a balloon the tour forgot after a link
    // goes the same way.
    QMetaObject::invokeMethod(
        Balloon,
        [Balloon] {
            Balloon->OnClose = nullptr;
            Balloon->OnCloseBtnClick = nullptr;
            Balloon->OnBalloonClick = nullptr;
            Balloon->OnHintTimeOut = nullptr;
            Balloon->OnHintBtnClick = nullptr;
            Balloon->CancelHint();
            Balloon->deleteLater();
        },
        Qt::QueuedConnection);
}

void TQuickHelpIntro::WatchAnchor(QWidget* Anchor)
{
    if (fAnchor == Anchor)
        return;
    // Only one anchor widget is filtered at a time.
    if (fAnchor)
        fAnchor->removeEventFilter(this);
    fAnchor = Anchor;
    if (Anchor)
        Anchor->installEventFilter(this);
}

bool TQuickHelpIntro::eventFilter(QObject* Watched, QEvent* Event)
{
    // Hiding a page or a window hides the controls on it: a balloon pointing at one of them
    // would point at nothing.
    if (Watched == fAnchor && Event->type() == QEvent::Hide && fBalloon)
        CancelHints();
    return QObject::eventFilter(Watched, Event);
}

void TQuickHelpIntro::CancelHints()
{
    WatchAnchor(nullptr);
    if (!fBalloon)
        return;
    TQuickHelpBalloonHint* balloon = fBalloon;
    // fBalloon is cleared and OnClose is unset before CancelHint, so the close cannot re-enter
    // ReleaseBalloon. The release is then done here, once.
    fBalloon = nullptr;
    balloon->OnClose = nullptr;
    balloon->CancelHint();
    ReleaseBalloon(balloon);
}

void TQuickHelpIntro::ShowItemBalloon(TQuickHelpIntroItem* Item, QWidget* Form, const QPoint& ScreenPoint)
{
    CancelHints();
    auto* balloon = new TQuickHelpBalloonHint(this);
    fBalloon = balloon;

    // The close button ends the whole group for this run. Its steps that were never shown stay
    // unseen.
    balloon->OnCloseBtnClick = [this, Item](QObject*, bool&) {
        if (Item->Status == qsNone)
            Item->Status = qsActivated;
        // Not run again until the program ends; its unseen steps come back after a restart.
        AddHandledGroup(Item->Group);
        fActiveGroup.clear();
    };
    balloon->OnBalloonClick = [this, Item, balloon](QObject*) {
        if (Item->Status == qsNone)
            Item->Status = qsActivated;
        Q_UNUSED(this);
        balloon->CancelHint();
    };
    balloon->OnHintTimeOut = [Item](QObject*) {
        if (Item->Status == qsNone)
            Item->Status = qsActivated;
    };
    // Links 0 and 1 are the tour's own. The step's links follow them and reach OnHintQuery
    // renumbered from 0, so the step's first link arrives as 0.
    balloon->OnHintBtnClick = [this, Item, balloon](QObject*, int LinkIndex, bool& CloseHint) {
        if (LinkIndex == 0 || LinkIndex == 1)
        {
            // "<< Prev" resets this step to unseen so the backward search passes over it. "Next
            // >>" marks it seen.
            Item->Status = LinkIndex == 0 ? qsNone : qsActivated;
            fGoBack = LinkIndex == 0;
            // Forgetting the balloon keeps Execute from taking its "close the balloon and stop"
            // path. The balloon still closes because CloseHint is forced to true below.
            if (fBalloon == balloon)
                fBalloon = nullptr;
            Execute(fActiveGroup, 100);
        }
        if (Item->OnHintQuery)
            Item->OnHintQuery(Item, LinkIndex - 2, CloseHint);
        // "<< Prev" and "Next >>" go on to another step: this one never stays behind, whatever
        // its handler keeps open for its own links.
        if (LinkIndex == 0 || LinkIndex == 1)
            CloseHint = true;
    };
    balloon->OnClose = [this, balloon](QObject*) { ReleaseBalloon(balloon); };

    balloon->SetImages(fImages);
    balloon->SetDefaultImageIndex(fDefaultImageIndex);
    QStringList links{QStringLiteral("<< Prev"), QStringLiteral("Next >>")};
    links += Item->Links;
    balloon->SetLinks(links);
    balloon->SetOptions({boShowCloseBtn, boCustomAnimation});
    balloon->SetCustomAnimationStyle(atBlend);
    balloon->SetCustomAnimationTime(250);
    balloon->SetDefaultBalloonPosition(Item->StemLocation);
    WatchAnchor(Item->AnchorWidget());
    // With a form, the anchor is given in its client coordinates so the balloon can follow the
    // form. Without one, the screen point is used as it is.
    const QPoint client = Form ? Form->mapFromGlobal(ScreenPoint) : ScreenPoint;
    // A visible time of -1 means no time-out, so the balloon stays until the user acts.
    balloon->ActivateHintPos(Form, client, Item->Title, Item->Text, -1, ikCustom, fDefaultImageIndex);
}

void TQuickHelpIntro::Reset()
{
    for (const auto& item : fItems)
        item->Status = qsNone;
    fHandledGroups.clear();
    fEnabled = true;
}

void TQuickHelpIntro::ReadFromFiler(const TTreeFilerNode* Filer)
{
    // The handled groups are cleared even without a filer, so every group may run again.
    fHandledGroups.clear();
    if (!Filer)
        return;
    fEnabled = Filer->ReadBool(QStringLiteral("Enabled"), fEnabled);
    const TTreeFilerNode* handled = Filer->FindNode(QStringLiteral("Handled"));
    if (!handled)
        return;
    for (const auto& item : fItems)
        if (handled->ReadBool(item->Title, false))
            item->Status = qsActivated;
}

void TQuickHelpIntro::WriteToFiler(TTreeFilerNode* Filer) const
{
    Filer->WriteBool(QStringLiteral("Enabled"), fEnabled);
    TTreeFilerNode* handled = Filer->Node(QStringLiteral("Handled"));
    for (const auto& item : fItems)
        if (item->Status == qsActivated)
            handled->WriteBool(item->Title, true);
}
