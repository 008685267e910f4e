#include "common/eventpause.h"

#include <QEventLoop>
#include <QTimer>

void PauseWithEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
