// bench_transparent [repetitions=10000] [rounds=5] [stream seconds=5] [flood MB=8]
//
// 1. A plain blocking socket sends a 100-byte text `repetitions` times to
//    the simulated DTU (which echoes) while a second thread reads the echo:
//    the time of the send loop and the time until the whole echo is back.
// 2. The transparent test page sends the same text with the same repeat
//    count through "发送数据" over the TCP maintenance link, with the input
//    poll running, at access level 0 and at level 1 (every frame logged, the
//    poll's bytes dumped in hex into Memo1): the time of the click (the send
//    loop with its window messages), the time until the socket has handed
//    the last byte to the system (the figure to compare with the raw send
//    loop) and the time until the poll has shown the whole echo in Memo2;
//    how many receive lines Memo2 showed until the last byte was handed
//    over; the longest gap between two ticks of a 20 ms timer of the window.
// 3. A device that streams 1 MB/s for `stream seconds`, and one that sends
//    `flood MB` megabytes as fast as the line takes them, at levels 0 and 1:
//    what the window showed, how far it was behind when the device stopped,
//    and the longest gap of the 20 ms timer.
// 4. Memo2 on a shown window takes 100000 receive lines through the receive
//    buffer: the time per line at the start and at the end; then one receive
//    line of a megabyte, as one poll on a fast link may gather, in text and
//    in HEX mode.
// BENCH_SKIP_RAW / BENCH_SKIP_STREAM / BENCH_SKIP_MEMO2 leave out parts 1 /
// 3 / 4 (for profiling). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. The simulator and the streaming device
// listen on 127.0.0.86:8888.
#include "tools/dtusim/dtusim.h"
#include "tools/linegetbuffer.h"
#include "link/linkpanel.h"
#include "tools/logmemo.h"
#include "catalogue/sharedstate.h"
#include "tests/support/timergap.h"
#include "tests/support/windowparts.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"
#include "tools/transparentpage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <functional>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.0.86"));
const QByteArray kText = QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").repeated(2).left(100);

// Runs the event loop until done() holds or the time runs out.
bool WaitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures
{
    double sendMs = 0;
    double handedMs = 0; // until the last byte is with the system
    double echoMs = 0;
    int linesDuringLoop = 0;
    int linesUntilEcho = 0;
    qint64 longestGapMs = 0;
};

// A window in a temporary folder with the example script, its TCP link
// connected to `connect` (which returns whether the peer took it), on the
// transparent test page at the given access level, the poll on.
class PageWindow
{
public:
    PageWindow(int level, const std::function<bool()> &connected)
    {
        old_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        QFile::copy(CORV_SOURCE_DIR "/examples/script.js", dir_.filePath("script.js"));
        form_ = std::make_unique<TForm1>();
        TForm1 &form = *form_;
        form.show();
        form.State.AdminLevel = level;
        Parts(form).PageControl1->setCurrentIndex(TForm1::kTabSheet2);
        Parts(form).LinkPanel1->Edit8->setText(kAddress.toString());
        Parts(form).LinkPanel1->Button15Click();
        WaitFor([&] { return form.Channel.Socket.IsConnected() && connected(); });
        Parts(form).Timer1->start();
    }
    ~PageWindow()
    {
        if (!dialogs_.calls.isEmpty())
            std::printf("  page: unexpected dialog: %s\n", qPrintable(dialogs_.calls.first().text));
        form_.reset();
        QDir::setCurrent(old_);
    }
    TForm1 &Form() { return *form_; }

private:
    QTemporaryDir dir_;
    QString old_;
    TestDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

// A plain blocking POSIX socket: the main thread writes, a reader thread
// takes the echo as it comes. The text is sent `repetitions` times, or, in
// bulk, all the bytes in as few sends as the system allows.
Figures RawSocket(int repetitions, bool bulk)
{
    DtuSim sim;
    sim.StartTcp(kAddress, 8888);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8888);
    addr.sin_addr.s_addr = htonl(kAddress.toIPv4Address());
    Figures f;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::printf("  raw socket: no connection\n");
        ::close(fd);
        return f;
    }
    const QByteArray code = TLinkPanel::AccessCode().toLatin1();
    if (::send(fd, code.constData(), size_t(code.size()), 0) != code.size())
        std::printf("  raw socket: access code not sent\n");
    WaitFor([&] { return sim.Stats().tcpAccepted == 1; });
    const qint64 total = qint64(repetitions) * kText.size();
    std::atomic<qint64> received{0};
    QElapsedTimer t;
    std::atomic<qint64> echoNs{0};
    t.start();
    std::thread reader([&] {
        char buffer[65536];
        while (received < total) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received += n;
        }
        echoNs = t.nsecsElapsed();
    });
    const QByteArray piece = bulk ? kText.repeated(repetitions) : kText;
    for (int i = 0; i < (bulk ? 1 : repetitions); ++i) {
        qsizetype done = 0;
        while (done < piece.size()) {
            const ssize_t n = ::send(fd, piece.constData() + done, size_t(piece.size() - done), 0);
            if (n <= 0)
                break;
            done += n;
        }
    }
    f.sendMs = t.nsecsElapsed() / 1e6;
    f.handedMs = f.sendMs;
    // The reader ends with the whole echo, or when the socket closes.
    QElapsedTimer limit;
    limit.start();
    while (received < total && limit.elapsed() < 10000)
        QThread::msleep(1);
    if (received < total) {
        std::printf("  raw socket: echo incomplete (%lld of %lld)\n", qlonglong(received.load()), qlonglong(total));
        ::shutdown(fd, SHUT_RDWR);
    }
    reader.join();
    ::close(fd);
    f.echoMs = echoNs / 1e6;
    return f;
}

