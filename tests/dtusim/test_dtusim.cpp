// The simulator over real links: a pty opened by path (plain POSIX and
// QSerialPort), TCP on 127.0.0.2:8888, and the dtusim program itself.
#include "tools/dtusim/dtusim.h"
#include "link/frame.h"
#include "tests/support/hexbytes.h"
#include "tools/dtusim/replyframes.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {
// Every request a test builds goes through BuildFrameBytes with an empty first argument. The
// expected replies are built the same way, so both sides of a comparison share one encoding.
QByteArray Req(quint16 word, const QByteArray &payload = {})
{
    return BuildFrameBytes(QByteArray(), word, payload);
}

const QByteArray kAck = ReplyFrames::kAck;
const QByteArray kNak = ReplyFrames::kNak;
const QHostAddress kAddress(QStringLiteral("127.0.0.2"));
constexpr int kWaitMs = 5000; // upper bound of every wait for a condition

// True once bytes hold a complete frame somewhere (after any stray bytes).
bool HasFrame(const QByteArray &bytes)
{
    // Searching for the AA 55 header skips any stray bytes before it. Those bytes do not count
    // toward the frame's length.
    const qsizetype at = bytes.indexOf("\xAA\x55");
    // The header and the two length bytes must be present before the length can be read.
    if (at < 0 || bytes.size() < at + 4)
        return false;
    // The length is big-endian and counts the bytes after the four-byte header. For "AA 55 00 05
    // …" the length is 5, so the frame is complete once 9 bytes from the header have arrived.
    const int length = quint8(bytes[at + 2]) << 8 | quint8(bytes[at + 3]);
    // Only the first header is checked, and extra bytes past that frame's end still count as
    // complete.
    return bytes.size() >= at + length + 4;
}

// The test's end of the pty: the slave, opened by its path.
class PtyPeer
{
public:
    // The slave is opened non-blocking, so reads and writes never hang and waiting goes through
    // poll. O_NOCTTY keeps the pty from becoming the test's controlling terminal. A failed open
    // leaves fd_ negative, which IsOpen reports.
    explicit PtyPeer(const QString &path) : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~PtyPeer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    void Write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // A short write advances done and writes the rest. A write that returns nothing, such
            // as a full pty buffer, waits up to 100 ms for room and retries. There is no overall
            // time limit.
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else
                WaitFor(POLLOUT, 100);
        }
    }

    // Reads until done() holds or kWaitMs pass; chunks gets each read.
    QByteArray ReadUntil(const std::function<bool(const QByteArray &)> &done, QList<QByteArray> *chunks = nullptr)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        // The condition is checked before each read, so an already satisfied condition returns at
        // once. After kWaitMs whatever arrived is returned, possibly incomplete, and the caller's
        // comparison then fails.
        while (!done(got) && timer.elapsed() < kWaitMs) {
            // Polling in 50 ms steps lets the timer be checked regularly even when nothing
            // arrives.
            if (!WaitFor(POLLIN, 50))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // A read that returns 0 or -1 is ignored, and the loop simply polls again.
            if (n > 0) {
                got.append(buffer, qsizetype(n));
                // Each read is kept separately, so a caller can see how the reply was split on
                // arrival.
                if (chunks)
                    chunks->append(QByteArray(buffer, qsizetype(n)));
            }
        }
        return got;
    }
    QByteArray ReadFrame(QList<QByteArray> *chunks = nullptr) { return ReadUntil(HasFrame, chunks); }
    // Writes the request and returns everything up to the first complete frame, including any
    // stray bytes before its header.
    QByteArray Exchange(const QByteArray &request)
    {
        Write(request);
        return ReadFrame();
    }

private:
    bool WaitFor(short events, int ms)
    {
        pollfd p {fd_, events, 0};
        // poll returns 0 on timeout and -1 on error, and both count as not ready.
        return ::poll(&p, 1, ms) > 0;
    }
    int fd_;
};

