#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <functional>

// Suspend and resume notices from logind ("PrepareForSleep" on the system bus). While it runs it
// holds a "delay" sleep inhibitor, so the system waits (up to logind's delay limit) until OnSleep
// has run before it suspends; the lock is given back right after OnSleep and taken again after
// the resume. Without a reachable system bus the program simply gets no notices.
class TPowerNotifier : public QObject
{
    Q_OBJECT
public:
    // Connects at once; Connected() and Status() tell how that went.
    explicit TPowerNotifier(QObject* Parent = nullptr);
    ~TPowerNotifier() override;

    bool Connected() const { return fConnected; }
    // One line for the debug panel: what the notifier listens to, or why it cannot.
    QString Status() const { return fStatus; }
    bool HoldsInhibitor() const { return fInhibitor.isValid(); }

    // Before a suspend (Start true) or after the resume (false); logind's signal lands here.
    std::function<void()> OnSleep;
    std::function<void()> OnWakeUp;

public Q_SLOTS:
    void PrepareForSleep(bool Start);

private:
    void TakeInhibitor();

    bool fConnected = false;
    bool fInhibitPending = false;
    QString fStatus;
    QDBusUnixFileDescriptor fInhibitor;
};