Figures Page(int repetitions, int level)
{
    Figures f;
    DtuSim sim;
    sim.StartTcp(kAddress, 8888);
    PageWindow window(level, [&] { return sim.Stats().tcpAccepted == 1; });
    TForm1 &form = window.Form();
    TTransparentPage *page = Parts(form).Page2;
    page->Memo3->setPlainText(QString::fromLatin1(kText));
    page->ComboBox2->setCurrentText(QString::number(repetitions));
    if (page->ComboBox2->currentText() != QString::number(repetitions)) {
        page->ComboBox2->addItem(QString::number(repetitions));
        page->ComboBox2->setCurrentText(QString::number(repetitions));
    }
    const qint64 total = qint64(repetitions) * kText.size();
    TimerGapProbe probe;
    QElapsedTimer t;
    t.start();
    page->Button8->click();
    f.sendMs = t.nsecsElapsed() / 1e6;
    QTcpSocket &socket = form.Channel.Socket.Socket();
    WaitFor([&] { return socket.bytesToWrite() == 0; });
    f.handedMs = t.nsecsElapsed() / 1e6;
    f.linesDuringLoop = page->Memo2->LineCount() - 1; // all but the send line
    WaitFor([&] { return form.State.RxByteCount >= total; });
    f.echoMs = t.nsecsElapsed() / 1e6;
    f.longestGapMs = probe.LongestGap();
    f.linesUntilEcho = page->Memo2->LineCount() - 1;
    if (form.State.TxByteCount != total || form.State.RxByteCount != total)
        std::printf("  page: sent %lld, shown %lld of %lld (device dropped %lld)\n",
                    qlonglong(form.State.TxByteCount), qlonglong(form.State.RxByteCount), qlonglong(total),
                    qlonglong(sim.Stats().droppedOutput));
    return f;
}

// A device on a listening socket that, once the window has connected (and
// sent its access code, which it ignores), writes `total` bytes: at
// `bytesPerSecond`, in a slice every 10 ms, or as fast as the line takes
// them when that is 0.
class Streamer
{
public:
    Streamer(qint64 total, qint64 bytesPerSecond) : total_(total), rate_(bytesPerSecond)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(8888);
        addr.sin_addr.s_addr = htonl(kAddress.toIPv4Address());
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listener_, 1) != 0)
            std::printf("  stream: cannot listen on %s:8888\n", qPrintable(kAddress.toString()));
        thread_ = std::thread([this] { Run(); });
    }
    ~Streamer()
    {
        stop_ = true;
        thread_.join();
        if (peer_ >= 0)
            ::close(peer_);
        ::close(listener_);
    }
    Streamer(const Streamer &) = delete;
    Streamer &operator=(const Streamer &) = delete;

    bool Connected() const { return connected_; }
    void Start() { start_ = true; }
    qint64 Written() const { return written_; }
    bool Done() const { return done_; }

