// bench_firstpaint [rounds=15]
//
// Start-up as the user waits for it: from process start (just before the
// fork) to the end of the first paint of the main window, for the program
// with the example script in an empty working folder, and for its floor, a
// bare Qt widgets main window of the same size built the same way. Both are
// run unchanged; a small library loaded with LD_PRELOAD reports the end of
// the first paint (firstpaint_hook.cpp) and ends the process. The rounds
// alternate between the two programs so that both see the same load.
//
// Measured on the offscreen platform, and on xcb under a private Xvfb server
// when Xvfb is installed (otherwise that part is skipped with a note).
// BENCH_VERBOSE=1 prints every run.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Min(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Milliseconds from process start to the end of the first paint, or nothing
// when the program did not paint within 30 s.
std::optional<double> FirstPaintMs(const QString &program, const QString &workDir, const QProcessEnvironment &env)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setReadChannel(QProcess::StandardError); // where the hook reports
    const long long start = MonotonicNs();
    p.start();
    std::optional<double> ms;
    QByteArray err;
    while (!ms && p.waitForReadyRead(30000)) {
        err += p.readAllStandardError();
        const qsizetype at = err.indexOf("FIRSTPAINT ");
        const qsizetype end = at < 0 ? -1 : err.indexOf('\n', at);
        if (end > at)
            ms = double(err.mid(at + 11, end - at - 11).toLongLong() - start) / 1e6;
    }
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    if (!ms)
        std::fprintf(stderr, "%s: no first paint (exit %d): %s\n", qPrintable(program), p.exitCode(),
                     (err + p.readAllStandardError()).constData());
    return ms;
}

// A private X server; display() is empty when none could be started.
class Xvfb
{
public:
    Xvfb()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty()) {
            why_ = "Xvfb not installed";
            return;
        }
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        // -displayfd: the server picks a free display and writes its number
        // when it is ready for clients.
        server_.start(exe, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        QByteArray out;
        while (!out.contains('\n') && server_.waitForReadyRead(10000))
            out += server_.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok) {
            why_ = "Xvfb did not start";
            return;
        }
        display_ = QStringLiteral(":%1").arg(number);
    }
    ~Xvfb()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }
    QString display() const { return display_; }
    const char *why() const { return why_; }

private:
    QProcess server_;
    QString display_;
    const char *why_ = "";
};

struct Platform
{
    const char *name;
    QProcessEnvironment env;
};

void Measure(const Platform &platform, const QString &workDir, int rounds)
{
    const QString programs[2] = {QStringLiteral(CORVINET_EXE), QStringLiteral(BARE_WINDOW_EXE)};
    std::vector<double> times[2];
    std::vector<double> added;
    // One run of each first, not counted: file cache, fontconfig cache.
    for (const QString &program : programs)
        FirstPaintMs(program, workDir, platform.env);
    for (int r = 0; r < rounds; ++r) {
        std::optional<double> ms[2];
        for (int i = 0; i < 2; ++i) {
            ms[i] = FirstPaintMs(programs[i], workDir, platform.env);
            if (ms[i])
                times[i].push_back(*ms[i]);
        }
        if (ms[0] && ms[1])
            added.push_back(*ms[0] - *ms[1]);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("  %s round %d: corvinet %.1f ms, bare window %.1f ms\n", platform.name, r, ms[0].value_or(-1),
                        ms[1].value_or(-1));
    }
    std::printf("  %-14s corvinet %6.1f ms (min %6.1f), floor: bare Qt window %6.1f ms (min %6.1f); "
                "corvinet adds %6.1f ms (median of the round differences), ratio %.2f\n",
                platform.name, Median(times[0]), Min(times[0]), Median(times[1]), Min(times[1]), Median(added),
                Median(times[1]) > 0 ? Median(times[0]) / Median(times[1]) : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    QFile::copy(QStringLiteral(CORV_SOURCE_DIR "/examples/script.js"), dir.filePath(QStringLiteral("script.js")));

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("CORVINET_QUIT_WHEN_SHOWN"));
    base.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FIRSTPAINT_HOOK));

    std::printf("process start to the end of the first paint of the main window, median of %d rounds:\n", rounds);
    Platform offscreen{"offscreen:", base};
    offscreen.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Measure(offscreen, dir.path(), rounds);

    Xvfb xvfb;
    if (xvfb.display().isEmpty()) {
        std::printf("  xcb under Xvfb: skipped (%s)\n", xvfb.why());
        return 0;
    }
    Platform x11{"xcb (Xvfb):", base};
    x11.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x11.env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    x11.env.remove(QStringLiteral("XAUTHORITY"));
    Measure(x11, dir.path(), rounds);
    return 0;
}
