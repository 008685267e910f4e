// End to end: the program's requests reach a real Modbus RTU slave
// (libmodbus, on a pseudo-terminal), which answers; the value lines and the
// data record come out of its replies. The hostile line puts a device end
// between the two that paces the replies like a 9600-baud line and spoils
// some of them.
#include "common/codepage.h"
#include "plessard/datarecord.h"
#include "tools/modbussim/modbussim.h"
#include "tests/support/windowparts.h"
#include "tests/plessard/pacedline.h"
#include "plessard/transmitter.h"
#include "plessard/unit1.h"
#include "plessard/switchtimer.h"
#include "tests/plessard/windowtest.h"
#include "plessard/xcomm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
QByteArray Bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

QString Dt()
{
    return QLatin1Char('[') + DateTimeText(kWhen);
}

// The first request that reached the slave, in hex; "<none>" when none came
// within five seconds (the slave records a request after its reply, so the
// reply may be shown before the request is there to see).
QByteArray FirstRequest(const ModbusSim &sim)
{
    QElapsedTimer waited;
    waited.start();
    while (sim.RequestCount() == 0 && waited.elapsed() < 5000)
        QTest::qWait(5);
    const std::vector<std::vector<uint8_t>> requests = sim.Requests();
    return requests.empty() ? QByteArray("<none>") : Bytes(requests.front()).toHex(' ');
}
} // namespace

class TestLink : public WindowTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workedExamples_data();
    void workedExamples();
    void transmitter17();
    void broadcastIsNotAnswered();
    void firstReplyReplacesPreviousRecord();
    void recordFollowsEveryReply();
    void timedCollectionPeriodOne();
    void hiddenReadAllData();
    void hiddenReadCurrents();
    void simulatorGoesAway();
    void simulatorProgram();
    void hostileLine_data();
    void hostileLine();
    void adapterPieces_data();
    void adapterPieces();
    void strayBytesBeforeTheReply_data();
    void strayBytesBeforeTheReply();
    void cutReplyThenARequest();

private:
    // The receive lines of the line log.
    QStringList ReceiveLines() const;
    void Open(ModbusSim &sim);

    // A simulator that lives until the window is gone (see NewSim).
    ModbusSim &NewSim(int address);
    // Holds the slave side of a pty until the window is gone (PtyHold), for a
    // line whose other end goes first; before the port opens it.
    void HoldPty(const QString &slavePath);

    std::vector<std::unique_ptr<ModbusSim>> sims_;
    std::vector<std::unique_ptr<PtyHold>> holds_;
};

void TestLink::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Plessard"));
}

void TestLink::init()
{
    OpenWindow();
}

void TestLink::cleanup()
{
    form_.reset();
    sims_.clear();
    holds_.clear();
    QVERIFY(dialogs_->calls.isEmpty() || QTest::currentTestFailed());
    LeaveFolder();
}

ModbusSim &TestLink::NewSim(int address)
{
    // The system may give a closed pseudo-terminal's number to a new one at
    // once; a port still open on the old one would keep the new one's lock.
    sims_.push_back(std::make_unique<ModbusSim>(address));
    return *sims_.back();
}

void TestLink::HoldPty(const QString &slavePath)
{
    holds_.push_back(std::make_unique<PtyHold>(slavePath));
    QVERIFY2(holds_.back()->IsValid(), qPrintable(slavePath));
}

void TestLink::Open(ModbusSim &sim)
{
    Parts(form_).Edit1->setText(QString::fromStdString(sim.SlavePath()));
    QTest::mouseClick(Parts(form_).Button6, Qt::LeftButton);
    QVERIFY(Parts(form_).XComm1->Opened());
    QCOMPARE(form_->PanelText(1),
             QString::fromStdString(sim.SlavePath()) + QStringLiteral("打开成功,BaudRate=9600,参数=8N1"));
}

