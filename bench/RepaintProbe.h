#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

// Paint times of one widget, which a timer asks to repaint every few milliseconds: the gaps between
// them are the stretches in which the window could not repaint.
class RepaintProbe final : public QObject {
public:
    explicit RepaintProbe(QWidget* widget) : widget_(widget)
    {
        widget_->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { widget_->update(); });
        clock_.start();
    }
    void start()
    {
        paints_.clear();
        begin_ = clock_.elapsed();
        timer_.start(2);
    }
    // The longest stretch without a paint between start() and now.
    qint64 stop()
    {
        timer_.stop();
        qint64 longest = 0, last = begin_;
        for (const qint64 at : paints_) {
            longest = std::max(longest, at - last);
            last = at;
        }
        return std::max(longest, clock_.elapsed() - last);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints_.push_back(clock_.elapsed());
        return false;
    }

private:
    QWidget* widget_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 begin_ = 0;
    std::vector<qint64> paints_;
};
