/*
 * TTimer follows the same rule: each setter stores its value and calls Apply, which stops the
 * QTimer and starts it again only when enabled with a positive interval.
 */
#include "plessard/timer.h"

TTimer::TTimer(int intervalMs, bool enabled, QObject *parent)
    : QObject(parent), interval_(intervalMs), enabled_(enabled)
{
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::Tick);
    Apply();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Apply();
}

void TTimer::SetInterval(int intervalMs)
{
    interval_ = intervalMs;
    Apply();
}

void TTimer::Apply()
{
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}