void TestLink::workedExamples_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<uint>("valueBits");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("csq");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("value"); // after the date-time

    QTest::newRow("value alone") << false << 0x3FC00000u << 360 << 23 << 1
                                 << QByteArray::fromHex("01030016000225CF")
                                 << QByteArray::fromHex("0103043FC00000F61B")
                                 << "] 01号变送器  液位/压力数值= 1.50";
    QTest::newRow("with extra info") << true << 0x3FC00000u << 360 << 23 << 1
                                     << QByteArray::fromHex("010300160005640D")
                                     << QByteArray::fromHex("01030A3FC0000001680017000155A0")
                                     << "] 01号变送器  液位/压力数值= 1.50 电池电压= 3.60V 信号质量CSQ=23 压力报警！";
    QTest::newRow("both alarms, FFFF registers")
        << true << 0xC0000000u << 0xFFFF << 0xFFFF << 0xFF03 << QByteArray::fromHex("010300160005640D")
        << QByteArray() // checked through the line only
        << "] 01号变送器  液位/压力数值=-2.00 电池电压=655.35V 信号质量CSQ=65535 压力报警！ 电池电压低报警！";
    QTest::newRow("no alarm") << true << 0x42F6E979u << 0 << 0 << 0 << QByteArray::fromHex("010300160005640D")
                              << QByteArray()
                              << "] 01号变送器  液位/压力数值=123.46 电池电压= 0.00V 信号质量CSQ=0";
    QTest::newRow("not a number") << false << 0x7FC00000u << 0 << 0 << 0
                                  << QByteArray::fromHex("01030016000225CF") << QByteArray()
                                  << "] 01号变送器  液位/压力数值=  NAN";
    QTest::newRow("-INF") << false << 0xFF800000u << 0 << 0 << 0 << QByteArray::fromHex("01030016000225CF")
                          << QByteArray() << "] 01号变送器  液位/压力数值= -INF";
}

void TestLink::workedExamples()
{
    QFETCH(bool, extended);
    QFETCH(uint, valueBits);
    QFETCH(int, battery);
    QFETCH(int, csq);
    QFETCH(int, flags);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, value);

    ModbusSim &sim = NewSim(1);
    sim.SetValueBits(valueBits);
    sim.SetBattery(uint16_t(battery));
    sim.SetCsq(uint16_t(csq));
    sim.SetFlags(uint16_t(flags));
    Open(sim);
    Parts(form_).exinfo->setChecked(extended);
    QTest::mouseClick(Parts(form_).Button1, Qt::LeftButton);

    QTRY_COMPARE(sim.RequestCount(), size_t(1));
    QCOMPARE(FirstRequest(sim), request.toHex(' '));
    // The running poll takes the reply.
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    QCOMPARE(Lines(Parts(form_).Memo2).first(), Dt() + value);
    const QStringList log = Lines(Parts(form_).Memo1);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), Dt() + QStringLiteral("] 发送: ") + StrToHexSpaced(request));
    QVERIFY(log.at(1).startsWith(Dt() + QStringLiteral("] 接收: ")));
    if (!reply.isEmpty())
        QCOMPARE(log.at(1), Dt() + QStringLiteral("] 接收: ") + StrToHexSpaced(reply));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(Dt() + value) + "\r\n");
}

void TestLink::transmitter17()
{
    ModbusSim &sim = NewSim(17);
    Open(sim);
    Parts(form_).ComboBox1->setCurrentIndex(17);
    form_->Button1Click();
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    QCOMPARE(FirstRequest(sim), QByteArray::fromHex("110300160002275F").toHex(' '));
    QCOMPARE(Lines(Parts(form_).Memo2).first(), Dt() + QStringLiteral("] 17号变送器  液位/压力数值= 1.50"));
}

void TestLink::broadcastIsNotAnswered()
{
    ModbusSim &sim = NewSim(1);
    Open(sim);
    Parts(form_).ComboBox1->setCurrentIndex(0);
    form_->Button1Click();
    // The slave has handled the broadcast (and would have answered by now).
    QTRY_COMPARE(sim.RequestCount(), size_t(1));
    QCOMPARE(FirstRequest(sim), QByteArray::fromHex("000300160002241E").toHex(' '));

    Parts(form_).ComboBox1->setCurrentIndex(1);
    form_->Button1Click();
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    // The only reply is transmitter 1's.
    QCOMPARE(Lines(Parts(form_).Memo2).first(), Dt() + QStringLiteral("] 01号变送器  液位/压力数值= 1.50"));
    const QStringList log = Lines(Parts(form_).Memo1);
    QCOMPARE(log, QStringList({Dt() + "] 发送: 00 03 00 16 00 02 24 1E ", Dt() + "] 发送: 01 03 00 16 00 02 25 CF ",
                               Dt() + "] 接收: 01 03 04 3F C0 00 00 F6 1B "}));
}

