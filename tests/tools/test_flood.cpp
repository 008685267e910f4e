// A device that sends without end, on a pseudo-terminal and over the TCP
// maintenance link on 127.0.0.50:8888: the input poll works for a bounded
// time per tick, so the window keeps serving its messages; a tick with time
// left shows all that waits, one whose time is spent still takes a piece,
// and what is left follows at once; nothing of the stream is lost; and the
// two memos keep their newest lines within their bounds.
#include "tools/linegetbuffer.h"
#include "link/linkpanel.h"
#include "tools/logmemo.h"
#include "catalogue/tform1.h"
#include "tests/support/buildkind.h"
#include "tests/support/timergap.h"
#include "tests/support/windowparts.h"
#include "tests/support/rawpty.h"
#include "tests/support/serialopen.h"
#include "catalogue/sharedstate.h"
#include "common/eventpause.h"
#include "common/hextext.h"
#include "tools/transparentpage.h"
#include "tests/support/fakeclock.h"
#include "tests/support/windowfixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

const char kAddress[] = "127.0.0.50";
const QString kReceived = QStringLiteral(" 收到数据：");

// Text without line breaks and zero bytes: each receive line shows its bytes
// unchanged.
QByteArray FloodData(qsizetype size)
{
    QByteArray data;
    for (int i = 0; data.size() < size; ++i)
        data += QByteArray::number(i) + ' ';
    data.truncate(size);
    return data;
}

// Writes the data on a non-blocking descriptor from a thread of its own, as
// fast as the other end takes it; for TCP it first accepts the one
// connection on a listening socket.
class Flooder
{
public:
    Flooder(int fd, bool listening, QByteArray data) : fd_(fd), data_(std::move(data))
    {
        thread_ = std::thread([this, listening] { Run(listening); });
    }
    ~Flooder()
    {
        stop_ = true;
        thread_.join();
        if (peer_ >= 0)
            ::close(peer_);
    }
    Flooder(const Flooder &) = delete;
    Flooder &operator=(const Flooder &) = delete;

    qsizetype Written() const { return written_; }

private:
    bool Wait(int fd, short events)
    {
        pollfd p{fd, events, 0};
        while (!stop_)
            if (::poll(&p, 1, 50) > 0)
                return true;
        return false;
    }
    void Run(bool listening)
    {
        int out = fd_;
        if (listening) {
            if (!Wait(fd_, POLLIN))
                return;
            peer_ = ::accept(fd_, nullptr, nullptr);
            if (peer_ < 0)
                return;
            ::fcntl(peer_, F_SETFL, ::fcntl(peer_, F_GETFL) | O_NONBLOCK);
            out = peer_;
        }
        while (written_ < data_.size() && !stop_) {
            const ssize_t n = ::send(out, data_.constData() + written_, size_t(data_.size() - written_),
                                     MSG_NOSIGNAL);
            if (n > 0)
                written_ += n;
            else if (n < 0 && errno == ENOTSOCK)
                FallBackToWrite(out);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            else
                Wait(out, POLLOUT);
        }
    }
    // A pseudo-terminal takes write(), not send().
    void FallBackToWrite(int out)
    {
        while (written_ < data_.size() && !stop_) {
            const ssize_t n = ::write(out, data_.constData() + written_, size_t(data_.size() - written_));
            if (n > 0)
                written_ += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            else
                Wait(out, POLLOUT);
        }
    }

    int fd_;
    int peer_ = -1;
    QByteArray data_;
    std::atomic<bool> stop_{false};
    std::atomic<qsizetype> written_{0};
    std::thread thread_;
};

// A wait clock that moves on by a whole tick's working time every time the
// program reads it: the input poll finds its time spent at its first look.
class RushingClock : public TWaitClock
{
public:
    RushingClock() { TWaitClock::Install(this); }
    ~RushingClock() override { TWaitClock::Install(nullptr); }
    RushingClock(const RushingClock &) = delete;
    RushingClock &operator=(const RushingClock &) = delete;

