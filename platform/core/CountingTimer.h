#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A window timer that counts its ticks and acts on one of them. Each tick adds one to the count;
// on tick FireAt the timer stops, the count goes back to 0 and the action runs. Start() resets the
// count, so requests that come faster than FireAt ticks coalesce into one action. With FireAt 0
// the action runs on every tick and the count is left to the action.
class TCountingTimer : public QObject
{
    Q_OBJECT
public:
    TCountingTimer(int IntervalMs, int FireAt, std::function<void()> Action, QObject* Parent = nullptr);

    // Resets the count and enables the timer.
    void Start();
    void Stop();
    bool Enabled() const { return fTimer.isActive(); }
    void SetEnabled(bool Value);
    int Tag() const { return fTag; }
    void SetTag(int Value) { fTag = Value; }
    int Interval() const { return fTimer.interval(); }
    int FireAt() const { return fFireAt; }
    // While Hold answers true the timer keeps running at its last tick instead of acting.
    void SetHold(std::function<bool()> Hold) { fHold = std::move(Hold); }
    // One tick, as the timer gives it; tests call it directly.
    void Tick();

private:
    QTimer fTimer;
    int fFireAt;
    int fTag = 0;
    std::function<void()> fAction;
    std::function<bool()> fHold;
};
