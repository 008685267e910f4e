/*
 * A clock for waits: a process-wide real clock that counts nanoseconds from its first use, which
 * Install can replace. Pause runs a nested event loop for ms milliseconds, so events are still
 * handled while it waits.
 */
#include "common/eventpause.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

class TRealClock : public TWaitClock
{
public:
    TRealClock() { started_.start(); }
    qint64 NowNs() const override { return started_.nsecsElapsed(); }
    void Pause(int ms) override
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    QElapsedTimer started_;
};

TRealClock &Real()
{
    static TRealClock clock;
    return clock;
}

TWaitClock *installed = nullptr;

} // namespace

TWaitClock &TWaitClock::Current()
{
    return installed ? *installed : Real();
}

void TWaitClock::Install(TWaitClock *clock)
{
    installed = clock;
}

void PauseWithEvents(int ms)
{
    TWaitClock::Current().Pause(ms);
}
