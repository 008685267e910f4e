// Sends a 10 MB file with the file send test window in packets of 100000
// bytes at the shortest interval (1 ms) over a pseudo-terminal to the
// simulated DTU, and reports the throughput and how long the window's event
// loop was held at most (the longest gap between two ticks of a 5 ms probe
// timer; each packet tick reads, sends and logs one packet and returns).
// The cases: the file window and the transparent test page's memo (which
// also gets every packet as a send line) hidden or shown; the send path
// alone for comparison.
//
//   bench_filesend [megabytes] [packet length]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "common/eventpause.h"
#include "tools/logmemo.h"
#include "link/commandset.h"
#include "link/datachannel.h"
#include "link/devicehost.h"
#include "link/devicelink.h"
#include "tools/dtusim/dtusim.h"
#include "catalogue/scriptengine.h"
#include "catalogue/sharedstate.h"
#include "tools/filetest/tfrmfiletest.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

class BenchHost : public IDeviceHost
{
public:
    void LogLine(const QString &) override {}
    void ShowResult(const QString &) override {}
    void PollOff() override {}
    void PollOn() override {}
    bool ExTabShown() const override { return false; }
    void Pause(int ms) override { PauseWithEvents(ms); }
    void ShowPortState(const QString &) override {}
    void ControlLogLine(const QString &) override {}
};

struct Figures
{
    double seconds = 0;
    double maxGapMs = 0;
    qint64 sent = 0;
    bool done = false;
};

Figures Run(DtuSim &sim, const QString &file, int packLen, bool shown, bool pageShown, bool hexMode)
{
    TSharedState state;
    state.ScriptEngine = std::make_unique<ScriptEngine>();
    TDataChannel channel;
    BenchHost host;
    TDeviceLink link(state, channel, host);
    channel.Serial.DeviceName = sim.SlavePath();
    channel.Serial.BaudRate = 921600;
    channel.Serial.Open();

    TLogMemo pageMemo;
    QCheckBox pageHex;
    pageHex.setChecked(hexMode);
    TfrmFileTest w(state, link, &pageMemo, &pageHex);
    if (shown) {
        w.resize(600, 400);
        w.show();
    }
    // The test page's memo as the main window has it: it wraps its lines.
    if (pageShown) {
        pageMemo.resize(600, 400);
        pageMemo.show();
    }

    Figures f;
    QElapsedTimer clock;
    QElapsedTimer sinceProbe;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        f.maxGapMs = std::max(f.maxGapMs, sinceProbe.nsecsElapsed() / 1e6);
        sinceProbe.restart();
        if (w.btOpenFile->isEnabled() && !w.btStopSend->isEnabled()) {
            f.done = true;
            QCoreApplication::quit();
        }
    });

    // Open and start through the window's own handlers.
    w.SendFile.setFileName(file);
    if (!w.SendFile.open(QIODevice::ReadOnly))
        return f;
    w.btOpenFile->setEnabled(false);
    w.btSendFile->setEnabled(true);
    w.edinteval->setText("1");
    w.edPackLen->setText(QString::number(packLen));
    clock.start();
    sinceProbe.start();
    probe.start(5);
    w.btSendFile->click();
    QTimer::singleShot(600000, [] { QCoreApplication::quit(); }); // give up after 10 minutes
    QCoreApplication::exec();
    f.seconds = clock.nsecsElapsed() / 1e9;
    f.sent = state.TxByteCount;
    return f;
}

// The send path alone: the same packets through SendRaw in a loop, no window.
double RawSeconds(DtuSim &sim, const QString &file, int packLen)
{
    TSharedState state;
    TDataChannel channel;
    BenchHost host;
    TDeviceLink link(state, channel, host);
    channel.Serial.DeviceName = sim.SlavePath();
    channel.Serial.BaudRate = 921600;
    channel.Serial.Open();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QByteArray packet = f.read(packLen);
        link.SendRaw(packet);
        if (packet.size() < packLen)
            break;
    }
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? atoi(argv[1]) : 10;
    const int packLen = argc > 2 ? atoi(argv[2]) : 100000;

    QTemporaryDir dir;
    const QString path = dir.filePath("send.bin");
    {
        // Letters only: no frame header can appear in the stream.
        QByteArray block(1 << 20, 'A');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char('A' + i % 26);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < megabytes; ++i)
            f.write(block);
    }

    QString error;
    auto sim = DtuSim::StartPty(&error);
    if (!sim) {
        std::fprintf(stderr, "no pty: %s\n", qPrintable(error));
        return 1;
    }
    // Configuration mode: the device takes the bytes and drops them, so the
    // figures are those of the send path alone (no echo to buffer).
    sim->Device().SetWorkMode(1);

    std::printf("file %d MB, packets of %d bytes, interval 1 ms, pty to dtusim\n", megabytes, packLen);
    const double raw = RawSeconds(*sim, path, packLen);
    std::printf("%-36s %.2f s, %.1f MB/s\n", "send path alone (SendRaw loop)", raw, megabytes * 1.048576 / raw);
    struct Case
    {
        const char *name;
        bool shown;
        bool pageShown;
        bool hex;
    } cases[] = {{"window hidden, page hidden", false, false, false},
                 {"window shown, page hidden", true, false, false},
                 {"window shown, page hidden, HEX log", true, false, true},
                 {"window shown, page shown", true, true, false}};
    // BENCH_CASE=n runs only the n-th case (0-based), for profiling.
    const int only = qEnvironmentVariableIsSet("BENCH_CASE") ? qEnvironmentVariableIntValue("BENCH_CASE") : -1;
    for (const Case &c : cases) {
        if (only >= 0 && &c != &cases[only])
            continue;
        const Figures f = Run(*sim, path, packLen, c.shown, c.pageShown, c.hex);
        std::printf("%-36s %s: %.2f s, %.1f MB/s, longest event-loop hold %.1f ms, %lld bytes counted\n", c.name,
                    f.done ? "done" : "NOT DONE", f.seconds, f.sent / 1e6 / std::max(f.seconds, 1e-9), f.maxGapMs,
                    static_cast<long long>(f.sent));
    }
    return 0;
}
