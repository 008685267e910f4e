#pragma once
// A timer with an Enabled switch and an Interval, where an interval of 0
// leaves the timer switched on but never firing (QTimer would fire at once
// and without pause). Setting the interval of a running timer, or switching
// it on, starts the period anew.
#include <QObject>
#include <QTimer>

class TSwitchTimer : public QObject
{
    Q_OBJECT
public:
    explicit TSwitchTimer(int intervalMs, bool enabled, QObject *parent = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int intervalMs);
    // Whether a tick is actually due some time (switched on, interval > 0).
    bool Running() const { return timer_.isActive(); }

signals:
    void Tick();

private:
    void Apply();

    QTimer timer_;
    int interval_;
    bool enabled_;
};