    qint64 NowNs() const override { return now_ += qint64(TForm1::kPollWorkMs) * 1000000; }
    void Pause(int ms) override
    {
        QCoreApplication::processEvents();
        now_ += qint64(std::max(ms, 0)) * 1000000;
    }

private:
    mutable qint64 now_ = 0;
};

qsizetype PieceBytes(int level)
{
    return level == 1 ? TForm1::kPollPieceBytesLogged : TForm1::kPollPieceBytes;
}

} // namespace

class TestFlood : public QObject
{
    Q_OBJECT
    MainWindowFixture f;
    int master_ = -1;
    int slave_ = -1;
    int listener_ = -1;

    TLogMemo *Memo2() const { return Parts(f.form).Page2->Memo2; }

    // The data of the receive lines of Memo2, joined; the first line kept may
    // have lost its start (and with it the mark) to the bound.
    QByteArray ShownData(int *longestLine = nullptr) const
    {
        QByteArray out;
        for (const QString &line : Memo2()->Lines()) {
            const qsizetype at = line.indexOf(kReceived);
            const QByteArray part = (at < 0 ? line : line.mid(at + kReceived.size())).toLatin1();
            if (longestLine)
                *longestLine = std::max(*longestLine, int(part.size()));
            out += part;
        }
        return out;
    }
    // The bytes of the "上行：" dumps of Memo1, joined.
    QByteArray LoggedData() const
    {
        QByteArray out;
        for (const QString &line : f.Memo1Lines()) {
            const qsizetype at = line.indexOf(QStringLiteral("上行："));
            out += QByteArray::fromHex((at < 0 ? line : line.mid(at + 3)).toLatin1());
        }
        return out;
    }

    // Opens the window's channel to a flooding device on the given path and
    // starts it; a failure fails the test.
    std::unique_ptr<Flooder> StartFlood(const QString &path, const QByteArray &data)
    {
        if (path == "tcp") {
            listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            const int on = 1;
            ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(8888);
            ::inet_pton(AF_INET, kAddress, &address.sin_addr);
            if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::listen(listener_, 1) != 0) {
                QTest::qFail("cannot listen on 127.0.0.50:8888", __FILE__, __LINE__);
                return nullptr;
            }
            auto flooder = std::make_unique<Flooder>(listener_, true, data);
            Parts(f.form).LinkPanel1->Edit8->setText(QString::fromLatin1(kAddress));
            Parts(f.form).LinkPanel1->Button15Click();
            if (!QTest::qWaitFor([&] { return f.form->Channel.Socket.IsConnected(); }, 5000))
                QTest::qFail("no connection", __FILE__, __LINE__);
            return flooder;
        }
        const QString slavePath = OpenRawPty(master_, slave_, true);
        if (slavePath.isEmpty()) {
            QTest::qFail("no pseudo-terminal", __FILE__, __LINE__);
            return nullptr;
        }
        f.form->Channel.Serial.DeviceName = slavePath;
        if (!OpenOrFail(f.form->Channel.Serial))
            return nullptr;
        return std::make_unique<Flooder>(master_, false, data);
    }

    // Starts a device on the TCP link that sends `data` at once, with the
    // poll off, and waits until all of it is in the socket's buffer.
    std::unique_ptr<Flooder> BurstWaiting(const QByteArray &data)
    {
        f.form->PollOff();
        auto flooder = StartFlood("tcp", data);
        if (QTest::currentTestFailed())
            return nullptr;
        const QTcpSocket &socket = f.form->Channel.Socket.Socket();
        if (!QTest::qWaitFor([&] { return socket.bytesAvailable() >= data.size(); }, 10000))
            QTest::qFail(qPrintable(QStringLiteral("%1 of %2 bytes came").arg(socket.bytesAvailable()).arg(data.size())),
                         __FILE__, __LINE__);
        return flooder;
    }