void TestLink::firstReplyReplacesPreviousRecord()
{
    {
        QFile old(QStringLiteral("DataLog.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous run 1\r\nprevious run 2\r\nprevious run 3\r\n");
    }
    ModbusSim &sim = NewSim(1);
    Open(sim);
    form_->Button1Click();
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")),
             ToAnsi(Dt() + QStringLiteral("] 01号变送器  液位/压力数值= 1.50")) + "\r\n");
    // The previous run's record is kept beside it.
    QCOMPARE(FileBytes(QStringLiteral("DataLog-20240105-130405.txt")),
             QByteArray("previous run 1\r\nprevious run 2\r\nprevious run 3\r\n"));
}

void TestLink::recordFollowsEveryReply()
{
    ModbusSim &sim = NewSim(1);
    Open(sim);
    Parts(form_).exinfo->setChecked(true);
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        sim.SetCsq(uint16_t(10 + i));
        form_->Button1Click();
        QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), i + 1);
        expected += ToAnsi(Lines(Parts(form_).Memo2).last()) + "\r\n";
        QVERIFY(Lines(Parts(form_).Memo2).last().contains(QStringLiteral("信号质量CSQ=%1").arg(10 + i)));
        QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), expected);
        if (i == 2) {
            // The user writes a note into the data memo: it goes into the
            // record with the next reply.
            Parts(form_).Memo2->moveCursor(QTextCursor::End);
            QTest::keyClicks(Parts(form_).Memo2, QStringLiteral(" note"));
            expected.chop(2);
            expected += ToAnsi(QStringLiteral(" note")) + "\r\n";
        }
    }
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), Parts(form_).DataRecord->WholeText());
}

void TestLink::timedCollectionPeriodOne()
{
    ModbusSim &sim = NewSim(1);
    Open(sim);
    Parts(form_).Edit3->setText(QStringLiteral("1"));
    QTest::mouseClick(Parts(form_).Button4, Qt::LeftButton);
    QCOMPARE(Parts(form_).Timer2->Interval(), 60000);
    QVERIFY(Parts(form_).Timer2->Running());
    QCOMPARE(sim.RequestCount(), size_t(0)); // the first request waits a full period

    form_->Timer2Timer(); // the period is over
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    QCOMPARE(sim.RequestCount(), size_t(1));
    QCOMPARE(Lines(Parts(form_).Memo2).first(), Dt() + QStringLiteral("] 01号变送器  液位/压力数值= 1.50"));
    form_->Timer2Timer();
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 2);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")).count("\r\n"), 2);
}

void TestLink::hiddenReadAllData()
{
    ModbusSim &sim = NewSim(1);
    Parts(form_).Edit1->setText(QString::fromStdString(sim.SlavePath()));
    form_->Button2Click(); // opens the port itself
    QVERIFY(Parts(form_).XComm1->Opened());
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    QCOMPARE(FirstRequest(sim), QByteArray::fromHex("010300160006240C").toHex(' '));
    // 17 bytes: the value alone.
    QCOMPARE(Lines(Parts(form_).Memo2).first(), Dt() + QStringLiteral("] 01号变送器  液位/压力数值= 1.50"));
    QCOMPARE(Lines(Parts(form_).Memo1).value(0), QStringLiteral("send:01 03 00 16 00 06 24 0C "));
    QVERIFY2(Lines(Parts(form_).Memo1).value(1).contains(QStringLiteral("接收: 01 03 0C 3F C0")),
             qPrintable(Lines(Parts(form_).Memo1).join(QLatin1Char('\n'))));
}

