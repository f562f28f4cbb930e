#pragma once

#include <QDeadlineTimer>

#include <functional>

// Waiting for the server without blocking the thread: the event loop runs meanwhile, so the window
// repaints and timers fire, and the wait ends as soon as the socket is ready. Without an event loop
// (no application object, or another thread) the wait blocks in poll() instead.
enum class SocketWaitFor { Read, Write, ReadOrWrite };
enum class SocketReady { Readable, Writable, TimedOut, Stopped };

// With `stopped`, the wait also ends (Stopped) once it holds; it is asked whenever events have run.
SocketReady WaitForSocket(int socket, SocketWaitFor what,
                          QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                          const std::function<bool()>& stopped = {});

// Whether the socket holds data to read at this moment.
bool SocketReadable(int socket);

// Lets pending events run if they last had a chance more than a few milliseconds ago: while data keeps
// arriving no wait is ever needed, and the window would otherwise go without repaints until the end.
void LetEventsRunNowAndThen();
// Lets pending events run now.
void LetEventsRun();

// Waits, running the event loop, until `done` holds; it is asked again every few milliseconds, for
// what another thread finishes.
void WaitUntil(const std::function<bool()>& done);