private:
    void Run()
    {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 50) <= 0) {
        }
        if (stop_)
            return;
        peer_ = ::accept(listener_, nullptr, nullptr);
        if (peer_ < 0)
            return;
        connected_ = true;
        while (!start_ && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QByteArray data;
        for (int i = 0; data.size() < 65536; ++i)
            data += QByteArray::number(i) + ' ';
        QElapsedTimer t;
        t.start();
        while (written_ < total_ && !stop_) {
            qint64 due = total_;
            if (rate_ > 0) {
                due = std::min(total_, t.nsecsElapsed() * rate_ / 1000000000);
                if (due <= written_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
            }
            const qint64 part = std::min<qint64>(due - written_, data.size());
            const ssize_t n = ::send(peer_, data.constData(), size_t(part), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            written_ += n;
        }
        done_ = true;
    }

    qint64 total_;
    qint64 rate_;
    int listener_ = -1;
    int peer_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> start_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> done_{false};
    std::atomic<qint64> written_{0};
    std::thread thread_;
};

// `total` bytes from a streaming device at the given level: how much the
// window showed until the device stopped, how long after that the rest took,
// and the longest gap of the 20 ms timer.
void Stream(int level, qint64 total, qint64 bytesPerSecond)
{
    Streamer device(total, bytesPerSecond);
    PageWindow window(level, [&] { return device.Connected(); });
    TForm1 &form = window.Form();
    TimerGapProbe probe;
    QElapsedTimer t;
    t.start();
    device.Start();
    WaitFor([&] { return device.Done(); }, 120000);
    const double streamMs = t.nsecsElapsed() / 1e6;
    const qint64 shownThen = form.State.RxByteCount;
    const bool all = WaitFor([&] { return form.State.RxByteCount >= total; }, 120000);
    const double allMs = t.nsecsElapsed() / 1e6;
    const qint64 gap = probe.LongestGap();
    const char *what = bytesPerSecond > 0 ? "stream" : "flood";
    std::printf("  %s of %.1f MB%s, level %d: device done after %.0f ms (%.2f MB/s), shown by then %.1f MB "
                "(%.2f MB/s), %s %.0f ms later; longest timer gap %lld ms; receive lines %d\n",
                what, total / 1e6, bytesPerSecond > 0 ? " at 1 MB/s" : " as fast as the line takes it", level,
                streamMs, total / 1e3 / streamMs, shownThen / 1e6, shownThen / 1e3 / streamMs,
                all ? "all shown" : "NOT all shown", allMs - streamMs, qlonglong(gap),
                Parts(form).Page2->Memo2->LineCount());
}

void Memo2Lines(int lines)
{
    QWidget window;
    auto *memo = new TLogMemo(&window);
    auto *hex = new QCheckBox(&window);
    hex->setChecked(true);
    window.resize(700, 400);
    memo->resize(700, 400);
    window.show();
    int64_t rx = 0;
    TLineGet lineGet;
    const QByteArray chunk = kText.left(40); // hex part and text: about 170 characters a line
    const int block = 1000;
    std::vector<double> perLineUs;
    QElapsedTimer t;
    for (int done = 0; done < lines; done += block) {
        t.start();
        for (int i = 0; i < block; ++i) {
            lineGet.Append(chunk);
            ShowReceivedLine(lineGet, *memo, *hex, rx);
        }
        QCoreApplication::processEvents(); // paint, as the window does between ticks
        perLineUs.push_back(t.nsecsElapsed() / 1e3 / block);
    }
    std::printf("Memo2, %d lines: %.1f us per line over the first %d, %.1f us over the last %d "
                "(lines in the memo: %d)\n",
                lines, perLineUs.front(), block, perLineUs.back(), block, memo->LineCount());
    // One more line at the end, with the repaint, as one poll tick shows it.
    t.start();
    lineGet.Append(chunk);
    ShowReceivedLine(lineGet, *memo, *hex, rx);
    QCoreApplication::processEvents();
    std::printf("Memo2: one tick's line at %d lines: %.2f ms\n", lines, t.nsecsElapsed() / 1e6);
    for (bool hexMode : {false, true}) {
        hex->setChecked(hexMode);
        t.start();
        lineGet.Append(kText.repeated(10000));
        ShowReceivedLine(lineGet, *memo, *hex, rx);
        QCoreApplication::processEvents();
        std::printf("Memo2: one receive line of 1 MB (%s mode) at %d lines: %.1f ms\n", hexMode ? "HEX" : "text",
                    lines, t.nsecsElapsed() / 1e6);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int streamSeconds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    const int floodMegabytes = argc > 4 ? std::max(1, atoi(argv[4])) : 8;

    std::vector<double> rawSend, rawEcho, bulkSend, bulkEcho;
    std::vector<double> pageSend[2], pageHanded[2], pageEcho[2], pageGap[2];
    int lines[2] = {0, 0};
    int linesUntilEcho[2] = {0, 0};
    const bool skipRaw = qEnvironmentVariableIsSet("BENCH_SKIP_RAW");
    for (int r = 0; r < rounds; ++r) {
        const Figures raw = skipRaw ? Figures{1, 1, 1, 0, 0, 0} : RawSocket(repetitions, false);
        const Figures bulk = skipRaw ? Figures{1, 1, 1, 0, 0, 0} : RawSocket(repetitions, true);
        rawSend.push_back(raw.sendMs);
        rawEcho.push_back(raw.echoMs);
        bulkSend.push_back(bulk.sendMs);
        bulkEcho.push_back(bulk.echoMs);
        for (int level : {0, 1}) {
            const Figures page = Page(repetitions, level);
            pageSend[level].push_back(page.sendMs);
            pageHanded[level].push_back(page.handedMs);
            pageEcho[level].push_back(page.echoMs);
            pageGap[level].push_back(double(page.longestGapMs));
            lines[level] = page.linesDuringLoop;
            linesUntilEcho[level] = page.linesUntilEcho;
        }
    }
    std::printf("%d x %lld bytes over TCP to the simulated DTU (echo), median of %d rounds:\n", repetitions,
                qlonglong(kText.size()), rounds);
    std::printf("  floor, raw socket, a send per text: send loop %.1f ms, echo complete %.1f ms\n", Median(rawSend),
                Median(rawEcho));
    std::printf("  floor, raw socket, in bulk:         send loop %.1f ms, echo complete %.1f ms\n",
                Median(bulkSend), Median(bulkEcho));
    for (int level : {0, 1}) {
        // Ratios per round (the runs of a round follow each other, so they
        // share the load), then their median.
        std::vector<double> handedPerText, handedBulk, echoPerText, echoBulk;
        for (size_t i = 0; i < pageHanded[level].size(); ++i) {
            handedPerText.push_back(pageHanded[level][i] / rawSend[i]);
            handedBulk.push_back(pageHanded[level][i] / bulkSend[i]);
            echoPerText.push_back(pageEcho[level][i] / rawEcho[i]);
            echoBulk.push_back(pageEcho[level][i] / bulkEcho[i]);
        }
        std::vector<double> afterHanded;
        for (size_t i = 0; i < pageHanded[level].size(); ++i)
            afterHanded.push_back(pageEcho[level][i] - pageHanded[level][i]);
        std::printf("  test page \"发送数据\", access level %d: click done %.1f ms, last byte handed to the system "
                    "%.1f ms, whole echo shown in Memo2 %.1f ms (%.1f ms after the last byte was handed over); "
                    "longest timer gap %.0f ms\n"
                    "              (receive lines shown: %d until the last byte was handed over, %d until the echo "
                    "was in)\n",
                    level, Median(pageSend[level]), Median(pageHanded[level]), Median(pageEcho[level]),
                    Median(afterHanded), Median(pageGap[level]), lines[level], linesUntilEcho[level]);
        std::printf("    ratio page/raw until the last byte is handed over: %.2f (a send per text), %.2f (bulk)\n",
                    Median(handedPerText), Median(handedBulk));
        std::printf("    ratio page/raw until the echo is shown: %.2f (a send per text), %.2f (bulk)\n",
                    Median(echoPerText), Median(echoBulk));
    }
    if (!qEnvironmentVariableIsSet("BENCH_SKIP_STREAM")) {
        std::printf("A device sending on its own over TCP:\n");
        for (int level : {0, 1})
            Stream(level, qint64(streamSeconds) * 1000000, 1000000);
        for (int level : {0, 1})
            Stream(level, qint64(floodMegabytes) * 1000000, 0);
    }
    if (!qEnvironmentVariableIsSet("BENCH_SKIP_MEMO2"))
        Memo2Lines(100000);
    return 0;
}
