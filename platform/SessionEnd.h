#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so ending the program by a
// signal runs the same close-save as every other end. The signal handler only writes the
// signal number into a pipe; the notifier reads it in the event loop. One instance per process.
class TSignalNotifier : public QObject
{
    Q_OBJECT
public:
    explicit TSignalNotifier(QObject* Parent = nullptr);
    ~TSignalNotifier() override;

    bool IsInstalled() const { return fNotifier != nullptr; }

    std::function<void(int Signal)> OnSignal;

private:
    void ReadSignals();

    QSocketNotifier* fNotifier = nullptr;
};
