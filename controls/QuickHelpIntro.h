#pragma once

#include "controls/QuickHelpBalloon.h"
#include "platform/ImageList.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QWidget;
class TQuickHelpIntro;
class TTreeFilerNode;

// The introduction tour: balloon steps in named groups pointing at controls the first times the
// user sees a window. Which steps were seen, and whether the tour runs at all, is kept in the
// data file ("IntroHints").

enum TQuickHelpIntroItemStatus : int { qsNone, qsActivated };

class TQuickHelpIntroItem;
using TQuickHelpIntroHintQueryEvent = std::function<void(TQuickHelpIntroItem* Sender, int LinkIndex, bool& CloseHint)>;

class TQuickHelpIntroItem
{
public:
    TQuickHelpIntroItem(const QString& aGroup, const QString& aTitle, const QString& aText,
                        TJvBalloonPosition aStemLocation);
    virtual ~TQuickHelpIntroItem();

    // Shows the step's balloon at ScreenPoint, anchored in Form.
    virtual void ShowBalloon(QWidget* Form, const QPoint& ScreenPoint);
    virtual void Activate();
    // False once what the step points at is gone (its window was destroyed): the tour skips it.
    virtual bool Available() const { return true; }
    // The control the step points at: its balloon closes when that control is hidden (its page
    // or window is left).
    virtual QWidget* AnchorWidget() const { return nullptr; }

    QString Group;
    QString Title;
    QString Text;
    TQuickHelpIntroItemStatus Status = qsNone;
    TJvBalloonPosition StemLocation = bpAuto;
    // Extra link captions after "<< Prev" and "Next >>".
    QStringList Links;
    // Called for every link: -2 "<< Prev", -1 "Next >>", the step's own links from 0 upwards.
    TQuickHelpIntroHintQueryEvent OnHintQuery;

    TQuickHelpIntro* Intro() const { return fIntro; }

private:
    friend class TQuickHelpIntro;
    TQuickHelpIntro* fIntro = nullptr;
};

// A step pointing at a control.
class TQuickHelpIntroControlItem : public TQuickHelpIntroItem
{
public:
    // A control without a hint gets "Text~Title", so its ordinary balloon says the same.
    TQuickHelpIntroControlItem(const QString& aGroup, const QString& aTitle, const QString& aText, QWidget* aControl,
                               TJvBalloonPosition aStemLocation = bpAuto, int aOffsetX = 0, int aOffsetY = 0);

    void Activate() override;
    bool Available() const override { return !Control.isNull(); }
    QWidget* AnchorWidget() const override { return Control; }
    // The point inside the control: 0 is the middle, a negative offset counts from the far edge.
    QPoint AnchorPoint() const;

    QPointer<QWidget> Control;
    int OffsetX = 0;
    int OffsetY = 0;
};

class TQuickHelpIntro : public QObject
{
    Q_OBJECT
public:
    TQuickHelpIntro();
    ~TQuickHelpIntro() override;

    // Takes the step and returns it.
    TQuickHelpIntroItem* Add(std::unique_ptr<TQuickHelpIntroItem> Item);
    template <typename T, typename... Args>
    T* Add(Args&&... args)
    {
        return static_cast<T*>(Add(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    // Removes and frees the steps of Group (a window that goes away takes its steps along).
    void RemoveGroup(const QString& Group);
    int Count() const { return int(fItems.size()); }
    TQuickHelpIntroItem* Items(int Index) const { return fItems.at(size_t(Index)).get(); }

    // Shows the group's next unseen step after Delay milliseconds.
    void Execute(const QString& Group, int Delay);
    // Takes the balloon on screen down; a step waiting for its delay still comes.
    void CancelHints();
    // Every step unseen, no group handled, enabled.
    void Reset();
    void ReadFromFiler(const TTreeFilerNode* Filer);
    void WriteToFiler(TTreeFilerNode* Filer) const;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool Value) { fEnabled = Value; }
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* Value) { fImages = Value; }
    int DefaultImageIndex() const { return fDefaultImageIndex; }
    void SetDefaultImageIndex(int Value) { fDefaultImageIndex = Value; }

    QTimer* Timer() const { return fTimer; }
    // The delay's end: the waiting step is shown.
    void TimerExpired();
    const QStringList& HandledGroups() const { return fHandledGroups; }
    QString ActiveGroup() const { return fActiveGroup; }
    TQuickHelpIntroItem* ItemToActivate() const { return fItemToActivate; }
    // The balloon of the step on screen, or null.
    TQuickHelpBalloonHint* Balloon() const { return fBalloon; }

    // Called by the steps.
    void ShowItemBalloon(TQuickHelpIntroItem* Item, QWidget* Form, const QPoint& ScreenPoint);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void AddHandledGroup(const QString& Group);
    void WatchAnchor(QWidget* Anchor);
    void ReleaseBalloon(TQuickHelpBalloonHint* Balloon);
    void Detach(TQuickHelpBalloonHint* Balloon);

    std::vector<std::unique_ptr<TQuickHelpIntroItem>> fItems;
    QTimer* fTimer = nullptr;
    QStringList fHandledGroups;  // sorted
    bool fEnabled = true;
    QString fActiveGroup;
    TQuickHelpIntroItem* fItemToActivate = nullptr;
    bool fGoBack = false;
    QPointer<TImageList> fImages;
    int fDefaultImageIndex = -1;
    QPointer<TQuickHelpBalloonHint> fBalloon;
    QPointer<QWidget> fAnchor;
};

// The process's tour, created by the program's start-up and freed when the application object
// ends.
TQuickHelpIntro* QuickHelpIntro();
