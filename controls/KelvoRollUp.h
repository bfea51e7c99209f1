#pragma once

#include "controls/AeroPanel.h"

#include <QPointer>

#include <functional>
#include <vector>

class QTimer;

// How a section's container takes its height in the host: fixed (none, top, bottom) or the rest
// of the host's layout (client).
enum TRollUpAlign : int { raNone, raTop, raBottom, raClient };

// The container's alignment (kept on the container; raTop when never set) and its change: a
// client-aligned container takes the stretch of its host's box layout and no fixed height.
TRollUpAlign RollUpAlign(const QWidget* Container);
void SetRollUpAlign(QWidget* Container, TRollUpAlign Align);

// The heights an animated open or close shows: every multiple of 10 strictly between From and To
// in the direction of travel, then To itself.
std::vector<int> RollUpSteps(int From, int To);

class TKelvoRollUp;
using TRollUpNotifyEvent = std::function<void(TKelvoRollUp* Sender)>;

// The header of a collapsible section: placed at the top of its container (its parent) with the
// section's controls, a click on its image opens or closes the section by growing or shrinking
// the container. The container clips its content, so closing never squeezes the controls.
class TKelvoRollUp : public TAeroPanel
{
    Q_OBJECT
public:
    explicit TKelvoRollUp(QWidget* Container = nullptr);
    ~TKelvoRollUp() override;

    bool DefaultIsOpen() const { return fDefaultIsOpen; }
    void SetDefaultIsOpen(bool Value) { fDefaultIsOpen = Value; }
    int CloseImageIndex() const { return fCloseImageIndex; }
    void SetCloseImageIndex(int Value);
    int OpenImageIndex() const { return fOpenImageIndex; }
    void SetOpenImageIndex(int Value);
    bool Animate() const { return fAnimate; }
    void SetAnimate(bool Value) { fAnimate = Value; }
    bool RollUpEnabled() const { return fRollUpEnabled; }
    void SetRollUpEnabled(bool Value) { fRollUpEnabled = Value; }
    int CollapseMargin() const { return fCollapseMargin; }
    void SetCollapseMargin(int Value) { fCollapseMargin = Value; }
    TKelvoRollUp* ExchangePanel() const { return fExchangePanel; }
    // Pairs both headers; clearing this one's partner clears the partner's too.
    void SetExchangePanel(TKelvoRollUp* Value);

    bool IsOpen() const;
    void SetIsOpen(bool Value);
    // Called once the section is built: remembers the container's alignment and applies
    // DefaultIsOpen. Until then IsOpen changes are ignored.
    void Loaded();
    bool IsLoaded() const { return fLoaded; }
    TRollUpAlign RememberedAlign() const { return fAlign; }
    // The height an open section takes: the lowest bottom edge of the container's visible
    // children + 3.
    int OpenHeight() const;
    int ClosedHeight() const { return height() + fCollapseMargin; }
    // A running animation, and its heights so far (tests and screens that follow the size).
    bool Animating() const;
    QTimer* AnimationTimer() const { return fTimer; }

    void FullRepaint();
    void DoDraw(TColor aColor) override;
    void DoDraw() { DoDraw(Color()); }

    TRollUpNotifyEvent OnOpenChanged;
    // Every height the container takes while animating.
    std::function<void(int Height)> OnAnimationStep;

protected:
    void DoImageClick(int image) override;

private:
    QWidget* Container() const { return parentWidget(); }
    // The container's own alignment, taken before anything changes it.
    void RememberAlign();
    void SetContainerHeight(int Height);
    // Collapses the container at once, back to its remembered alignment.
    void Collapse();
    void RunTo(int Target, bool Opening);
    void AnimationTick();
    void Finished();

    bool fDefaultIsOpen = false;
    int fCloseImageIndex = 0;
    int fOpenImageIndex = 0;
    bool fAnimate = false;
    bool fRollUpEnabled = true;
    int fCollapseMargin = 5;
    QPointer<TKelvoRollUp> fExchangePanel;
    bool fLoaded = false;
    bool fAlignKnown = false;
    TRollUpAlign fAlign = raTop;

    QTimer* fTimer = nullptr;
    std::vector<int> fSteps;
    size_t fStep = 0;
};
