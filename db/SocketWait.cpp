/*
 * Waits for a socket or a condition in one of two ways: by running the Qt event loop on the
 * application's thread, or by blocking in poll() or short sleeps elsewhere. The event-loop waits
 * and LetEventsRun() restart one shared clock, which LetEventsRunNowAndThen() reads to decide
 * whether events are due another turn.
 */
#include "db/SocketWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <thread>

namespace {

// A slice of busy reading shorter than one frame of the screen, so that a repaint is never due for long.
constexpr qint64 kSliceMs = 10;

// The clock is invalid until its first start, which LetEventsRunNowAndThen() treats as events
// being due at once.
QElapsedTimer& SinceEventsRan()
{
    static QElapsedTimer timer;
    return timer;
}

// The order of the tests matters: the thread comparison dereferences the application object, so
// its existence is checked first.
bool EventLoopAvailable()
{
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread() &&
           QAbstractEventDispatcher::instance();
}

short PollEvents(SocketWaitFor what)
{
    switch (what) {
    case SocketWaitFor::Read:
        return POLLIN;
    case SocketWaitFor::Write:
        return POLLOUT;
    case SocketWaitFor::ReadOrWrite:
        break;
    }
    return POLLIN | POLLOUT;
}

SocketReady BlockingWait(int socket, SocketWaitFor what, QDeadlineTimer deadline)
{
    pollfd entry{socket, PollEvents(what), 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        // A deadline without end reports -1, which poll() takes as no timeout. Longer times are
        // capped at 1 << 30 ms, about 12 days, to fit an int.
        const int result = poll(&entry, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        if (result > 0)
            // Errors and hang-ups count as readable: the read that follows reports them.
            return (entry.revents & POLLOUT) && !(entry.revents & POLLIN) ? SocketReady::Writable
                                                                          : SocketReady::Readable;
        if (result == 0)
            return SocketReady::TimedOut;
        // A signal merely interrupts the wait, so the loop polls again with the time left worked
        // out anew.
        if (errno != EINTR)
            return SocketReady::Readable;
    }
}

} // namespace

SocketReady WaitForSocket(int socket, SocketWaitFor what, QDeadlineTimer deadline,
                          const std::function<bool()>& stopped)
{
    if (!EventLoopAvailable())
        return BlockingWait(socket, what, deadline);

    std::optional<SocketReady> ready;
    std::optional<QSocketNotifier> reading, writing;
    // Readable overwrites whatever is set, while Writable and TimedOut fill only an empty result.
    // When several arrive in one pass, Readable therefore wins, as it does in BlockingWait().
    if (what != SocketWaitFor::Write) {
        reading.emplace(socket, QSocketNotifier::Read);
        QObject::connect(&*reading, &QSocketNotifier::activated, [&] { ready = SocketReady::Readable; });
    }
    if (what != SocketWaitFor::Read) {
        writing.emplace(socket, QSocketNotifier::Write);
        QObject::connect(&*writing, &QSocketNotifier::activated, [&] {
            if (!ready)
                ready = SocketReady::Writable;
        });
    }
    QTimer timer;
    if (!deadline.isForever()) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!ready)
                ready = SocketReady::TimedOut;
        });
        // The lower bound of 0 turns a deadline already passed into a timer that fires in the next
        // pass.
        timer.start(int(qBound(qint64(0), deadline.remainingTime(), qint64(1) << 30)));
    }
    // Not exec(): a loop of our own keeps waiting even when the application is asked to quit meanwhile,
    // so the statement always ends in an orderly way.
    QEventLoop loop;
    while (!ready) {
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // A ready socket or a timeout takes precedence, because stopped() is asked only after a
        // pass that set no result.
        if (!ready && stopped && stopped())
            ready = SocketReady::Stopped;
    }
    SinceEventsRan().start();
    return *ready;
}

bool SocketReadable(int socket)
{
    pollfd entry{socket, POLLIN, 0};
    // A timeout of 0 makes poll() return at once. A hang-up or an error also counts as readable
    // here.
    return poll(&entry, 1, 0) > 0;
}

void LetEventsRunNowAndThen()
{
    const QElapsedTimer& since = SinceEventsRan();
    if (!since.isValid() || since.elapsed() >= kSliceMs)
        LetEventsRun();
}

void LetEventsRun()
{
    if (EventLoopAvailable())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    SinceEventsRan().start();
}

void WaitUntil(const std::function<bool()>& done)
{
    if (done())
        return;
    if (!EventLoopAvailable()) {
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    QTimer ask;
    // The timer has no slot: its ticks merely wake processEvents(), so that done() is asked again
    // even when no other event arrives.
    ask.start(2);
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    SinceEventsRan().start();
}
