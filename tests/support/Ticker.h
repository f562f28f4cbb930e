#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Runs `step` every few milliseconds while a test waits inside the program (for the server, for a
// tool), until it says it is done; `ticks` shows that the event loop kept running meanwhile.
class Ticker final {
public:
    explicit Ticker(std::function<bool()> step) : step_(std::move(step))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++ticks;
            if (!done && step_())
                done = true;
        });
        timer_.start(5);
    }
    int ticks = 0;
    bool done = false;

private:
    std::function<bool()> step_;
    QTimer timer_;
};
