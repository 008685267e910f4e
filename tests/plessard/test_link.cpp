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
#include <memory>
#include <random>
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
    void hostileLine();

private:
    void Open(ModbusSim &sim);

    // A simulator that lives until the window is gone (see NewSim).
    ModbusSim &NewSim(int address);

    std::vector<std::unique_ptr<ModbusSim>> sims_;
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

void TestLink::hostileLine()
{
    using Fault = PacedLine::Fault;
    ModbusSim &sim = NewSim(1);
    PacedLine line(sim.SlavePath());
    QVERIFY(line.IsValid());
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
    const auto receiveLines = [this] {
        QStringList out;
        for (const QString &l : Lines(Parts(form_).Memo1))
            if (l.contains(QStringLiteral("] 接收: ")))
                out << l;
        return out;
    };
    QStringList record;
    int jobs = 0;
    int laggedCount = 0;
    int lostToLag = 0;
    // Longest pause between two bytes that keeps a reply whole for certain:
    // the gap is 3646 us at 9600 baud 8N1, less what the system may take to
    // hand a byte over.
    constexpr qint64 kLagUs = 2900;
    for (size_t i = 0; i < plan.size(); ++i) {
        const Kind kind = plan[i];
        const QString what = QStringLiteral("exchange %1, kind %2").arg(i).arg(int(kind));
        const float value = float(i) + 0.25f;
        const bool extended = i % 2 == 0;
        sim.SetValue(value);
        sim.SetCsq(uint16_t(i));
        sim.SetFlags(0);
        const QString lastBefore = receiveLines().value(receiveLines().size() - 1);
        const int memoBefore = Lines(Parts(form_).Memo2).size();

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
        // A reply is one frame only while the line keeps its pace. A machine
        // that stalls the device end's thread opens a real gap in the reply
        // (on a real line a broken frame), after which the program may rightly
        // take it for two: then this exchange may or may not be recorded, but
        // nothing wrong may be.
        const bool lagged = kind != Flood && kind != NoiseReply && sent.worstGapUs >= kLagUs;
        if (lagged) {
            qInfo("%s: the device end lagged %lld us inside the reply", qPrintable(what),
                  static_cast<long long>(sent.worstGapUs));
            ++laggedCount;
        }
        // The running poll has taken everything (a reply cut short ends with
        // the quiet line).
        QTest::qWait(20);
        QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), qint64(0));
        QTest::qWait(10);
        QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), qint64(0));

        const QStringList received = receiveLines();
        const QString last = received.value(received.size() - 1);
        QVERIFY2(last != lastBefore, qPrintable(what));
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
        if (kind == NoiseReply || kind == Flood || lagged) {
            // Noise is no reading: every line it made gives its reason.
            for (const QString &l : received.mid(received.indexOf(lastBefore) + 1))
                if (!lagged || !reason.isEmpty())
                    QVERIFY2(!l.endsWith(QLatin1Char(' ')), qPrintable(what + QStringLiteral(": ") + l));
        } else {
            QCOMPARE(last, logged + reason);
        }
        if (kind == Exception)
            QCOMPARE(sent.bytes.toHex(' '), QByteArray("01 83 02 c0 f1"));
        if (reason.isEmpty() && kind != NoiseReply && kind != Flood) {
            QString expected = dt + QStringLiteral("] 01号变送器  液位/压力数值=") + QString::asprintf("%5.2f", value);
            if (extended)
                expected += QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=%1").arg(i);
            if (!lagged || Lines(Parts(form_).Memo2).size() > memoBefore)
                record << expected;
            else
                ++lostToLag;
        }
        QCOMPARE(Lines(Parts(form_).Memo2), record);
    }
    // The record holds exactly the good readings, in order.
    QCOMPARE(record.size() + lostToLag, 19);
    QVERIFY2(laggedCount <= 4, "the device end could not keep the pace of the line on this machine");
    QByteArray file;
    for (const QString &r : record)
        file += ToAnsi(r) + "\r\n";
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), file);
    QVERIFY(dialogs_->calls.isEmpty());
}

QTEST_MAIN(TestLink)
#include "test_link.moc"
