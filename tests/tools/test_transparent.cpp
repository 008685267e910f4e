// The transparent transmission test page against the simulated DTU, which
// echoes unframed bytes (or answers them with bytes of its own), over the
// TCP maintenance link on 127.0.0.5:8888, and against a TCP peer that reads
// nothing on 127.0.0.71:8888.
#include "catalogue/tform1.h"
#include "tests/support/buildkind.h"
#include "tests/support/timergap.h"
#include "tests/support/windowparts.h"
#include "tests/tools/tcpsimfixture.h"
#include "tools/linegetbuffer.h"
#include "tests/support/rawpty.h"
#include "tests/support/serialopen.h"
#include "tools/logmemo.h"
#include "tests/support/pickonly.h"
#include "catalogue/sharedstate.h"
#include "common/statuspanels.h"
#include "tools/transparentpage.h"
#include "tests/support/fakeclock.h"
#include "link/clientsocket.h"
#include "link/linkpanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <QtTest>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const char kAddress[] = "127.0.0.5";
const char kStalledAddress[] = "127.0.0.71";

// A TCP listener at address:8888 whose connection reads nothing until the
// test drains it; its receive buffer is small, so the sender's side fills
// soon.
class StalledPeer
{
public:
    explicit StalledPeer(const char *address)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(8888);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(listener_, 1) != 0
            || ::fcntl(listener_, F_SETFL, O_NONBLOCK) != 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~StalledPeer()
    {
        if (peer_ >= 0)
            ::close(peer_);
        ::close(listener_);
    }
    StalledPeer(const StalledPeer &) = delete;
    StalledPeer &operator=(const StalledPeer &) = delete;

    bool IsListening() const { return error.isEmpty(); }
    // Takes the connection the program made; false while there is none.
    bool Accept()
    {
        if (peer_ < 0)
            peer_ = ::accept(listener_, nullptr, nullptr);
        return peer_ >= 0 && ::fcntl(peer_, F_SETFL, O_NONBLOCK) == 0;
    }
    // Appends what has arrived so far.
    void Drain(QByteArray &to) const
    {
        char buffer[65536];
        for (ssize_t n; (n = ::read(peer_, buffer, sizeof buffer)) > 0;)
            to.append(buffer, qsizetype(n));
    }

    QString error;

private:
    int listener_ = -1;
    int peer_ = -1;
};
const QString kChannelClosed = QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接");
} // namespace

class TestTransparent : public QObject
{
    Q_OBJECT
    TcpSimFixture f;

    TTransparentPage *Page() const { return Parts(f.form).Page2; }
    QStringList Memo2() const { return Page()->Memo2->Lines(); }
    QStringList SendLines() const { return Memo2().filter(" 发送数据："); }
    QStringList ReceiveLines() const { return Memo2().filter(" 收到数据："); }
    void SetRepeat(const QString &count) { Page()->ComboBox2->setCurrentText(count); }
    void SetHexMode(bool on)
    {
        if (Page()->CheckBox2->isChecked() != on)
            Page()->CheckBox2->click();
    }
    // Starts a batch with a click on "发送数据" and runs action once, from
    // the window messages that the batch lets through, as soon as `after`
    // bytes have gone out. Returns the byte count at that moment (-1: the
    // batch ended before).
    int64_t BatchWith(int64_t after, const std::function<void()> &action)
    {
        int64_t at = -1;
        QTimer during;
        during.setInterval(0);
        connect(&during, &QTimer::timeout, this, [&] {
            if (at < 0 && f.form->State.TxByteCount >= after) {
                at = f.form->State.TxByteCount;
                during.stop();
                action();
            }
        });
        during.start();
        Page()->Button8->click();
        return at;
    }

private slots:
    void init() { f.SetUp(); }
    void cleanup() { f.TearDown(); }