// Follows the same pattern as PtyPeer::ReadFrame over a socket: it collects readAll in 100 ms
// waits until a frame is complete or kWaitMs pass.
QByteArray TcpExchange(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!HasFrame(got) && timer.elapsed() < kWaitMs)
        if (socket.waitForReadyRead(100))
            got += socket.readAll();
    return got;
}

} // namespace

class TestDtuSim : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DtuSim> sim;
    std::unique_ptr<PtyPeer> peer;

    // Starts each time from a default DtuFaults, so every call replaces all earlier faults. An
    // empty edit clears them.
    void SetFaults(const std::function<void(DtuFaults &)> &edit)
    {
        DtuFaults f;
        edit(f);
        sim->SetFaults(f);
    }

private slots:
    void init()
    {
        QString error;
        // init runs before every test, so each test gets a new simulator on a new pty and no
        // faults or counters carry over.
        sim = DtuSim::StartPty(&error);
        QVERIFY2(sim, qPrintable(error));
        QVERIFY(sim->SlavePath().startsWith("/dev/pts/"));
        // Parameters 0x40 and 0x41 get known values that later tests read back. For example, 0x40
        // stays 01 when a write is not applied.
        QVERIFY2(sim->Device().LoadParamsText("0040=01\n0041=3132\n", &error), qPrintable(error));
        peer = std::make_unique<PtyPeer>(sim->SlavePath());
        QVERIFY(peer->IsOpen());
    }
    void cleanup()
    {
        // The test's end of the slave closes before the simulator that owns the pty goes away.
        peer.reset();
        sim.reset();
    }

    void writeThenReadOverPty()
    {
        QCOMPARE(peer->Exchange(Hex("AA 55 00 05 00 40 05 00 4A")), kAck);
        QCOMPARE(sim->LastRequest(), Hex("AA 55 00 05 00 40 05 00 4A"));
        QCOMPARE(sim->Device().Param(ParamSet::Main, 0x40), Hex("05"));
        // Reading 0x40 and 0x41 returns both: 05 from the write just made, and 31 32 as loaded in
        // init.
        QCOMPARE(peer->Exchange(Req(0xC001, Hex("00 40 00 41"))),
                 BuildFrameBytes({}, 0xC101, Hex("00 03 00 40 05 00 04 00 41 31 32")));
    }

    void transparentEcho()
    {
        // Bytes without a frame header come back unchanged and are also recorded as transparent
        // data.
        peer->Write("hello\r\n");
        QCOMPARE(peer->ReadUntil([](const QByteArray &b) { return b.size() >= 7; }), QByteArray("hello\r\n"));
        QCOMPARE(sim->Device().TransparentReceived(), QByteArray("hello\r\n"));
    }

    void serialPortOnThePty()
    {
        // The product opens the slave with QSerialPort.
        peer.reset();
        // The test's own open of the slave was closed just before this, so QSerialPort is the only
        // reader of the replies.
        QSerialPort port(sim->SlavePath());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.setBaudRate(57600);
        port.write(Hex("AA 55 00 04 E0 23 01 07"));
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (!HasFrame(got) && timer.elapsed() < kWaitMs)
            if (port.waitForReadyRead(100))
                got += port.readAll();
        const TStatusCheck check = CheckByteReply(got, FrameWord::kSignal);
        QCOMPARE(check.result, 23);
    }

    void silent()
    {
        SetFaults([](DtuFaults &f) { f.silent = true; });
        peer->Write(Hex("AA 55 00 05 00 40 05 00 4A"));
        // Waiting until the request is counted ensures the faults are cleared only after the first
        // request was swallowed unanswered.
        QTRY_COMPARE_WITH_TIMEOUT(sim->Device().RequestCount(), 1, kWaitMs);
        SetFaults([](DtuFaults &) {});
        // The first bytes that arrive are the answer to the second request.
        QCOMPARE(peer->Exchange(Hex("AA 55 00 04 C0 04 00 C8")), Hex("AA 55 00 05 E0 04 05 00 EE"));
        // The swallowed write left 0x40 at its init value, so a silent request is not applied
        // either.
        QCOMPARE(sim->Device().Param(ParamSet::Main, 0x40), Hex("01"));
    }

    void refuseFirstWrites()
    {
        // With refuseWrites at 2, the first two writes give -1 from CheckAck. The third is
        // acknowledged and applied.
        SetFaults([](DtuFaults &f) { f.refuseWrites = 2; });
        const QByteArray write = Hex("AA 55 00 05 00 40 05 00 4A");
        QCOMPARE(CheckAck(peer->Exchange(write)), -1);
        QCOMPARE(CheckAck(peer->Exchange(write)), -1);
        QCOMPARE(CheckAck(peer->Exchange(write)), 0);
        QCOMPARE(sim->Device().Param(ParamSet::Main, 0x40), Hex("05"));
    }

    void refuseModeSwitches_data()
    {
        QTest::addColumn<int>("refuse");
        QTest::addColumn<int>("refusedSends"); // of 5
        // A refuse value of -1 refuses every send, and 0 refuses none.
        QTest::newRow("first 3") << 3 << 3;
        QTest::newRow("all") << -1 << 5;
        QTest::newRow("none") << 0 << 0;
    }
    void refuseModeSwitches()
    {
        QFETCH(int, refuse);
        QFETCH(int, refusedSends);
        SetFaults([&](DtuFaults &f) { f.refuseModeSwitches = refuse; });
        const QByteArray frame = Req(FrameWord::kWorkMode, ModeSwitchPayload(1));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(CheckAck(peer->Exchange(frame)), i < refusedSends ? -1 : 0);
        // A single acknowledged switch sets work mode 1. Only when all five sends are refused does
        // the mode stay 0.
        QCOMPARE(sim->Device().WorkMode(), refusedSends < 5 ? 1 : 0);
    }

    void corruptChecksum()
    {
        SetFaults([](DtuFaults &f) { f.corruptChecksum = true; });
        QCOMPARE(CheckAck(peer->Exchange(Hex("AA 55 00 05 00 40 05 00 4A"))), -4);
    }

    void strayBytes()
    {
        SetFaults([](DtuFaults &f) { f.strayBytes = Hex("12 34"); });
        const QByteArray ack = peer->Exchange(Hex("AA 55 00 05 00 40 05 00 4A"));
        QCOMPARE(ack, Hex("12 34") + kAck);
        QCOMPARE(CheckAck(ack), 0); // the acknowledgement check drops them
        const QByteArray state = peer->Exchange(Hex("AA 55 00 04 C0 04 00 C8"));
        QCOMPARE(CheckByteReply(state, FrameWord::kState).result, -3); // the state check does not
    }

    void replyInPieces()
    {
        // With pieces of 3 bytes and a 60 ms gap, the acknowledgement arrives as three pieces, so
        // at least 120 ms pass.
        const int gap = 60;
        SetFaults([&](DtuFaults &f) {
            f.pieceSize = 3;
            f.pieceGapMs = gap;
        });
        QList<QByteArray> chunks;
        QElapsedTimer timer;
        timer.start();
        peer->Write(Hex("AA 55 00 05 00 40 05 00 4A"));
        QCOMPARE(peer->ReadFrame(&chunks), kAck);
        QVERIFY(timer.elapsed() >= 2 * gap); // three pieces, two gaps
        // Because of the gaps, each piece is read on its own and no chunk exceeds the piece size.
        QVERIFY2(chunks.size() >= 3, "each piece arrives on its own");
        for (const QByteArray &c : chunks)
            QVERIFY(c.size() <= 3);
    }

    void lateReply()
    {
        const int delay = 200;
        SetFaults([&](DtuFaults &f) { f.replyDelayMs = delay; });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(peer->Exchange(Hex("AA 55 00 05 00 40 05 00 4A")), kAck);
        QVERIFY(timer.elapsed() >= delay);
    }

    void floodKeepsTalkingWithinBounds()
    {
        // The flood needs no request: the first 4096 bytes read already contain the marker.
        SetFaults([](DtuFaults &f) { f.flood = true; });
        // It talks without being asked.
        QVERIFY(peer->ReadUntil([](const QByteArray &b) { return b.size() >= 4096; }).contains("FLOOD"));
        // Nobody reads now: the pty fills up, then the queue, then filler is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(sim->Stats().droppedOutput > 0, 20000);
        // The wait is 20 s rather than kWaitMs, since the pty buffer must fill before anything is
        // dropped.
        const DtuSim::IoStats s = sim->Stats();
        QVERIFY(s.outputPeak <= DtuSim::kMaxOutputQueue);
        QVERIFY(s.outputQueue <= DtuSim::kMaxOutputQueue);
        QVERIFY(s.floodBytes > 0);
        // Clearing the faults stops the flood before cleanup.
        SetFaults([](DtuFaults &) {});
    }

    void inputFloodStaysBounded()
    {
        sim->Device().SetWorkMode(1); // no echo: only the input side is under test
        QByteArray garbage(64 * 1024, '\x01');
        // The length bytes 0F FC give 0x0F << 8 | 0xFC = 4092. Each block is 64 KiB of filler
        // after that header, and 32 blocks make about 2 MiB.
        garbage.prepend(Hex("AA 55 0F FC")); // announces a frame of the longest length
        for (int i = 0; i < 32; ++i)
            peer->Write(garbage);
        // A good frame after 2 MB of garbage is still served.
        QCOMPARE(peer->Exchange(Hex("AA 55 00 05 00 40 05 00 4A")), kAck);
        const DtuSim::IoStats s = sim->Stats();
        QVERIFY2(s.inputPeak <= DtuSim::kMaxInputBuffer, qPrintable(QString::number(s.inputPeak)));
        // Once the good frame has been served, nothing is left buffered, and the garbage shows up
        // as bad frames.
        QCOMPARE(s.inputBuffer, qsizetype(0));
        QVERIFY(sim->Device().BadFrameCount() > 0);
    }

    void tcpNeedsTheAccessCode()
    {
        QString error;
        QVERIFY2(sim->StartTcp(kAddress, 8888, &error), qPrintable(error));

        QTcpSocket wrong;
        wrong.connectToHost(kAddress, 8888);
        QVERIFY(wrong.waitForConnected(kWaitMs));
        // A wrong six-byte code followed by a frame gets no reply and a closed connection. The
        // device never sees the frame.
        wrong.write("123456" + Hex("AA 55 00 05 00 40 05 00 4A"));
        // The socket may already have been closed by the time the check runs, which is why either
        // state passes.
        QVERIFY(wrong.state() == QAbstractSocket::UnconnectedState || wrong.waitForDisconnected(kWaitMs));
        QCOMPARE(wrong.readAll(), QByteArray());
        QCOMPARE(sim->Stats().tcpRejected, 1);
        QCOMPARE(sim->Device().RequestCount(), 0);

        QTcpSocket right;
        right.connectToHost(kAddress, 8888);
        QVERIFY(right.waitForConnected(kWaitMs));
        // Code and first frame in one segment, as a quick client sends them.
        QCOMPARE(TcpExchange(right, "807394" + Hex("AA 55 00 05 00 40 05 00 4A")), kAck);
        // The access code and the first frame arrive in one segment, and the frame after the code
        // is still served.
        QCOMPARE(TcpExchange(right, Req(0xC001, Hex("00 40"))), BuildFrameBytes({}, 0xC101, Hex("00 03 00 40 05")));
        QCOMPARE(sim->Stats().tcpAccepted, 1);
        // The pty is served at the same time, from the same device.
        QCOMPARE(peer->Exchange(Req(0xC001, Hex("00 40"))), BuildFrameBytes({}, 0xC101, Hex("00 03 00 40 05")));
        // Both links reach the same device, so the pty reads the value written over TCP.
        right.disconnectFromHost();
        // Connections are counted down only once the simulator sees the disconnect, hence the
        // timed wait.
        QTRY_COMPARE_WITH_TIMEOUT(sim->Stats().tcpConnections, 0, kWaitMs);
    }

    void tcpAccessCodeIsASetting()
    {
        // The code is set before StartTcp. It is then sent in two writes, "11" flushed first and
        // "1111" with the frame, so the code must be assembled across segments.
        sim->SetAccessCode("111111");
        QString error;
        QVERIFY2(sim->StartTcp(kAddress, 8888, &error), qPrintable(error));
        QTcpSocket socket;
        socket.connectToHost(kAddress, 8888);
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write("11");
        socket.flush();
        QCOMPARE(TcpExchange(socket, "1111" + Hex("AA 55 00 04 C0 03 00 C7")), kAck);
        // The frame following the split code is acknowledged and registers exactly one reset on
        // the device.
        QCOMPARE(sim->Device().ResetCount(), 1);
    }

    void socketLoopbackOverPty()
    {
        QCOMPARE(peer->Exchange(Hex("AA 55 00 0D 00 60 00 FD E8 FD E8 7F 00 00 01 04 B7")), kAck);
        QCOMPARE(peer->Exchange(Req(FrameWord::kSockSend, SockSendPayload(0, "hello"))), kAck);
        const TSockDataCheck check = CheckSockDataReply(peer->Exchange(Hex("AA 55 00 06 00 63 00 00 00 69")));
        QVERIFY(!check.fault.has_value());
        // The data sent on the socket comes back as two zero bytes followed by "hello", with no
        // fault reported.
        QCOMPARE(check.data, Hex("00 00") + "hello");
    }

    void program()
    {
        // The path to the built simulator comes from the CORV_BINARY_DIR macro.
        const QString exe = QStringLiteral(CORV_BINARY_DIR "/tools/dtusim/dtusim");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile params(dir.filePath("params.txt"));
        QVERIFY(params.open(QIODevice::WriteOnly));
        // Parameter 0040 is 07 in the main set and 08 under the [ex] section.
        params.write("0040=07\n[ex]\n0040=08\n");
        params.close();

        QProcess process;
        process.start(exe, {"--pty", "--params", params.fileName(), "--refuse-writes", "1"});
        QVERIFY2(process.waitForStarted(kWaitMs), qPrintable(process.errorString()));
        QElapsedTimer timer;
        timer.start();
        // The program prints a line "PTY <slave path>" first, and the test waits up to kWaitMs for
        // it.
        while (!process.canReadLine() && timer.elapsed() < kWaitMs)
            process.waitForReadyRead(100);
        const QByteArray line = process.readLine().trimmed();
        QVERIFY2(line.startsWith("PTY /dev/pts/"), line.constData());

        // mid(4) drops the "PTY " prefix and leaves the slave path.
        PtyPeer remote(QString::fromLocal8Bit(line.mid(4)));
        QVERIFY(remote.IsOpen());
        QCOMPARE(remote.Exchange(Req(0xC001, Hex("00 40"))), BuildFrameBytes({}, 0xC101, Hex("00 03 00 40 07")));
        QCOMPARE(remote.Exchange(Req(0xE050, Hex("00"))), kAck);
        // After the 0xE050 request with payload 00 is acknowledged, the same read returns 08, the
        // value from the [ex] section.
        QCOMPARE(remote.Exchange(Req(0xC001, Hex("00 40"))), BuildFrameBytes({}, 0xC101, Hex("00 03 00 40 08")));
        // Because of --refuse-writes 1, the first write is answered with kNak and the same write
        // sent again is acknowledged.
        QCOMPARE(remote.Exchange(Req(0x0040, Hex("09"))), kNak);
        QCOMPARE(remote.Exchange(Req(0x0040, Hex("09"))), kAck);

        ::kill(pid_t(process.processId()), SIGTERM);
        // After SIGTERM the test expects a normal exit with code 0.
        QVERIFY(process.waitForFinished(kWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with an event loop and no GUI.
QTEST_GUILESS_MAIN(TestDtuSim)
#include "test_dtusim.moc"