private slots:
    void init() { f.SetUp(); }
    void cleanup()
    {
        f.TearDown();
        for (int *fd : {&master_, &slave_, &listener_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    // Half a megabyte as fast as the line takes it: the window serves its
    // timers all along, the poll shows every byte, in lines of at most one
    // tick's take (less at access level 1), and at access level 1 logs every
    // byte in Memo1.
    void windowServesMessagesDuringAFlood_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("level");
        QTest::newRow("pty, level 0") << "pty" << 0;
        QTest::newRow("pty, level 1") << "pty" << 1;
        QTest::newRow("tcp, level 0") << "tcp" << 0;
        QTest::newRow("tcp, level 1") << "tcp" << 1;
    }
    void windowServesMessagesDuringAFlood()
    {
        QFETCH(QString, path);
        QFETCH(int, level);
        f.form->show();
        f.form->State.AdminLevel = level;
        const QByteArray data = FloodData(512 * 1024);
        const auto flooder = StartFlood(path, data);
        if (QTest::currentTestFailed())
            return;
        TimerGapProbe probe;
        Parts(f.form).Timer1->start();
        QTRY_COMPARE_WITH_TIMEOUT(f.form->State.RxByteCount, int64_t(data.size()), 60000);
        // The memos lay out and draw what they got after the last tick.
        QTest::qWait(300);
        const qint64 gap = probe.LongestGap();
        QVERIFY2(gap < kLongestStandStillMs, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(gap)));
        int longestLine = 0;
        QCOMPARE(ShownData(&longestLine), data);
        QVERIFY(longestLine <= PieceBytes(level));
        QCOMPARE(LoggedData(), level == 1 ? data : QByteArray());
    }

    // What one tick takes of a burst that waits: pieces of at most a piece's
    // bytes until its time is spent. While the clock stands still its time
    // never runs out and it shows all that waits; when the clock shows its
    // time spent at the first look, it still takes one piece, and the next
    // tick takes the next one. At access level 1 what is shown is logged.
    void aTickTakesPiecesUntilItsTimeIsSpent_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("timeSpent");
        QTest::newRow("level 0, time left") << 0 << false;
        QTest::newRow("level 1, time left") << 1 << false;
        QTest::newRow("level 0, time spent") << 0 << true;
        QTest::newRow("level 1, time spent") << 1 << true;
    }
    void aTickTakesPiecesUntilItsTimeIsSpent()
    {
        QFETCH(int, level);
        QFETCH(bool, timeSpent);
        // A fake clock moves only when the program pauses, which a tick
        // does not.
        const std::unique_ptr<TWaitClock> clock =
            timeSpent ? std::unique_ptr<TWaitClock>(std::make_unique<RushingClock>()) : std::make_unique<FakeClock>();
        f.form->State.AdminLevel = level;
        const qsizetype piece = PieceBytes(level);
        const QByteArray data = FloodData(timeSpent ? 5 * piece + 100 : 600000);
        const auto flooder = BurstWaiting(data);
        if (QTest::currentTestFailed())
            return;
        const int ticks = timeSpent ? 3 : 1;
        for (int tick = 1; tick <= ticks; ++tick) {
            f.form->Timer1Timer();
            QCOMPARE(f.form->State.RxByteCount, int64_t(timeSpent ? tick * piece : data.size()));
        }
        const QByteArray shown = timeSpent ? data.left(ticks * piece) : data;
        int longestLine = 0;
        QCOMPARE(ShownData(&longestLine), shown);
        QCOMPARE(longestLine, int(piece));
        QCOMPARE(Memo2()->LineCount(), int((shown.size() + piece - 1) / piece));
        QCOMPARE(LoggedData(), level == 1 ? shown : QByteArray());
    }

    // What a tick whose time ran out left on the line follows at once, tick
    // after tick, without waiting for Timer1's next tick (an hour away here);
    // but not while the poll is off for a reply wait, which takes the bytes
    // itself.
    void leftoverBytesFollowAtOnceWhileThePollIsOn()
    {
        RushingClock clock;
        const qsizetype piece = PieceBytes(0);
        const QByteArray data = FloodData(8 * piece + 100);
        const auto flooder = BurstWaiting(data);
        if (QTest::currentTestFailed())
            return;
        Parts(f.form).Timer1->setInterval(3600 * 1000);
        f.form->PollOn();
        QVERIFY(Parts(f.form).Timer1->isActive());
        f.form->Timer1Timer();
        f.form->PollOff();
        QTest::qWait(100);
        QCOMPARE(f.form->State.RxByteCount, int64_t(piece));
        f.form->PollOn();
        f.form->Timer1Timer();
        QTRY_COMPARE(f.form->State.RxByteCount, int64_t(data.size()));
        QCOMPARE(ShownData(), data);
        // One piece a tick, the last one short.
        QCOMPARE(Memo2()->LineCount(), 9);
    }

    // With small bounds the memos fill up during the flood: each keeps its
    // newest lines within its bound, the last one whole, and as many of
    // them as fit: the line that went last was at most a piece long, so
    // the memo holds more than its bound less the longest line a piece
    // makes, whatever the sizes of the pieces were.
    void memosKeepTheNewestLines()
    {
        f.form->show();
        f.form->State.AdminLevel = 1;
        Parts(f.form).Memo1CharLimit = 100000;
        Memo2()->SetCharLimit(50000);
        const QByteArray data = FloodData(512 * 1024);
        const auto flooder = StartFlood("pty", data);
        if (QTest::currentTestFailed())
            return;
        Parts(f.form).Timer1->start();
        QTRY_COMPARE_WITH_TIMEOUT(f.form->State.RxByteCount, int64_t(data.size()), 60000);
        const qsizetype piece = TForm1::kPollPieceBytesLogged;

        const QStringList lines = Memo2()->Lines();
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines)
            QVERIFY2(line.contains(kReceived), qPrintable(line.left(40)));
        const qsizetype longestReceiveLine = lines.last().indexOf(kReceived) + kReceived.size() + piece;
        QVERIFY(Memo2()->HeldChars() <= 50000);
        QVERIFY2(Memo2()->HeldChars() > 50000 - longestReceiveLine, qPrintable(QString::number(Memo2()->HeldChars())));
        QVERIFY(data.endsWith(ShownData()));

        const QTextDocument *doc = Parts(f.form).Memo1->document();
        const qsizetype logLine = QStringLiteral("上行：").size() + HexDump(QByteArray(piece, 'x')).size();
        QVERIFY(doc->characterCount() - 1 <= 100000);
        QVERIFY2(doc->characterCount() - 1 >= 100000 - logLine, qPrintable(QString::number(doc->characterCount())));
        for (const QString &line : f.Memo1Lines())
            QVERIFY2(line.startsWith(QStringLiteral("上行：")), qPrintable(line.left(40)));
        QVERIFY(data.endsWith(LoggedData()));
    }

    // Memo1's bound, the same as the log memo's unless set otherwise: more
    // lines than it holds, and the oldest go; a line longer than the bound
    // keeps its end.
    void memo1KeepsTheNewestLines()
    {
        QCOMPARE(Parts(f.form).Memo1CharLimit, TLogMemo::kMaxChars);
        Parts(f.form).Memo1CharLimit = 1000;
        QStringList lines;
        for (int i = 0; i < 30; ++i)
            lines << QStringLiteral("%1 ").arg(i, 3, 10, QChar(u'0')).leftJustified(99, u'x');
        for (const QString &line : lines)
            f.form->LogLine(line);
        // 100 characters a line with its break: the last ten fit.
        QCOMPARE(f.Memo1Lines(), lines.mid(20));
        f.form->ShowResult(QStringLiteral("[参数读取完毕]"));
        QCOMPARE(f.Memo1Lines(), lines.mid(21) << QStringLiteral("[参数读取完毕]"));
        const QString tooLong = QString(600, u'a') + QString(600, u'b');
        f.form->LogLine(tooLong);
        QCOMPARE(f.Memo1Lines(), QStringList{tooLong.right(1000)});
        const QTextDocument *doc = Parts(f.form).Memo1->document();
        QCOMPARE(doc->characterCount() - 1, 1000);
        // Nothing of the text that went stays behind for an undo.
        QVERIFY(!doc->isUndoAvailable());
        QVERIFY(!doc->isUndoRedoEnabled());
    }
};

QTEST_MAIN(TestFlood)
#include "test_flood.moc"
