#include "common/eventpause.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

class RealClock : public WaitClock
{
public:
    RealClock() { started_.start(); }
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

RealClock &Real()
{
    static RealClock clock;
    return clock;
}

WaitClock *installed = nullptr;

} // namespace

WaitClock &WaitClock::Current()
{
    return installed ? *installed : Real();
}

void WaitClock::Install(WaitClock *clock)
{
    installed = clock;
}

void PauseWithEvents(int ms)
{
    WaitClock::Current().Pause(ms);
}