void TestLink::hiddenReadCurrents()
{
    ModbusSim &sim = NewSim(1);
    const int registers[8] = {2000, 2001, 0, 500, 65535, 1, 250, 1000};
    for (int k = 0; k < 8; ++k)
        sim.SetRegister(k, uint16_t(registers[k]));
    Parts(form_).Edit1->setText(QString::fromStdString(sim.SlavePath()));
    Parts(form_).Timer1->SetEnabled(false); // the handler's own wait takes the reply
    form_->Button3Click();
    QCOMPARE(FirstRequest(sim), QByteArray::fromHex("010300000008440C").toHex(' '));
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList({"send:01 03 00 00 00 08 44 0C ", "I1：4", "I2：4.002", "I3：0",
                                               "I4：1", "I5：131.07", "I6：0.002", "I7：0.5", "I8：2"}));
    QVERIFY(!Parts(form_).XComm1->Opened()); // closed afterwards
}

void TestLink::simulatorGoesAway()
{
    auto sim = std::make_unique<ModbusSim>(1);
    HoldPty(QString::fromStdString(sim->SlavePath()));
    Open(*sim);
    sim.reset();
    QTRY_VERIFY(!Parts(form_).XComm1->Opened());
    form_->Button1Click();
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList{QStringLiteral("串口未打开!")});
}

void TestLink::simulatorProgram()
{
    // The command-line simulator of the demo: prints its port, serves the
    // values it was given until it is stopped.
    QProcess sim;
    sim.start(QStringLiteral(CORV_BINARY_DIR "/tools/modbussim/modbussim"),
              {"--address", "3", "--value", "2.5", "--battery", "4.2", "--csq", "31", "--flags", "2"});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY(sim.canReadLine());
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY(port.startsWith(QStringLiteral("/dev/")));
    HoldPty(port);

    Parts(form_).Edit1->setText(port);
    form_->Button6Click();
    QVERIFY(Parts(form_).XComm1->Opened());
    Parts(form_).ComboBox1->setCurrentIndex(3);
    Parts(form_).exinfo->setChecked(true);
    form_->Button1Click();
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 1);
    QCOMPARE(Lines(Parts(form_).Memo2).first(),
             Dt() + QStringLiteral("] 03号变送器  液位/压力数值= 2.50 电池电压= 4.20V 信号质量CSQ=31 电池电压低报警！"));

    sim.terminate();
    QVERIFY(sim.waitForFinished());
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QTRY_VERIFY(!Parts(form_).XComm1->Opened()); // the line went down with it
}

namespace {
// A busy process on one CPU: a machine with many cores feels one busy
// process only where it runs, so the thread that is to feel it is put on the
// same CPU.
class BusySibling
{
public:
    explicit BusySibling(int cpu)
    {
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Nothing but a busy loop here (the parent has threads): it ends
            // by SIGKILL.
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof one, &one);
            volatile unsigned long n = 0;
            for (;;)
                n = n + 1;
        }
    }
    ~BusySibling()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    BusySibling(const BusySibling &) = delete;
    BusySibling &operator=(const BusySibling &) = delete;

    bool IsRunning() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};
} // namespace

QStringList TestLink::ReceiveLines() const
{
    QStringList out;
    for (const QString &l : Lines(Parts(form_).Memo1))
        if (l.contains(QStringLiteral("] 接收: ")))
            out << l;
    return out;
}

void TestLink::hostileLine_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::newRow("idle machine") << false;
    QTest::newRow("busy sibling processes") << true;
}

