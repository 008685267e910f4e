#pragma once

// The longest time between two ticks of a 20 ms timer of the window's thread:
// how long the window could not serve its messages.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class TimerGapProbe
{
public:
    TimerGapProbe()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        clock_.start();
        timer_.start();
    }
    qint64 LongestGap()
    {
        Tick();
        return longest_;
    }

private:
    void Tick()
    {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};
