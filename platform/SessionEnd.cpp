/*
 * Turns the listed signals into calls on the main thread: the handler writes each signal number as
 * one byte into a socket pair, and a QSocketNotifier on the read end calls OnSignal per byte. The
 * pair is process-wide; the first constructor that creates it installs the handlers, and its
 * destructor restores the defaults and closes both ends.
 */
#include "platform/SessionEnd.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void SignalHandler(int Signal)
{
    // write may change errno, which the interrupted code could be checking.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(Signal);
    // The end is non-blocking, so a full buffer drops the byte instead of hanging the handler.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &b, 1);
    errno = saved;
}

}  // namespace

TSignalNotifier::TSignalNotifier(QObject* Parent) : QObject(Parent)
{
    if (gPipe[0] >= 0)
        return;  // another notifier owns the signals
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
    {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    fNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TSignalNotifier::ReadSignals);
    struct sigaction sa = {};
    sa.sa_handler = SignalHandler;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts rather than failing them.
    sa.sa_flags = SA_RESTART;
    for (int s : HandledSignals)
        ::sigaction(s, &sa, nullptr);
}

TSignalNotifier::~TSignalNotifier()
{
    if (!fNotifier)
        return;
    // Defaults go back before the ends are closed, so the handler never writes to a closed
    // descriptor.
    for (int s : HandledSignals)
        ::signal(s, SIG_DFL);
    delete fNotifier;
    fNotifier = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TSignalNotifier::ReadSignals()
{
    unsigned char buffer[16];
    ssize_t n;
    // Drains until the non-blocking read returns -1 with nothing left, so several queued signals
    // are handled in one activation.
    while ((n = ::read(gPipe[0], buffer, sizeof buffer)) > 0)
    {
        for (ssize_t i = 0; i < n; ++i)
            if (OnSignal)
                OnSignal(buffer[i]);
    }
}