void TestLink::hostileLine()
{
    QFETCH(bool, loaded);
    using Fault = PacedLine::Fault;
    // Loaded, the device end's thread takes its turns with a busy process
    // on one CPU, like any other thread of a busy machine: the bytes of a
    // reply come late and with gaps, while the program runs as it may.
    const int cpu = loaded ? std::max(0, ::sched_getcpu()) : -1;
    std::vector<std::unique_ptr<BusySibling>> busy;
    for (int i = 0; loaded && i < 2; ++i) {
        busy.push_back(std::make_unique<BusySibling>(cpu));
        QVERIFY(busy.back()->IsRunning());
    }
    ModbusSim &sim = NewSim(1);
    PacedLine line(sim.SlavePath(), 1042, 1, cpu);
    QVERIFY(line.IsValid());
    HoldPty(line.SlavePath()); // the line goes before the window
    Parts(form_).Edit1->setText(line.SlavePath());
    form_->Button6Click();
    QVERIFY(Parts(form_).XComm1->Opened());

    // What each exchange is; the good ones are those the record must hold.
    enum Kind { Good, Paused, PolledInside, Broadcast, BadCrc, OtherAddress, OtherFunction, Exception, CutShort,
                NoiseReply, Flood };
    std::vector<Kind> plan;
    for (Kind k : {Good, Paused, PolledInside, Broadcast, BadCrc, OtherAddress, OtherFunction, Exception, CutShort,
                   NoiseReply})
        plan.insert(plan.end(), k == Good ? 10 : k == NoiseReply ? 2 : 3, k);
    plan.push_back(Flood);
    std::mt19937 random(7);
    std::shuffle(plan.begin(), plan.end(), random);

    const QString dt = Dt();
    QStringList record;
    int jobs = 0;
    int laggedCount = 0;
    // Longest pause between two bytes that keeps bytes that answer no
    // request in one piece for certain: the gap is 3646 us at 9600 baud 8N1,
    // less what the system may take to hand a byte over.
    constexpr qint64 kLagUs = 2900;
    for (size_t i = 0; i < plan.size(); ++i) {
        const Kind kind = plan[i];
        const QString what = QStringLiteral("exchange %1, kind %2").arg(i).arg(int(kind));
        const float value = float(i) + 0.25f;
        const bool extended = i % 2 == 0;
        sim.SetValue(value);
        sim.SetCsq(uint16_t(i));
        sim.SetFlags(0);
        // The log holds this exchange's lines only (the last one has gone
        // through the poll whole).
        Parts(form_).Memo1->clear();

        PacedLine::Exchange how;
        how.startDelayUs = int(random() % 20000);
        switch (kind) {
        case Paused: // a pause of about two characters, short of the gap
            how.pauseAfter = 2 + int(random() % 5);
            how.pauseUs = 1000;
            break;
        case Broadcast: how.fault = Fault::BroadcastAsOne; break;
        case BadCrc: how.fault = Fault::CorruptCrc; break;
        case OtherAddress: how.fault = Fault::OtherAddress; break;
        case OtherFunction: how.fault = Fault::OtherFunction; break;
        case Exception: how.fault = Fault::Exception; break;
        case CutShort: how.fault = Fault::CutShort; break;
        case NoiseReply:
            how.fault = Fault::NoiseInstead;
            how.noiseBytes = 40 + int(random() % 200);
            break;
        default: break;
        }
        if (kind == Flood) {
            line.Flood(600);
        } else {
            line.Expect(how);
            Parts(form_).ComboBox1->setCurrentIndex(kind == Broadcast ? 0 : 1);
            Parts(form_).exinfo->setChecked(extended);
            form_->Button1Click();
        }
        if (kind == PolledInside) {
            // A poll while the reply is on the line, six bytes in (unless the
            // test was held up for the whole reply).
            QElapsedTimer waited;
            waited.start();
            while (line.WrittenInCurrent() < 6 && line.Done() == jobs) {
                QVERIFY2(waited.elapsed() < 5000, qPrintable(what));
                QCoreApplication::processEvents();
            }
            if (line.Done() != jobs)
                qInfo("%s: the reply was over before the poll", qPrintable(what));
            form_->Timer1Timer();
        }
        QTRY_COMPARE(line.Done(), jobs + 1);
        ++jobs;
        const QList<PacedLine::Sent> jobsSent = line.SentJobs();
        QCOMPARE(jobsSent.size(), jobs);
        const PacedLine::Sent sent = jobsSent.last();
        // Bytes that begin the answer to the request are one reply however
        // the machine delays them (short of the byte time-out). Bytes that
        // cannot begin it end on the quiet line: a stall of the device end's
        // thread inside them (on a real line a broken frame) may rightly cut
        // them in two, each part with its reason.
        const bool answers = kind != OtherAddress && kind != OtherFunction && kind != NoiseReply && kind != Flood;
        const bool lagged = kind != Flood && kind != NoiseReply && sent.worstGapUs >= kLagUs;
        if (lagged) {
            qInfo("%s: the device end lagged %lld us inside the reply", qPrintable(what),
                  static_cast<long long>(sent.worstGapUs));
            ++laggedCount;
        }
        if (answers)
            QVERIFY2(sent.worstGapUs < kReplyByteTimeoutUs,
                     qPrintable(what + QStringLiteral(": the device end stalled for the whole byte time-out")));
        // The running poll has taken everything (a reply cut short ends with
        // the byte time-out).
        QTest::qWait(20);
        QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), qint64(0));
        QTest::qWait(10);
        QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), qint64(0));

        const QStringList received = ReceiveLines();
        QVERIFY2(!received.isEmpty(), qPrintable(what));
        const QString last = received.last();
        const QString logged = dt + QStringLiteral("] 接收: ") + StrToHexSpaced(sent.bytes);
        QString reason;
        switch (kind) {
        case BadCrc: reason = QStringLiteral("CRC错误"); break;
        case OtherAddress: reason = QStringLiteral("地址不符"); break;
        case OtherFunction: reason = QStringLiteral("功能码不符"); break;
        case Exception: reason = QStringLiteral("异常响应 02"); break;
        case CutShort: reason = QStringLiteral("不完整"); break;
        default: break;
        }
        if (answers || !lagged) {
            if (kind != NoiseReply && kind != Flood)
                QCOMPARE(last, logged + reason);
        }
        if (kind == NoiseReply || kind == Flood || lagged) {
            // Noise is no reading: every line it made gives its reason.
            for (const QString &l : received)
                if (!answers || !reason.isEmpty())
                    QVERIFY2(!l.endsWith(QLatin1Char(' ')), qPrintable(what + QStringLiteral(": ") + l));
        }
        if (kind == Exception)
            QCOMPARE(sent.bytes.toHex(' '), QByteArray("01 83 02 c0 f1"));
        if (reason.isEmpty() && answers) {
            QString expected = dt + QStringLiteral("] 01号变送器  液位/压力数值=") + QString::asprintf("%5.2f", value);
            if (extended)
                expected += QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=%1").arg(i);
            record << expected;
        }
        QCOMPARE(Lines(Parts(form_).Memo2), record);
    }
    // The record holds exactly the good readings, in order.
    QCOMPARE(record.size(), 19);
    if (loaded)
        qInfo("%d of %d replies came with a gap of %lld us or more", laggedCount, jobs, static_cast<long long>(kLagUs));
    else
        QVERIFY2(laggedCount <= 4, "the device end could not keep the pace of the line on this machine");
    QByteArray file;
    for (const QString &r : record)
        file += ToAnsi(r) + "\r\n";
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), file);
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestLink::adapterPieces_data()
{
    QTest::addColumn<QList<int>>("sizes"); // taken in turn
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("lateMs"); // >= 0: the first reply's last piece comes this late
    QTest::newRow("1-byte pieces 16 ms apart") << QList<int>{1} << 16 << -1;
    QTest::newRow("8-byte pieces 16 ms apart") << QList<int>{8} << 16 << -1;
    QTest::newRow("1 to 8 bytes 40 ms apart") << QList<int>{3, 1, 8, 5, 2, 7, 4, 6} << 40 << -1;
    QTest::newRow("1 to 8 bytes 100 ms apart") << QList<int>{2, 6, 1, 8, 3} << 100 << -1;
    QTest::newRow("last piece after the byte time-out") << QList<int>{8} << 16 << 1000;
}

