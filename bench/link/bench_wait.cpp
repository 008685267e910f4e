// bench_wait [rounds=15]
//
// Figures of the reply wait, measured on the real main window (its real
// clock, as the program runs) against the simulated DTU (its I/O on a thread
// of its own), over a pseudo-terminal and over TCP at 127.0.0.65:8888.
//
// 1. CPU time of a 3000 ms WaitReply that gets no reply (user + system time
//    of the whole process, so the window's own timers count too), beside
//    the same window idle for 3 s.
// 2. Reply latency: from the send of a request to the return of WaitReply
//    with the acknowledgement, for three shapes of the reply:
//    - one piece, answered at once: the wait's first phase reads every
//      100 ms, so the reply (in after well under a millisecond) is read at
//      the 100 ms step, and the 41 empty reads of the second phase follow;
//    - one byte per millisecond (about a 9600-baud line): the same 100 ms
//      step, then the silence after the last byte;
//    - pieces of 4 bytes 150 ms apart: the last byte comes while the wait
//      reads every 10 ms.
//    The floor of each, measured in the same rounds: a plain client on the
//    same link (its own descriptor on the pty slave, its own connection)
//    sends the same frame and reads until the reply is complete; its time
//    plus the 410 ms of silence that ends every reply. Also printed: the
//    time from the arrival of the last byte (the channel's readyRead, which
//    fires at once while the wait sleeps in the event loop) to the return,
//    beyond those 410 ms.
// BENCH_VERBOSE=1 prints every reply's timing.
#include "link/devicelink.h"
#include "tools/dtusim/dtusim.h"
#include "link/frame.h"
#include "link/linkpanel.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kSilenceMs = 410.0; // 41 empty reads 10 ms apart
const QHostAddress kAddress(QStringLiteral("127.0.0.65"));
constexpr quint16 kPort = 8888;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Max(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void CpuOfSilentWait(TForm1 &w, DtuSim &sim, const char *link)
{
    DtuFaults silent;
    silent.silent = true;
    sim.SetFaults(silent);
    for (int run = 0; run < 3; ++run) {
        Parts(w).Link->ChannelSend(Parts(w).Link->BuildFrame(FrameWord::kState, {}));
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = CpuSeconds();
        const QByteArray reply = Parts(w).Link->WaitReply(3000);
        const double cpu = CpuSeconds() - cpu0;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        std::printf("%-4s silent WaitReply(3000): wall %.3f s, CPU %.1f ms = %.2f %% of one core%s\n", link,
                    seconds, cpu * 1e3, 100.0 * cpu / seconds, reply.isEmpty() ? "" : " (got bytes!)");
    }
    sim.SetFaults(DtuFaults());
}

// The same process idle for 3 s (the window's own timers and the simulator
// thread): the floor of the wait's CPU figure.
void CpuOfIdleWindow(TForm1 &w)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuSeconds();
    w.Pause(3000);
    const double cpu = CpuSeconds() - cpu0;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("idle window, 3 s (floor of the CPU figures): CPU %.1f ms = %.2f %% of one core\n", cpu * 1e3,
                100.0 * cpu / seconds);
}

