// Loaded into a program under test with LD_PRELOAD by bench_firstpaint: when
// the application object is created it watches for the first paint of a
// top-level window and, once that paint has finished (the window's contents
// are drawn and handed to the platform), writes
//     FIRSTPAINT <CLOCK_MONOTONIC in ns>
// to standard error and ends the event loop. The program itself is not
// changed, so its start-up is measured as a user sees it.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class FirstPaintWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (seen_ || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->windowType() != Qt::Window)
            return false;
        seen_ = true;
        // The paint event of the window comes first; its children and the
        // flush to the platform follow within the same expose. A queued call
        // runs after all of that.
        QMetaObject::invokeMethod(
            this,
            [] {
                std::fprintf(stderr, "FIRSTPAINT %lld\n", MonotonicNs());
                std::fflush(stderr);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFirstPaintWatch()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaintWatch(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintWatch)