void TestLink::adapterPieces()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, gapMs);
    QFETCH(int, lateMs);
    ModbusSim &sim = NewSim(1);
    PacedLine line(sim.SlavePath());
    QVERIFY(line.IsValid());
    HoldPty(line.SlavePath()); // the line goes before the window
    Parts(form_).Edit1->setText(line.SlavePath());
    form_->Button6Click();
    QVERIFY(Parts(form_).XComm1->Opened());

    const QString dt = Dt();
    QStringList record;
    for (int i = 0; i < 3; ++i) {
        const QString what = QStringLiteral("reply %1").arg(i);
        const float value = float(i) + 0.5f;
        const bool extended = i != 1;
        sim.SetValue(value);
        sim.SetCsq(uint16_t(30 + i));
        PacedLine::Exchange how;
        how.startDelayUs = 5000;
        how.pieceSizes.assign(sizes.begin(), sizes.end());
        how.pieceGapUs = gapMs * 1000;
        const bool late = i == 0 && lateMs >= 0;
        if (late)
            how.lastGapUs = lateMs * 1000;
        const qsizetype before = ReceiveLines().size();
        line.Expect(how);
        Parts(form_).exinfo->setChecked(extended);
        form_->Button1Click(); // the running poll takes the reply
        QTRY_COMPARE_WITH_TIMEOUT(line.Done(), i + 1, 10000);
        const QList<PacedLine::Sent> sent = line.SentJobs();
        QCOMPARE(sent.size(), i + 1);
        const QByteArray bytes = sent.last().bytes;
        QCOMPARE(bytes.size(), extended ? 15 : 9);
        QTest::qWait(20);
        QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), qint64(0));

        const QStringList received = ReceiveLines().mid(before);
        if (late) {
            // The last piece came after the byte time-out: what came before
            // it is a reply cut short, the piece bytes that begin no reply.
            const int last = sizes.first() * int((bytes.size() - 1) / sizes.first());
            QCOMPARE(received, QStringList({dt + "] 接收: " + StrToHexSpaced(bytes.left(last)) + "不完整",
                                            dt + "] 接收: " + StrToHexSpaced(bytes.mid(last)) + "不完整"}));
        } else {
            QCOMPARE(received, QStringList{dt + "] 接收: " + StrToHexSpaced(bytes)});
            QString expected = dt + QStringLiteral("] 01号变送器  液位/压力数值=") + QString::asprintf("%5.2f", value);
            if (extended)
                expected += QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=%1 压力报警！").arg(30 + i);
            record << expected;
        }
        // One value line and one record line for each good reply.
        QVERIFY2(Lines(Parts(form_).Memo2) == record, qPrintable(what));
    }
    QByteArray file;
    for (const QString &r : record)
        file += ToAnsi(r) + "\r\n";
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), file);
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestLink::strayBytesBeforeTheReply_data()
{
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<int>("leadMs");       // 0: in the same write as the reply's first bytes
    QTest::addColumn<QList<int>>("sizes"); // the reply in pieces 16 ms apart; empty: at the line's pace
    const QList<int> pace;
    QTest::newRow("01 300 ms before") << QByteArray::fromHex("01") << 300 << pace;
    QTest::newRow("AA 300 ms before") << QByteArray::fromHex("AA") << 300 << pace;
    QTest::newRow("01 03 300 ms before") << QByteArray::fromHex("0103") << 300 << pace;
    QTest::newRow("01 450 ms before, in pieces") << QByteArray::fromHex("01") << 450 << QList<int>{8};
    QTest::newRow("00 right before") << QByteArray::fromHex("00") << 0 << pace;
    QTest::newRow("FF right before") << QByteArray::fromHex("FF") << 0 << pace;
    QTest::newRow("01 right before") << QByteArray::fromHex("01") << 0 << pace;
    QTest::newRow("5A 13 77 right before") << QByteArray::fromHex("5A1377") << 0 << pace;
    QTest::newRow("00 in the first piece") << QByteArray::fromHex("00") << 0 << QList<int>{8};
    QTest::newRow("00 and the address in a piece") << QByteArray::fromHex("00") << 0 << QList<int>{1, 8};
    QTest::newRow("5A 13 77 in the first piece") << QByteArray::fromHex("5A1377") << 0 << QList<int>{5, 4};
    // Noise as long as an exception reply, ending on the reply's address.
    QTest::newRow("00 80 00 00 and the whole reply in one write")
        << QByteArray::fromHex("00800000") << 0 << QList<int>{64};
    QTest::newRow("00 80 00 00 and the address in one write, the rest at the line's pace")
        << QByteArray::fromHex("00800000") << 0 << pace;
    QTest::newRow("00 80 00 00 and the address in one write, the rest 16 ms later")
        << QByteArray::fromHex("00800000") << 0 << QList<int>{1, 64};
    QTest::newRow("01 83 00 00 in the first piece") << QByteArray::fromHex("01830000") << 0 << QList<int>{8};
}

