/*
 * Keeps the QTimer in step with the switch and the interval: every change stops it, then restarts
 * it only when switched on with a positive interval, so the period begins anew.
 */
#include "plessard/switchtimer.h"

TSwitchTimer::TSwitchTimer(int intervalMs, bool enabled, QObject *parent)
    : QObject(parent), interval_(intervalMs), enabled_(enabled)
{
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &TSwitchTimer::Tick);
    Apply();
}

void TSwitchTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Apply();
}

void TSwitchTimer::SetInterval(int intervalMs)
{
    interval_ = intervalMs;
    Apply();
}

void TSwitchTimer::Apply()
{
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}