// A plain client on its own descriptor: writes a frame, then reads (poll)
// until one whole frame is in. Milliseconds from the write to the last byte,
// or -1.
double RawExchange(int fd, const QByteArray &frame)
{
    QElapsedTimer t;
    t.start();
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::write(fd, frame.constData() + sent, size_t(frame.size() - sent));
        if (n > 0)
            sent += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
    }
    QByteArray in;
    qsizetype whole = -1; // AA 55, the length L (from itself to the payload's end), the sum
    while (whole < 0 || in.size() < whole) {
        if (t.elapsed() > 5000)
            return -1;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            in.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return -1;
        if (whole < 0 && in.size() >= 4)
            whole = 2 + ((quint8(in[2]) << 8) | quint8(in[3])) + 2;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

struct ReplyShape
{
    const char *name;
    int pieceSize;
    int pieceGapMs;
    const char *note; // what the wait adds, in words
};

const ReplyShape kShapes[] = {
    {"one piece at once", 0, 0, "the first phase's 100 ms read grid: the reply is read at the 100 ms step"},
    {"1 byte per ms", 1, 1, "the first phase's 100 ms read grid, less the reply's own 8 ms"},
    {"4-byte pieces 150 ms apart", 4, 150, "the second phase's 10 ms read grid"},
};

void LatencyOfReplies(TForm1 &w, DtuSim &sim, QIODevice &channel, int rawFd, const char *link, int rounds)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastArrival = 0;
    auto conn = QObject::connect(&channel, &QIODevice::readyRead, [&] { lastArrival = clock.nsecsElapsed(); });
    const QByteArray payload(1, '\x01');
    for (const ReplyShape &shape : kShapes) {
        DtuFaults faults;
        faults.pieceSize = shape.pieceSize;
        faults.pieceGapMs = shape.pieceGapMs;
        sim.SetFaults(faults);
        std::vector<double> total, raw, afterLast;
        for (int run = 0; run < rounds; ++run) {
            const double rawMs = RawExchange(rawFd, Parts(w).Link->BuildFrame(0x0040, payload));
            if (rawMs >= 0)
                raw.push_back(rawMs);
            Parts(w).Link->ChannelSend(Parts(w).Link->BuildFrame(0x0040, payload));
            const qint64 sent = clock.nsecsElapsed();
            const QByteArray reply = Parts(w).Link->WaitReply(3000);
            const qint64 end = clock.nsecsElapsed();
            if (CheckAck(reply) != 0) {
                std::printf("%-4s unexpected reply %s\n", link, reply.toHex(' ').constData());
                continue;
            }
            total.push_back(double(end - sent) / 1e6);
            afterLast.push_back(double(end - lastArrival) / 1e6 - kSilenceMs);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::printf("  %s %s: raw %.2f ms; window: last byte at %.2f ms, return at %.2f ms\n", link,
                            shape.name, rawMs, double(lastArrival - sent) / 1e6, double(end - sent) / 1e6);
        }
        const double floor = Median(raw) + kSilenceMs;
        std::printf("%-4s %-27s send to return %6.1f ms; floor: plain client %6.2f ms + %.0f ms silence = "
                    "%6.1f ms; wait adds %6.1f ms; after the last byte beyond the silence: median %5.2f ms, "
                    "max %5.2f ms (%zu replies)\n"
                    "     what the wait adds is %s\n",
                    link, shape.name, Median(total), Median(raw), kSilenceMs, floor, Median(total) - floor,
                    Median(afterLast), Max(afterLast), total.size(), shape.note);
    }
    sim.SetFaults(DtuFaults());
    QObject::disconnect(conn);
}

int RawPtyClient(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

int RawTcpClient(DtuSim &sim)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    addr.sin_addr.s_addr = htonl(kAddress.toIPv4Address());
    const int accepted = sim.Stats().tcpAccepted;
    const QByteArray code = TLinkPanel::AccessCode().toLatin1();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::send(fd, code.constData(), size_t(code.size()), 0) != code.size()
        || !WaitFor([&] { return sim.Stats().tcpAccepted > accepted; }, 5000)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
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
    // The plain client's descriptor is opened before the program's port,
    // which then takes the line for itself against further opens.
    const int rawPty = RawPtyClient(sim->SlavePath());
    w.Channel.Serial.DeviceName = sim->SlavePath();
    w.Channel.Serial.BaudRate = 57600;
    w.Channel.Serial.Open();
    if (rawPty < 0 || !w.Channel.Serial.IsOpen()) {
        std::fprintf(stderr, "pty link not open\n");
        return 1;
    }

    std::printf("reply wait on the main window against the simulated DTU, medians of %d replies per shape\n",
                rounds);
    CpuOfIdleWindow(w);
    CpuOfSilentWait(w, *sim, "pty");
    LatencyOfReplies(w, *sim, w.Channel.Serial.Port(), rawPty, "pty", rounds);
    ::close(rawPty);

    if (!sim->StartTcp(kAddress, kPort, &error)) {
        std::fprintf(stderr, "no TCP listener: %s\n", qPrintable(error));
        return 1;
    }
    w.Channel.Socket.Host = kAddress.toString();
    w.Channel.Socket.Port = kPort;
    w.Channel.Socket.Open();
    WaitFor([&] { return w.Channel.Socket.IsConnected() && sim->Stats().tcpAccepted == 1; }, 5000);
    const int rawTcp = RawTcpClient(*sim);
    if (!w.Channel.Socket.IsConnected() || rawTcp < 0) {
        std::fprintf(stderr, "TCP link did not come up\n");
        return 1;
    }
    CpuOfSilentWait(w, *sim, "tcp");
    LatencyOfReplies(w, *sim, w.Channel.Socket.Socket(), rawTcp, "tcp", rounds);
    ::close(rawTcp);
    return 0;
}