void TestLink::strayBytesBeforeTheReply()
{
    // Bytes that are not the reply come between the request and the
    // transmitter's reply: each reading is still recorded, the bytes before
    // it are logged as bytes of no reply.
    QFETCH(QByteArray, lead);
    QFETCH(int, leadMs);
    QFETCH(QList<int>, sizes);
    ModbusSim &sim = NewSim(1);
    PacedLine line(sim.SlavePath());
    QVERIFY(line.IsValid());
    Parts(form_).Edit1->setText(line.SlavePath());
    form_->Button6Click();
    QVERIFY(Parts(form_).XComm1->Opened());

    const QString dt = Dt();
    QStringList record;
    for (int i = 0; i < 2; ++i) {
        const bool extended = i == 1;
        const float value = float(i) + 1.25f;
        sim.SetValue(value);
        sim.SetCsq(uint16_t(40 + i));
        PacedLine::Exchange how;
        how.startDelayUs = 3000;
        how.lead = lead;
        how.leadUs = leadMs * 1000;
        how.pieceSizes.assign(sizes.begin(), sizes.end());
        how.pieceGapUs = 16000;
        line.Expect(how);
        const qsizetype before = ReceiveLines().size();
        Parts(form_).exinfo->setChecked(extended);
        form_->Button1Click(); // the running poll takes the reply
        QTRY_COMPARE(line.Done(), i + 1);
        const QByteArray reply = line.SentJobs().last().bytes;
        QCOMPARE(reply.size(), extended ? 15 : 9);
        if (i == 0)
            QCOMPARE(reply.toHex(' '), QByteArray("01 03 04 3f a0 00 00 f6 05")); // 1.25
        QTest::qWait(20);
        QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), qint64(0));
        QCOMPARE(ReceiveLines().mid(before), QStringList({dt + "] 接收: " + StrToHexSpaced(lead) + "不完整",
                                                           dt + "] 接收: " + StrToHexSpaced(reply)}));
        QString expected = dt + QStringLiteral("] 01号变送器  液位/压力数值=") + QString::asprintf("%5.2f", value);
        if (extended)
            expected += QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=%1 压力报警！").arg(40 + i);
        record << expected;
        QCOMPARE(Lines(Parts(form_).Memo2), record);
    }
    QByteArray file;
    for (const QString &r : record)
        file += ToAnsi(r) + "\r\n";
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), file);
}

