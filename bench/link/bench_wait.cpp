// Figures of the reply wait, measured on the real main window against the
// simulated DTU (its I/O on a thread of its own), over a pseudo-terminal and
// over TCP at 127.0.0.14:8888:
// - CPU time of a 3000 ms WaitReply that gets no reply (user + system time
//   of the whole process, so the window's own timers count too);
// - latency the wait adds to a reply: from the arrival of its last byte (the
//   channel's readyRead, which fires at once while the wait sleeps in the
//   event loop) to the return of WaitReply, minus the 410 ms of silence the
//   protocol demands. The reply comes in two pieces 150 ms apart, so its last
//   byte arrives while the wait reads every 10 ms. BENCH_VERBOSE=1 prints
//   every reply's timing.
#include "link/devicelink.h"
#include "tools/dtusim/dtusim.h"
#include "link/frame.h"
#include "catalogue/tform1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void CpuOfSilentWait(TForm1 &w, DtuSim &sim, const char *link)
{
    DtuFaults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    for (int run = 0; run < 3; ++run) {
        w.Link->ChannelSend(w.Link->BuildFrame(FrameWord::State, {}));
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = CpuSeconds();
        const QByteArray reply = w.Link->WaitReply(3000);
        const double cpu = CpuSeconds() - cpu0;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        std::printf("%-4s silent WaitReply(3000): wall %.3f s, CPU %.1f ms = %.2f %% of one core%s\n", link,
                    seconds, cpu * 1e3, 100.0 * cpu / seconds, reply.isEmpty() ? "" : " (got bytes!)");
    }
}

// The same process idle for 3 s (the window's own timers and the simulator
// thread), to set the wait's figures against.
void CpuOfIdleWindow(TForm1 &w)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuSeconds();
    w.Pause(3000);
    const double cpu = CpuSeconds() - cpu0;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("idle window, 3 s for comparison: CPU %.1f ms = %.2f %% of one core\n", cpu * 1e3,
                100.0 * cpu / seconds);
}

void LatencyOfReplies(TForm1 &w, DtuSim &sim, QIODevice &channel, const char *link)
{
    DtuFaults pieces;
    pieces.pieceSize = 4;
    pieces.pieceGapMs = 150;
    sim.SetFaults(pieces);
    QElapsedTimer clock;
    clock.start();
    qint64 lastArrival = 0;
    int arrivals = 0;
    auto conn = QObject::connect(&channel, &QIODevice::readyRead, [&] {
        lastArrival = clock.nsecsElapsed();
        ++arrivals;
    });
    std::vector<double> added;
    for (int run = 0; run < 20; ++run) {
        w.Link->ChannelSend(w.Link->BuildFrame(0x0040, QByteArray(1, '\x01')));
        const qint64 sent = clock.nsecsElapsed();
        arrivals = 0;
        const QByteArray reply = w.Link->WaitReply(3000);
        const qint64 end = clock.nsecsElapsed();
        if (CheckAck(reply) != 0) {
            std::printf("%-4s unexpected reply %s\n", link, reply.toHex(' ').constData());
            continue;
        }
        added.push_back(double(end - lastArrival) / 1e6 - 410.0);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("  arrivals %d, last at %.2f ms, end at %.2f ms\n", arrivals, double(lastArrival - sent) / 1e6,
                        double(end - sent) / 1e6);
    }
    QObject::disconnect(conn);
    std::sort(added.begin(), added.end());
    if (added.empty())
        return;
    std::printf("%-4s latency added after the last byte, beyond 410 ms (%zu replies): min %.2f ms, median %.2f ms, "
                "max %.2f ms\n",
                link, added.size(), added.front(), added[added.size() / 2], added.back());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile::copy(QStringLiteral(CORV_SOURCE_DIR "/examples/script.js"), dir.filePath("script.js"));

    TForm1 w;
    w.show();
    QString error;
    std::unique_ptr<DtuSim> sim = DtuSim::StartPty(&error);
    if (!sim) {
        std::fprintf(stderr, "no simulator: %s\n", qPrintable(error));
        return 1;
    }
    w.Channel.Serial.DeviceName = sim->SlavePath();
    w.Channel.Serial.BaudRate = 57600;
    w.Channel.Serial.Open();

    CpuOfIdleWindow(w);
    CpuOfSilentWait(w, *sim, "pty");
    LatencyOfReplies(w, *sim, w.Channel.Serial.Port(), "pty");

    const QHostAddress address(QStringLiteral("127.0.0.14"));
    if (!sim->StartTcp(address, 8888, &error)) {
        std::fprintf(stderr, "no TCP listener: %s\n", qPrintable(error));
        return 1;
    }
    w.Channel.Socket.Host = address.toString();
    w.Channel.Socket.Port = 8888;
    w.Channel.Socket.Open();
    WaitFor([&] { return w.Channel.Socket.IsConnected() && sim->Stats().tcpAccepted == 1; }, 5000);
    if (!w.Channel.Socket.IsConnected()) {
        std::fprintf(stderr, "TCP link did not come up\n");
        return 1;
    }
    CpuOfSilentWait(w, *sim, "tcp");
    LatencyOfReplies(w, *sim, w.Channel.Socket.Socket(), "tcp");
    return 0;
}
