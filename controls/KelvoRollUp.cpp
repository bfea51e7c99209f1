/*
 * Lets a header panel open and close its parent container. The container's alignment is kept as a
 * dynamic property on the container, and SetRollUpAlign turns it into a fixed or expanding height
 * plus a stretch in the host's box layout. A header opens or closes either at once or by stepping
 * the container's fixed height through RollUpSteps on a 5 ms timer. SetIsOpen does nothing until
 * Loaded has run. Two headers paired by SetExchangePanel skip the animation: opening one collapses
 * the other and gives the client alignment to the opened container.
 */
#include "controls/KelvoRollUp.h"

#include <QBoxLayout>
#include <QTimer>
#include <QVariant>

namespace {

const char* const kAlignProperty = "RollUpAlign";

}  // namespace

TRollUpAlign RollUpAlign(const QWidget* Container)
{
    const QVariant v = Container ? Container->property(kAlignProperty) : QVariant();
    // The alignment is stored as an int and cast back. A null container or one never set reads as
    // raTop.
    return v.isValid() ? TRollUpAlign(v.toInt()) : raTop;
}

void SetRollUpAlign(QWidget* Container, TRollUpAlign Align)
{
    if (!Container)
        return;
    Container->setProperty(kAlignProperty, int(Align));
    QWidget* host = Container->parentWidget();
    auto* box = host ? qobject_cast<QBoxLayout*>(host->layout()) : nullptr;
    if (Align == raClient) {
        Container->setMinimumHeight(0);
        Container->setMaximumHeight(QWIDGETSIZE_MAX);
        Container->setSizePolicy(Container->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    } else {
        // Freezes the current height, so the container keeps its size until SetContainerHeight
        // changes it.
        Container->setFixedHeight(Container->height());
        Container->setSizePolicy(Container->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
    if (box) {
        const int index = box->indexOf(Container);
        if (index >= 0)
            box->setStretch(index, Align == raClient ? 1 : 0);
    }
}

std::vector<int> RollUpSteps(int From, int To)
{
    std::vector<int> steps;
    if (From < To) {
        // Opening, example: From 23, To 57 gives 30, 40, 50 and then 57.
        for (int h = (From / 10 + 1) * 10; h < To; h += 10)
            steps.push_back(h);
    } else if (From > To) {
        // Closing, example: From 57, To 23 gives 50, 40, 30 and then 23. From 60 starts at 50, so
        // From itself never repeats. When From equals To, only To is returned.
        for (int h = From % 10 == 0 ? From - 10 : From - From % 10; h > To; h -= 10)
            steps.push_back(h);
    }
    steps.push_back(To);
    return steps;
}

TKelvoRollUp::TKelvoRollUp(QWidget* Container) : TAeroPanel(Container)
{
    fTimer = new QTimer(this);
    fTimer->setInterval(5);
    connect(fTimer, &QTimer::timeout, this, [this] { AnimationTick(); });
}

TKelvoRollUp::~TKelvoRollUp()
{
    // Also clears the partner's link back to this header before this one goes away.
    SetExchangePanel(nullptr);
}

void TKelvoRollUp::SetCloseImageIndex(int Value)
{
    fCloseImageIndex = Value;
    Invalidate();
}

void TKelvoRollUp::SetOpenImageIndex(int Value)
{
    fOpenImageIndex = Value;
    Invalidate();
}

void TKelvoRollUp::SetExchangePanel(TKelvoRollUp* Value)
{
    // Pairing a header with itself counts as clearing it.
    if (Value == this)
        Value = nullptr;
    if (fExchangePanel == Value)
        return;
    TKelvoRollUp* old = fExchangePanel;
    fExchangePanel = Value;
    // The calls to the partner end because the equality check above returns once both sides agree.
    if (old && old->fExchangePanel == this)
        old->SetExchangePanel(nullptr);
    if (Value)
        Value->SetExchangePanel(this);
}

bool TKelvoRollUp::IsOpen() const
{
    if (!Container())
        return fDefaultIsOpen;
    // The closed height is exactly header height plus margin, so a container at ClosedHeight reads
    // as closed, and only a taller one reads as open.
    return Container()->height() > height() + fCollapseMargin;
}

int TKelvoRollUp::OpenHeight() const
{
    int bottom = 0;
    if (QWidget* c = Container())
        for (QObject* o : c->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isHidden() && !w->isWindow())
                bottom = std::max(bottom, w->geometry().bottom() + 1);
        }
    // The header is itself a child of the container and counts here. With no visible children the
    // result is 3.
    return bottom + 3;
}

void TKelvoRollUp::RememberAlign()
{
    // Only the first call records anything, so the alignment taken is the one from before this
    // header changed it.
    if (fAlignKnown)
        return;
    fAlign = RollUpAlign(Container());
    fAlignKnown = true;
}

void TKelvoRollUp::Loaded()
{
    RememberAlign();
    fLoaded = true;
    // fLoaded must be set first, because SetIsOpen returns at once while it is false.
    SetIsOpen(fDefaultIsOpen);
}

bool TKelvoRollUp::Animating() const
{
    return fTimer->isActive();
}

void TKelvoRollUp::SetContainerHeight(int Height)
{
    QWidget* c = Container();
    if (!c)
        return;
    if (OnAnimationStep)
        OnAnimationStep(Height);
    // OnAnimationStep still reports the height for client-aligned containers, even though none is
    // applied.
    if (RollUpAlign(c) == raClient)
        return;  // the host's layout gives a client-aligned container its height
    c->setFixedHeight(Height);
}

void TKelvoRollUp::Collapse()
{
    fTimer->stop();
    SetRollUpAlign(Container(), fAlign);
    SetContainerHeight(ClosedHeight());
    FullRepaint();
}

void TKelvoRollUp::SetIsOpen(bool Value)
{
    if (!fLoaded || !Container())
        return;
    // Paired headers switch at once, with no animation. Both OnOpenChanged handlers get this
    // header as the sender.
    if (fExchangePanel) {
        TKelvoRollUp* partner = fExchangePanel;
        partner->RememberAlign();
        if (Value) {
            partner->Collapse();
            SetRollUpAlign(Container(), raClient);
        } else {
            Collapse();
            SetRollUpAlign(partner->Container(), raClient);
        }
        FullRepaint();
        partner->FullRepaint();
        if (OnOpenChanged)
            OnOpenChanged(this);
        if (partner->OnOpenChanged)
            partner->OnOpenChanged(this);
        return;
    }
    fTimer->stop();
    if (Value) {
        RunTo(OpenHeight(), true);
        return;
    }
    const TRollUpAlign align = RollUpAlign(Container());
    // A client-aligned container is never shrunk here; closing it only repaints and notifies.
    if (align == raClient) {
        Finished();
        return;
    }
    RunTo(ClosedHeight(), false);
}

void TKelvoRollUp::RunTo(int Target, bool Opening)
{
    const int current = Container()->height();
    // Opening animates only upwards, closing only downwards.
    const bool animate = fAnimate && Target != current && (Opening ? Target > current : Target < current);
    if (!animate) {
        SetContainerHeight(Target);
        Finished();
        return;
    }
    fSteps = RollUpSteps(current, Target);
    fStep = 0;
    fTimer->start();
}

void TKelvoRollUp::AnimationTick()
{
    // Stops if the container has gone during the animation, still notifying once.
    if (fStep >= fSteps.size() || !Container()) {
        fTimer->stop();
        Finished();
        return;
    }
    SetContainerHeight(fSteps[fStep++]);
    // Stopping right after the last height makes Finished run once, on this tick.
    if (fStep >= fSteps.size()) {
        fTimer->stop();
        Finished();
    }
}

void TKelvoRollUp::Finished()
{
    FullRepaint();
    if (OnOpenChanged)
        OnOpenChanged(this);
}

void TKelvoRollUp::FullRepaint()
{
    FullRefresh();
}

void TKelvoRollUp::DoImageClick(int image)
{
    TAeroPanel::DoImageClick(image);
    if (fRollUpEnabled)
        SetIsOpen(!IsOpen());
}

void TKelvoRollUp::DoDraw(TColor aColor)
{
    // An open section shows the close image, and a closed one shows the open image.
    SetImageIndex(0, IsOpen() ? fCloseImageIndex : fOpenImageIndex);
    TAeroPanel::DoDraw(aColor);
}