void TestLink::cutReplyThenARequest()
{
    // The transmitter breaks off its reply; the user asks again at once
    // (well within the byte time-out). The reply cut short is reported as
    // such, and the next one is read on its own.
    ModbusSim &sim = NewSim(1);
    sim.SetValue(1.5f);
    PacedLine line(sim.SlavePath());
    QVERIFY(line.IsValid());
    Parts(form_).Edit1->setText(line.SlavePath());
    form_->Button6Click();
    QVERIFY(Parts(form_).XComm1->Opened());
    PacedLine::Exchange cut;
    cut.fault = PacedLine::Fault::CutShort;
    line.Expect(cut);
    QTest::mouseClick(Parts(form_).Button1, Qt::LeftButton);
    QTRY_COMPARE(line.Done(), 1);
    const QByteArray shortReply = line.SentJobs().last().bytes;
    QCOMPARE(shortReply.size(), 6);
    QTest::qWait(100);
    QVERIFY(ReceiveLines().isEmpty()); // the rest might still come
    sim.SetValue(2.25f);
    line.Expect(PacedLine::Exchange{});
    QTest::mouseClick(Parts(form_).Button1, Qt::LeftButton);
    QTRY_COMPARE(line.Done(), 2);
    const QByteArray reply = line.SentJobs().last().bytes;
    QTRY_COMPARE(ReceiveLines().size(), 2);
    const QString dt = Dt();
    QCOMPARE(ReceiveLines(), QStringList({dt + "] 接收: " + StrToHexSpaced(shortReply) + "不完整",
                                          dt + "] 接收: " + StrToHexSpaced(reply)}));
    QCOMPARE(Lines(Parts(form_).Memo2), QStringList{dt + "] 01号变送器  液位/压力数值= 2.25"});
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(Lines(Parts(form_).Memo2).first()) + "\r\n");
}

QTEST_MAIN(TestLink)
#include "test_link.moc"