    void textModeRepeated()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Page()->Memo3->setPlainText("ABC");
        SetRepeat("10");
        Page()->Button8->click();
        QCOMPARE(f.form->State.TxByteCount, 30);
        const QStringList sends = SendLines();
        QCOMPARE(sends.size(), 1);
        QVERIFY2(sends[0].endsWith(" 发送数据：ABC[10次]"), qPrintable(sends[0]));
        QCOMPARE(Page()->Memo3->toPlainText(), QString());
        QCOMPARE(Page()->Memo6->toPlainText(), QString());
        QTRY_COMPARE(f.sim->Device().TransparentReceived(), QByteArray("ABC").repeated(10));
        QCOMPARE(f.sim->Device().RequestCount(), 0); // unframed
    }

    void hexModeInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("41 4 2") << "41 4 2" << QByteArray("AB") << " 发送数据：{41 42 }AB[1次]";
        QTest::newRow("odd last dropped") << "414" << QByteArray("A") << " 发送数据：{41 }A[1次]";
    }
    void hexModeInput()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, sent);
        QFETCH(QString, lineEnd);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        // Typed in text mode, then HEX mode switched on.
        Page()->Memo3->setPlainText(input);
        SetHexMode(true);
        QCOMPARE(Page()->GroupBox1->title(), QString("文字输入窗口[HEX模式]"));
        Page()->Button8->click();
        QCOMPARE(f.form->State.TxByteCount, sent.size());
        QCOMPARE(SendLines().size(), 1);
        QVERIFY2(SendLines()[0].endsWith(lineEnd), qPrintable(SendLines()[0]));
        QTRY_COMPARE(f.sim->Device().TransparentReceived(), sent);
    }

    // HEX mode is read anew for the send line: switched while the batch
    // runs (window messages run after each send), the line follows the
    // switch, while the bytes sent follow the mode the send began in.
    void sendLineReadsHexModeAnew_data()
    {
        QTest::addColumn<bool>("hexAtStart");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("switched on") << false << "AB" << " 发送数据：{41 42 }AB[1次]";
        QTest::newRow("switched off") << true << "4142" << " 发送数据：AB[1次]";
    }
    void sendLineReadsHexModeAnew()
    {
        QFETCH(bool, hexAtStart);
        QFETCH(QString, input);
        QFETCH(QString, lineEnd);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        SetHexMode(hexAtStart);
        Page()->Memo3->setPlainText(input);
        QTimer::singleShot(0, Page(), [this, hexAtStart] { SetHexMode(!hexAtStart); });
        Page()->Button8->click();
        QCOMPARE(Page()->CheckBox2->isChecked(), !hexAtStart);
        QCOMPARE(SendLines().size(), 1);
        QVERIFY2(SendLines()[0].endsWith(lineEnd), qPrintable(SendLines()[0]));
        QTRY_COMPARE(f.sim->Device().TransparentReceived(), QByteArray("AB"));
    }

    // The input poll logs what it takes at access level 1 only, after the
    // send's own dump.
    void pollLogsAtLevelOne_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("memo1");
        QTest::newRow("level 0") << 0 << QStringList();
        QTest::newRow("level 1") << 1 << QStringList({"下行：70 69 6E 67 ", "上行：70 69 6E 67 "});
        QTest::newRow("level 2") << 2 << QStringList();
    }
    void pollLogsAtLevelOne()
    {
        QFETCH(int, level);
        QFETCH(QStringList, memo1);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.form->State.AdminLevel = level;
        Parts(f.form).Timer1->start();
        Page()->Memo3->setPlainText("ping");
        Page()->Button8->click();
        QTRY_COMPARE(f.form->State.RxByteCount, 4);
        QCOMPARE(ReceiveLines().size(), 1);
        QCOMPARE(f.Memo1Lines(), memo1);
    }

    // Nothing to send: nothing is sent or logged and the input stays.
    void nothingToSend_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("hex");
        QTest::newRow("one hex digit") << "4" << true;
        QTest::newRow("blanks and one digit") << " 4 " << true;
        QTest::newRow("empty, text mode") << "" << false;
        QTest::newRow("empty, HEX mode") << "" << true;
    }
    void nothingToSend()
    {
        QFETCH(QString, input);
        QFETCH(bool, hex);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Page()->Memo3->setPlainText(input);
        SetHexMode(hex);
        Page()->Button8->click();
        QCOMPARE(f.form->State.TxByteCount, 0);
        QVERIFY(Memo2().isEmpty());
        QCOMPARE(Page()->Memo3->toPlainText(), input);
        QVERIFY(f.dialogs->calls.isEmpty());
        // A byte sent after it is the first the device sees.
        Page()->Memo3->setPlainText("Z");
        SetHexMode(false);
        Page()->Button8->click();
        QTRY_COMPARE(f.sim->Device().TransparentReceived(), QByteArray("Z"));
    }

    void channelClosed()
    {
        Page()->Memo3->setPlainText("ABC");
        Page()->Button8->click();
        QCOMPARE(f.dialogs->Infos(), QStringList{kChannelClosed});
        QCOMPARE(Page()->Memo3->toPlainText(), QString("ABC"));
        QVERIFY(Memo2().isEmpty());
        QCOMPARE(f.form->State.TxByteCount, 0);
    }

    // The serial port fails in the middle of a batch: the error box shows
    // the port's error, what was sent stays counted, and there is no send
    // line; the input stays.
    void serialSendFailsInBatch()
    {
        QString error;
        const std::unique_ptr<DtuSim> sim = DtuSim::StartPty(&error);
        QVERIFY2(sim, qPrintable(error));
        // The port goes before the simulator's pty, also when the test ends
        // early.
        const auto portFirst = qScopeGuard([this] { f.form->Channel.Serial.Close(); });
        f.form->Channel.Serial.DeviceName = sim->SlavePath();
        QVERIFY(OpenOrFail(f.form->Channel.Serial));
        QVERIFY(f.form->Channel.Serial.IsOpen());
        Page()->Memo3->setPlainText("ABC");
        SetRepeat("10000");
        BatchWith(30, [this] { f.form->Channel.Serial.Close(); });
        QCOMPARE(f.dialogs->Errors(), QStringList{"Device not opened."});
        const int64_t sent = f.form->State.TxByteCount;
        QVERIFY(sent >= 30 && sent < 30000 && sent % 3 == 0);
        QTRY_COMPARE(qint64(sim->Device().TransparentReceived().size()), qint64(sent));
        QVERIFY(SendLines().isEmpty());
        QCOMPARE(Page()->Memo3->toPlainText(), QString("ABC"));
    }

    // A serial line whose other end reads nothing: the send waits for it with
    // the window serving its messages, stops after 5 s without a word, and
    // the counter holds the bytes that went out, no more, no fewer.
    void blockedSerialLine()
    {
        int master = -1;
        int slave = -1;
        const QString path = OpenRawPty(master, slave, true);
        QVERIFY(!path.isEmpty());
        // The port first: the pty's number stays taken until the port has
        // removed its lock file.
        const auto closePty = qScopeGuard([&] {
            f.form->Channel.Serial.Close();
            ::close(master);
            ::close(slave);
        });
        f.form->Channel.Serial.DeviceName = path;
        QVERIFY(OpenOrFail(f.form->Channel.Serial));
        QVERIFY(f.form->Channel.Serial.IsOpen());
        QByteArray data;
        for (int i = 0; data.size() < 1024 * 1024; ++i)
            data += QByteArray::number(i) + ' ';
        Page()->Memo3->setPlainText(QString::fromLatin1(data));
        SetRepeat("1");
        // The longest gap between the ticks of a timer of the window's thread
        // while the send waits.
        QElapsedTimer clock;
        clock.start();
        qint64 longestGap = 0;
        {
            TimerGapProbe probe;
            Page()->Button8->click();
            longestGap = probe.LongestGap();
        }
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= TXComm::kSendTimeLimitMs - 100, qPrintable(QString::number(took)));
        QVERIFY2(longestGap < kLongestStandStillMs, qPrintable(QString::number(longestGap)));
        QVERIFY(f.dialogs->calls.isEmpty());
        QCOMPARE(SendLines().size(), 1);
        const qint64 counted = f.form->State.TxByteCount;
        QVERIFY2(counted > 0 && counted < data.size(), qPrintable(QString::number(counted)));
        // The other end reads now: it gets exactly the counted bytes, the
        // start of the data.
        QByteArray received;
        const auto drain = [&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                received.append(buffer, qsizetype(n));
        };
        QTRY_VERIFY_WITH_TIMEOUT((drain(), received.size() >= counted), 5000);
        QTest::qWait(300);
        drain();
        QCOMPARE(qint64(received.size()), counted);
        QVERIFY(data.startsWith(received));
    }

    // The poll feeds LineGet in work mode 0: one receive line per chunk.
    void receivedZeroByteInHexMode()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.sim->Device().SetTransparentAnswer(QByteArray("\x00\x41", 2));
        SetHexMode(true);
        Page()->Memo3->setPlainText("58");
        Page()->Button8->click();
        Parts(f.form).Timer1->start();
        QTRY_COMPARE(ReceiveLines().size(), 1);
        QVERIFY2(ReceiveLines()[0].endsWith(QString(" 收到数据：{00 41 }\x01" "A")), qPrintable(ReceiveLines()[0]));
        QCOMPARE(f.form->State.RxByteCount, 2);
        QTRY_COMPARE(Page()->StatusBar2->PanelText(0), QString("收：2字节，发:1字节"));
        QVERIFY(f.form->State.LineGet->RecvBuffer.isEmpty());
    }

    void echoShownBetweenRepetitions()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Parts(f.form).Timer1->start();
        Page()->Memo3->setPlainText("ping");
        SetRepeat("1");
        Page()->Button8->click();
        QTRY_COMPARE(f.form->State.RxByteCount, 4);
        QCOMPARE(ReceiveLines().size(), 1);
        QVERIFY(ReceiveLines()[0].endsWith(" 收到数据：ping"));
        // Bytes arriving in work mode 1 are dropped.
        f.form->State.WorkMode = 1;
        Page()->Memo3->setPlainText("pong");
        Page()->Button8->click();
        QTRY_COMPARE(f.sim->Device().TransparentReceived(), QByteArray("pingpong"));
        QTRY_COMPARE(f.sim->Stats().outputQueue, 0);
        QTest::qWait(300); // three poll ticks: the echo has come and gone
        QCOMPARE(f.form->State.RxByteCount, 4);
        QCOMPARE(ReceiveLines().size(), 1);
    }

    // Button7Click in the middle of a batch: the sends after it count from 0.
    void countersResetDuringBatch()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.form->State.RxByteCount = 7;
        Page()->Memo3->setPlainText("ABC");
        SetRepeat("10000"); // long enough for window messages in the middle
        const int64_t atReset = BatchWith(30, [this] { Page()->Button7->click(); });
        QVERIFY(atReset > 0 && atReset < 30000);
        QCOMPARE(f.form->State.TxByteCount, 30000 - atReset);
        QCOMPARE(f.form->State.RxByteCount, 0);
        QCOMPARE(SendLines().size(), 1);
    }

    // The main window closes in the middle of a batch: the batch ends with
    // the window messages it was serving, without a send line and with the
    // input kept; what went out stays counted, and the device gets exactly
    // that.
    void closingTheWindowEndsTheBatch()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Page()->Memo3->setPlainText("ABC");
        SetRepeat("10000");
        const int64_t atClose = BatchWith(30, [this] { f.form->close(); });
        QVERIFY(f.form->State.AbortWait);
        QVERIFY2(atClose > 0 && atClose < 30000, qPrintable(QString::number(atClose)));
        QCOMPARE(f.form->State.TxByteCount, atClose);
        QVERIFY(SendLines().isEmpty());
        QCOMPARE(Page()->Memo3->toPlainText(), QString("ABC"));
        QTRY_COMPARE(qint64(f.sim->Device().TransparentReceived().size()), qint64(atClose));
    }

    // A click on "发送数据" while a batch runs starts nothing: no batch
    // inside the batch, no second send line, no bytes beyond the one batch.
    void secondClickDuringABatchStartsNothing()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Page()->Memo3->setPlainText("AB");
        SetRepeat("1000");
        const int64_t atPress = BatchWith(2, [this] {
            const int64_t before = f.form->State.TxByteCount;
            Page()->Button8->click(); // same input, same count
            QCOMPARE(f.form->State.TxByteCount, before); // returned at once
        });
        QVERIFY(atPress > 0 && atPress < 2000); // inside the batch
        QCOMPARE(f.form->State.TxByteCount, 2000);
        QCOMPARE(SendLines().size(), 1);
        QVERIFY(f.dialogs->calls.isEmpty());
        QTRY_COMPARE(f.sim->Device().TransparentReceived().size(), 2000);
        // Once the batch has ended the button sends again.
        Page()->Memo3->setPlainText("AB");
        SetRepeat("1");
        Page()->Button8->click();
        QCOMPARE(f.form->State.TxByteCount, 2002);
        QCOMPARE(SendLines().size(), 2);
    }

    // A TCP peer that takes nothing: the socket holds at most its bound, each
    // send waits for room with the window's messages running (on the fake
    // clock here), up to 5 s, then drops what did not fit; the counter holds
    // what was handed to the socket, which is exactly what the peer gets
    // once it reads.
    void tcpPeerThatDoesNotRead()
    {
        StalledPeer peer(kStalledAddress);
        QVERIFY2(peer.IsListening(), qPrintable(peer.error));
        Parts(f.form).LinkPanel1->Edit8->setText(QString::fromLatin1(kStalledAddress));
        Parts(f.form).LinkPanel1->Button15Click();
        QTRY_VERIFY_WITH_TIMEOUT(f.form->Channel.Socket.IsConnected(), 5000);
        QTRY_VERIFY(peer.Accept());
        QByteArray data;
        for (int i = 0; data.size() < 100 * 1000; ++i)
            data += QByteArray::number(i) + ' ';
        Page()->Memo3->setPlainText(QString::fromLatin1(data));
        SetRepeat("100");
        // What the socket holds whenever the window's messages run.
        qint64 mostQueued = 0;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            mostQueued = std::max(mostQueued, f.form->Channel.Socket.Socket().bytesToWrite());
        });
        probe.start();
        {
            FakeClock clock;
            Page()->Button8->click();
            probe.stop();
            // The sends that found the socket full waited their 5 s each.
            QVERIFY2(clock.NowMs() >= TClientSocket::kSendTimeLimitMs, qPrintable(QString::number(clock.NowMs())));
            QVERIFY(clock.NowMs() <= 100 * (TClientSocket::kSendTimeLimitMs + 10));
        }
        QVERIFY2(mostQueued <= TClientSocket::kOutputQueueBytes, qPrintable(QString::number(mostQueued)));
        const qint64 counted = f.form->State.TxByteCount;
        QVERIFY2(counted > 0 && counted < 100 * data.size(), qPrintable(QString::number(counted)));
        QCOMPARE(SendLines().size(), 1);
        QVERIFY(f.dialogs->calls.isEmpty());
        QVERIFY(Page()->Memo3->toPlainText().isEmpty());
        // The peer reads now: the access code, then exactly the counted
        // bytes, beginning with the data.
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((peer.Drain(received), received.size() >= 6 + counted), 10000);
        QTest::qWait(300);
        peer.Drain(received);
        QCOMPARE(qint64(received.size()), 6 + counted);
        QVERIFY(received.mid(6).startsWith(data.left(1000)));
    }

    void keyFilters()
    {
        QPlainTextEdit *memo3 = Page()->Memo3;
        QTest::keyClicks(memo3, "4g1Z a");
        QCOMPARE(memo3->toPlainText(), QString("4g1Z a"));
        memo3->clear();
        SetHexMode(true);
        QTest::keyClicks(memo3, "4g1Z aF");
        QTest::keyClick(memo3, Qt::Key_Return);
        QCOMPARE(memo3->toPlainText(), QString("41aF"));
        QTest::keyClick(memo3, Qt::Key_Backspace);
        QCOMPARE(memo3->toPlainText(), QString("41a"));
        // Delete edits, even where the platform gives it the character 7F.
        memo3->moveCursor(QTextCursor::Start);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        QApplication::sendEvent(memo3, &del);
        QCOMPARE(memo3->toPlainText(), QString("1a"));
        // An input method's text is filtered as typed text is.
        memo3->moveCursor(QTextCursor::End);
        QInputMethodEvent typed(QString(), {});
        typed.setCommitString(QStringLiteral("中4g"));
        QApplication::sendEvent(memo3, &typed);
        QCOMPARE(memo3->toPlainText(), QString("1a4"));
        SetHexMode(false);
        QCOMPARE(Page()->GroupBox1->title(), QString("文字输入窗口(文本模式)"));
        QInputMethodEvent typedText(QString(), {});
        typedText.setCommitString(QStringLiteral("中"));
        QApplication::sendEvent(memo3, &typedText);
        QCOMPARE(memo3->toPlainText(), QString("1a4中"));
        // Ticked by code, the box changes the caption too.
        Page()->CheckBox2->setChecked(true);
        QCOMPARE(Page()->GroupBox1->title(), QString("文字输入窗口[HEX模式]"));
        Page()->CheckBox2->setChecked(false);

        QLineEdit *edit3 = Page()->Edit3;
        QTest::keyClicks(edit3, "aG4");
        QCOMPARE(edit3->text(), QString("4"));
        QTest::keyClicks(edit3, "BC");
        QCOMPARE(edit3->text(), QString("4B")); // at most two characters
    }

    void hexPreviewAndAddHexCharacter()
    {
        TTransparentPage *page = Page();
        QVERIFY(page->Memo6->isHidden());
        QVERIFY(page->Edit3->isHidden());
        QVERIFY(page->Button1->isHidden());
        page->Memo3->setPlainText("AB\nC");
        QCOMPARE(page->Memo6->toPlainText(), QString("41420D0A43"));
        page->Edit3->setText("44");
        page->Button1->click();
        QCOMPARE(page->Memo3->toPlainText(), QString("AB\nCD"));
        QCOMPARE(page->Edit3->text(), QString("44"));
        QCOMPARE(page->Memo6->toPlainText(), QString("41420D0A4344"));
    }

    // Showing the page (or the control page) selects the main channel; with
    // the serial port closed the device is not told.
    void pageShowSelectsMainChannel_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("TabSheet2") << int(TForm1::kTabSheet2);
        QTest::newRow("TabSheet3") << int(TForm1::kTabSheet3);
    }
    void pageShowSelectsMainChannel()
    {
        QFETCH(int, tab);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.form->SetExTabShown(true);
        f.form->State.MainChannel = 3;
        f.form->State.CurChannel = 0;
        Parts(f.form).PageControl1->setCurrentIndex(tab);
        QCOMPARE(f.form->State.CurChannel, 3);
        QCOMPARE(f.sim->Device().RequestCount(), 0);
        QVERIFY(f.dialogs->calls.isEmpty());
    }

    void exParamPageShowRefreshesHexPreview()
    {
        Page()->Memo3->setPlainText("AB");
        Page()->Memo6->clear();
        f.form->SetExTabShown(true);
        Parts(f.form).PageControl1->setCurrentIndex(TForm1::kTabSheet5);
        QCOMPARE(Page()->Memo6->toPlainText(), QString("4142"));
    }

    // The repeat count is picked from the list, never typed: keys that type
    // (on the box or in its open list) change nothing, arrows still pick.
    void repeatCountTakesPicksOnly()
    {
        QComboBox *box = Page()->ComboBox2;
        Parts(f.form).PageControl1->setCurrentIndex(TForm1::kTabSheet2);
        box->setFocus();
        CheckTakesPicksOnly(box);
    }

    void layout()
    {
        TTransparentPage *page = Page();
        QCOMPARE(Parts(f.form).PageControl1->widget(TForm1::kTabSheet2), page);
        QCOMPARE(page->GroupBox3->title(), QString("对话显示窗口"));
        QCOMPARE(page->GroupBox1->title(), QString("文字输入窗口"));
        QCOMPARE(page->ComboBox2->currentText(), QString("1"));
        QCOMPARE(page->ComboBox2->count(), 6);
        QVERIFY(!page->ComboBox2->isEditable());
        QCOMPARE(page->CheckBox2->isChecked(), false);
        QCOMPARE(page->StatusBar2->PanelCount(), 1);
    }
};

QTEST_MAIN(TestTransparent)
#include "test_transparent.moc"
