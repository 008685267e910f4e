// The transmitter window: controls and defaults, port open and close, the
// timed collection, the viewer (also on a record far larger than it shows),
// and the reply poll fed through a raw pseudo-terminal (replies checked
// against their request, split replies joined, replies in the pieces of a USB
// serial adapter, the quiet time that ends a reply on the fake clock, two
// replies in one read, stray bytes before a reply, a reply cut short and
// ended by the next request, the line log's trimming, bytes that come while
// an error box is open, the other end going away), a timed collection that
// goes on while the box of a failed save is open, memos without a growing
// undo history, an earlier record moved aside, the record of another program
// running in the same folder, closing the window with readings that are not
// on disk, and a viewer that reads only a regular file.
#include "common/codepage.h"
#include "plessard/datarecord.h"
#include "plessard/modbuscrc.h"
#include "tests/support/fakeclock.h"
#include "tests/support/hangguard.h"
#include "tests/support/limitedchild.h"
#include "tests/support/oddfiles.h"
#include "tests/support/windowparts.h"
#include "tests/plessard/ptypair.h"
#include "plessard/transmitter.h"
#include "plessard/unit1.h"
#include "plessard/unit2.h"
#include "plessard/switchtimer.h"
#include "tests/plessard/windowtest.h"
#include "plessard/xcomm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {
// Another program keeping the data record of the working folder (the record
// holder helper), driven a line at a time.
class OtherProgram
{
public:
    OtherProgram()
    {
        process_.setWorkingDirectory(QDir::currentPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(RECORD_HOLDER), {QDir::current().absoluteFilePath(QStringLiteral("DataLog.txt"))});
    }
    bool Started() { return process_.waitForStarted(10000); }
    QString Error() const { return process_.errorString(); }
    qint64 Pid() const { return process_.processId(); }
    // Adds a line to its record and saves: "saved", or "failed: " and why.
    QByteArray Tell(const QByteArray &line)
    {
        process_.write("line " + line + "\n");
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return QByteArray("<no answer>");
        return process_.readLine().trimmed();
    }
    // It ends normally (its lock goes with it); true when it did.
    bool End()
    {
        process_.closeWriteChannel();
        return process_.waitForFinished(10000) && process_.exitCode() == 0;
    }
    // It is killed (its lock stays behind).
    bool Kill()
    {
        process_.kill();
        return process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};
} // namespace

class TestWindow : public WindowTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsAndDefaults_data();
    void controlsAndDefaults();
    void hiddenControls();
    void windowAndComponents();
    void viewerWindow();

    void openFails();
    void emptyDataFormatFails();
    void openSettings_data();
    void openSettings();
    void dataFormatKeepsWhatTheLastOpenLeft();
    void closeTwiceShowsTheComponentError();

    void sendWithPortClosed();
    void requestsOnTheLine_data();
    void requestsOnTheLine();
    void typedTransmitterText();
    void givenRegisterNotANumberSendsNothing();
    void hiddenReadAllData();

    void replyPoll_data();
    void replyPoll();
    void splitReplyIsJoined();
    void pauseEndsBytesThatBeginNoReply();
    void quietTimeThatEndsAReply_data();
    void quietTimeThatEndsAReply();
    void repliesInPieces_data();
    void repliesInPieces();
    void lastPieceAfterTheByteTimeOut();
    void twoRepliesInOneRead();
    void strayBytesBeforeTheReply_data();
    void strayBytesBeforeTheReply();
    void cutReplyEndsAtTheNextRequest();
    void replyAnswersTheRequestBeforeIt();
    void logIsTrimmedOnlyByReceivedReplies();
    void otherEndGoesAway();
    void saveFailureReachesTheErrorBox();
    void bytesDuringErrorBoxAreNotMerged();
    void collectionGoesOnWhileASaveFailureIsShown_data();
    void collectionGoesOnWhileASaveFailureIsShown();
    void filledMemosKeepNoUndoHistory();
    void previousRecordIsMovedAside();
    void recordThatCannotBeMovedAsideIsKept();
    void recordOfAnotherRunningProgram_data();
    void recordOfAnotherRunningProgram();
    void closeWithReadingsNotOnDisk_data();
    void closeWithReadingsNotOnDisk();
    void closeAfterTheHolderHasEnded_data();
    void closeAfterTheHolderHasEnded();
    void closeWithEverythingOnDisk();

    void timedCollection();
    void timedCollectionPeriodZero();
    void timedCollectionBadPeriod_data();
    void timedCollectionBadPeriod();
    void timedCollectionRunsWithoutPort();

    void viewerShowsTheRecord();
    void viewerShowsTheNewestPartOfALargeRecord_data();
    void viewerShowsTheNewestPartOfALargeRecord();
    void viewerWithoutRecord();
    void viewerReadsOnlyARegularFile_data();
    void viewerReadsOnlyARegularFile();

private:
    void OpenOn(const PtyPair &pty);
    // Bytes the master wrote, handed to the poll as one read.
    void Deliver(const PtyPair &pty, const QByteArray &bytes);
    // Sends the request of the window as it stands and takes it off the line.
    void Request(const PtyPair &pty);
    // Writes bytes on the line and waits in real time, the wait clock
    // standing still, until the port has taken them in; false when it did not.
    bool Hand(const PtyPair &pty, const QByteArray &bytes);

    // A pseudo-terminal that lives until the window is gone: the system may
    // give a closed pair's number to a new pair at once, and a port still open
    // on the old one would keep the new one's lock.
    PtyPair &NewPty();
    // A new pseudo-terminal with the window's port open on it and the poll
    // timer off: the test ends each reply by calling Timer1Timer itself.
    PtyPair &OpenWithPollOff();
    // "[" and the date and time every log line of the fixed clock begins with.
    static QString Stamp();
    // One request and its reply, decoded by one tick of the poll.
    void Reading(const PtyPair &pty);
    // The question asked when the window closes with readings not on disk.
    static QString CloseQuestion(int unsaved, const QString &reason);

    std::vector<std::unique_ptr<PtyPair>> ptys_;
};

void TestWindow::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Plessard"));
}

void TestWindow::init()
{
    OpenWindow();
}

void TestWindow::cleanup()
{
    form_.reset();
    ptys_.clear();
    LeaveFolder();
}

PtyPair &TestWindow::NewPty()
{
    ptys_.push_back(std::make_unique<PtyPair>());
    return *ptys_.back();
}

PtyPair &TestWindow::OpenWithPollOff()
{
    PtyPair &pty = NewPty();
    OpenOn(pty);
    Parts(form_).Timer1->SetEnabled(false);
    return pty;
}

QString TestWindow::Stamp()
{
    return QLatin1Char('[') + DateTimeText(kWhen);
}

void TestWindow::Reading(const PtyPair &pty)
{
    Request(pty);
    Deliver(pty, QByteArray::fromHex("0103043FC00000F61B"));
    form_->Timer1Timer();
}

QString TestWindow::CloseQuestion(int unsaved, const QString &reason)
{
    return QStringLiteral("“变送器数据”中有 %1 条读数没有保存到数据记录文件 ./DataLog.txt 中，关闭窗口后这些读数就会丢失。"
                          "\n\n原因：%2\n\n“关闭”关闭窗口，不保存这些读数；“取消”留下窗口和其中的读数。")
        .arg(unsaved)
        .arg(reason);
}

void TestWindow::OpenOn(const PtyPair &pty)
{
    QVERIFY(pty.IsValid());
    Parts(form_).Edit1->setText(pty.SlavePath());
    form_->Button6Click();
    QVERIFY(Parts(form_).XComm1->Opened());
}

void TestWindow::Deliver(const PtyPair &pty, const QByteArray &bytes)
{
    const qint64 before = Parts(form_).XComm1->BytesWaiting();
    QVERIFY(pty.Write(bytes));
    QTRY_COMPARE(Parts(form_).XComm1->BytesWaiting(), before + bytes.size());
}

void TestWindow::Request(const PtyPair &pty)
{
    form_->Button1Click();
    QCOMPARE(pty.Read(8).size(), 8);
}

void TestWindow::controlsAndDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("port") << "Edit1" << "COM1";
    QTest::newRow("baud") << "ComboBox2" << "9600";
    QTest::newRow("format") << "ComboBox6" << "8N1";
    QTest::newRow("open") << "Button6" << "打开串口";
    QTest::newRow("close") << "Button7" << "关闭串口";
    QTest::newRow("address label") << "Label3" << "MODBUS地址   ";
    QTest::newRow("transmitter") << "ComboBox1" << "1号变送器";
    QTest::newRow("read") << "Button1" << "读取数值";
    QTest::newRow("extra info") << "exinfo" << "附加工况信息";
    QTest::newRow("period label") << "Label4" << "自动采集周期   ";
    QTest::newRow("period") << "Edit3" << "5";
    QTest::newRow("minutes") << "Label1" << "分钟    ";
    QTest::newRow("start") << "Button4" << "启动定时采集";
    QTest::newRow("stop") << "Button5" << "停止定时采集";
    QTest::newRow("state") << "Label2" << "定时采集已经停止           ";
    QTest::newRow("viewer") << "Button8" << "查看数据记录";
    QTest::newRow("group port") << "GroupBox5" << "串口操作";
    QTest::newRow("group transmitter") << "GroupBox4" << "变送器选择";
    QTest::newRow("group timed") << "GroupBox1" << "定时采集";
    QTest::newRow("group data") << "GroupBox3" << "变送器数据";
    QTest::newRow("group log") << "GroupBox2" << "串口报文";
    QTest::newRow("data memo") << "Memo2" << "";
    QTest::newRow("line log") << "Memo1" << "";
}

void TestWindow::controlsAndDefaults()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget *w = form_->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QVERIFY(w->isVisible());
    QString actual;
    if (auto *e = qobject_cast<QLineEdit *>(w))
        actual = e->text();
    else if (auto *c = qobject_cast<QComboBox *>(w)) {
        actual = c->currentText();
        QVERIFY(c->isEditable());
    }
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        actual = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        actual = l->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        actual = g->title();
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        actual = m->toPlainText();
    QCOMPARE(actual, text);
    if (auto *b = qobject_cast<QCheckBox *>(w))
        QVERIFY(!b->isChecked());
}

void TestWindow::hiddenControls()
{
    const QList<std::pair<QString, QString>> hidden = {{"Button2", "读取全部数据"},
                                                       {"Button3", "读取电流值"},
                                                       {"CheckBox1", "同时读取温度"},
                                                       {"CheckBox2", "读取指定寄存器地址"}};
    for (const auto &[name, text] : hidden) {
        auto *b = form_->findChild<QAbstractButton *>(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY(b->isHidden());
        QCOMPARE(b->text(), text);
        QVERIFY(!b->isChecked());
    }
    auto *edit2 = form_->findChild<QLineEdit *>(QStringLiteral("Edit2"));
    QVERIFY(edit2 && edit2->isHidden());
    QCOMPARE(edit2->text(), QStringLiteral("0"));
}

void TestWindow::windowAndComponents()
{
    QCOMPARE(form_->windowTitle(), QStringLiteral("无线压力/液位变送器测试程序 V2.0"));
    QCOMPARE(form_->font().pixelSize(), 13);
    QVERIFY(form_->font().families().contains(QStringLiteral("微软雅黑")));
    QCOMPARE(Parts(form_).Label2->font().pixelSize(), 19);
    QVERIFY(Parts(form_).Button8->font().bold());
    QCOMPARE(Parts(form_).Label2->geometry().topLeft(), QPoint(8, 491));
    QCOMPARE(Parts(form_).Button8->geometry().left(), 432);

    struct Group { QGroupBox *box; int top, height; };
    for (const Group &g : {Group{Parts(form_).GroupBox5, 8, 57}, Group{Parts(form_).GroupBox4, 69, 57},
                           Group{Parts(form_).GroupBox1, 130, 53}, Group{Parts(form_).GroupBox3, 189, 137},
                           Group{Parts(form_).GroupBox2, 333, 153}})
        QCOMPARE(g.box->geometry(), QRect(8, g.top, 553, g.height));

    const QStringList bauds = {"300",   "600",   "1200",   "2400",   "4800",   "9600",   "14400", "19200",
                               "28800", "38400", "57600", "115200", "230400", "460800", "921600"};
    const QStringList formats = {"8N1", "8E1", "8O1", "7N1", "7E1", "7O1", "8N2", "8E2", "8O2", "7N2", "7E2", "7O2"};
    const auto items = [](QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    QCOMPARE(items(Parts(form_).ComboBox2), bauds);
    QCOMPARE(items(Parts(form_).ComboBox6), formats);
    QCOMPARE(Parts(form_).ComboBox1->count(), 18);
    QCOMPARE(Parts(form_).ComboBox1->itemText(0), QStringLiteral("广播读取指令"));
    QCOMPARE(Parts(form_).ComboBox1->itemText(2), QStringLiteral("2号变送器"));
    QCOMPARE(Parts(form_).ComboBox1->itemText(17), QStringLiteral("17号变送器"));
    QCOMPARE(Parts(form_).ComboBox1->currentIndex(), 1);

    for (QPlainTextEdit *m : {Parts(form_).Memo1, Parts(form_).Memo2}) {
        QVERIFY(!m->isReadOnly());
        QCOMPARE(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Parts(form_).StatusPanel[i]->parentWidget(), Parts(form_).StatusBar1);
        QCOMPARE(form_->PanelText(i), QString());
    }
    QCOMPARE(Parts(form_).StatusPanel[0]->width(), 10);
    QCOMPARE(Parts(form_).StatusPanel[1]->width(), 400);
    QCOMPARE(Parts(form_).StatusPanel[2]->width(), 50);

    // Poll every 200 ms from the start; timed collection off at 300000 ms.
    QVERIFY(Parts(form_).Timer1->Enabled() && Parts(form_).Timer1->Running());
    QCOMPARE(Parts(form_).Timer1->Interval(), 200);
    QVERIFY(!Parts(form_).Timer2->Enabled() && !Parts(form_).Timer2->Running());
    QCOMPARE(Parts(form_).Timer2->Interval(), 300000);

    // The port starts closed with 9600 8N1 and the device name COM4.
    QVERIFY(!Parts(form_).XComm1->Opened());
    QCOMPARE(Parts(form_).XComm1->DeviceName(), QStringLiteral("COM4"));
    QCOMPARE(Parts(form_).XComm1->BaudRate().rate, 9600);
    QCOMPARE(Parts(form_).XComm1->DataFormat().dataBits, QSerialPort::Data8);
    QCOMPARE(Parts(form_).XComm1->DataFormat().parity, QSerialPort::NoParity);
    QCOMPARE(Parts(form_).XComm1->DataFormat().stopBits, QSerialPort::OneStop);
}

void TestWindow::viewerWindow()
{
    TForm2 *v = Parts(form_).Form2.get();
    QVERIFY(v);
    QVERIFY(!v->isVisible());
    QCOMPARE(v->windowTitle(), QStringLiteral("数据记录"));
    QCOMPARE(v->font().pixelSize(), 11);
    QCOMPARE(v->Memo1->objectName(), QStringLiteral("Memo1"));
    QVERIFY(!v->Memo1->isReadOnly());
    QVERIFY(v->Memo1->toPlainText().isEmpty());
    QVERIFY(!v->testAttribute(Qt::WA_QuitOnClose));
}

void TestWindow::openFails()
{
    Parts(form_).Edit1->setText(FilePath(QStringLiteral("no-such-port")));
    QTest::mouseClick(Parts(form_).Button6, Qt::LeftButton);
    QVERIFY(!Parts(form_).XComm1->Opened());
    QCOMPARE(form_->PanelText(1), Parts(form_).Edit1->text() + QStringLiteral("打开失败"));
    QVERIFY(dialogs_->calls.isEmpty()); // a failed open raises nothing
}

void TestWindow::emptyDataFormatFails()
{
    PtyPair &pty = NewPty();
    QVERIFY(pty.IsValid());
    Parts(form_).Edit1->setText(pty.SlavePath());
    Parts(form_).ComboBox6->setEditText(QString());
    form_->Button6Click();
    QVERIFY(!Parts(form_).XComm1->Opened());
    QCOMPARE(form_->PanelText(1), pty.SlavePath() + QStringLiteral("打开失败"));
}

void TestWindow::openSettings_data()
{
    QTest::addColumn<QString>("baudText");
    QTest::addColumn<QString>("formatText");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::newRow("defaults") << "9600" << "8N1" << 9600 << 8 << int(QSerialPort::NoParity) << 1;
    QTest::newRow("named 115200, 7E2") << "115200" << "7E2" << 115200 << 7 << int(QSerialPort::EvenParity) << 2;
    QTest::newRow("custom 14400") << "14400" << "8O1" << 14400 << 8 << int(QSerialPort::OddParity) << 1;
    QTest::newRow("typed 33600") << "33600" << "8N2" << 33600 << 8 << int(QSerialPort::NoParity) << 2;
    QTest::newRow("typed 12345 opens at 9600") << "12345" << "8N1" << 9600 << 8 << int(QSerialPort::NoParity) << 1;
}

void TestWindow::openSettings()
{
    QFETCH(QString, baudText);
    QFETCH(QString, formatText);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    PtyPair &pty = NewPty();
    QVERIFY(pty.IsValid());
    Parts(form_).Edit1->setText(pty.SlavePath());
    Parts(form_).ComboBox2->setEditText(baudText);
    Parts(form_).ComboBox6->setEditText(formatText);
    QTest::mouseClick(Parts(form_).Button6, Qt::LeftButton);
    QVERIFY(Parts(form_).XComm1->Opened());
    // The panel repeats the texts as typed.
    QCOMPARE(form_->PanelText(1), pty.SlavePath() + QStringLiteral("打开成功,BaudRate=") + baudText
                                      + QStringLiteral(",参数=") + formatText);
    const QSerialPort &port = Parts(form_).XComm1->Port();
    QCOMPARE(QStringLiteral("/dev/") + port.portName(), pty.SlavePath());
    QCOMPARE(port.baudRate(), baud);
    QCOMPARE(int(port.dataBits()), dataBits);
    QCOMPARE(int(port.parity()), parity);
    QCOMPARE(int(port.stopBits()), stopBits);
    QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    QCOMPARE(port.readBufferSize(), TXComm::kInputBufferSize);
    QCOMPARE(Parts(form_).XComm1->DeviceName(), pty.SlavePath());
}

void TestWindow::dataFormatKeepsWhatTheLastOpenLeft()
{
    PtyPair &pty = NewPty();
    QVERIFY(pty.IsValid());
    Parts(form_).Edit1->setText(pty.SlavePath());
    Parts(form_).ComboBox6->setEditText(QStringLiteral("7O2"));
    form_->Button6Click();
    Parts(form_).ComboBox6->setEditText(QStringLiteral("8X1"));
    form_->Button6Click(); // reopens: closes first
    QVERIFY(Parts(form_).XComm1->Opened());
    QCOMPARE(Parts(form_).XComm1->Port().dataBits(), QSerialPort::Data8);
    QCOMPARE(Parts(form_).XComm1->Port().parity(), QSerialPort::OddParity);
    QCOMPARE(Parts(form_).XComm1->Port().stopBits(), QSerialPort::OneStop);
    QCOMPARE(form_->PanelText(1), pty.SlavePath() + QStringLiteral("打开成功,BaudRate=9600,参数=8X1"));
}

void TestWindow::closeTwiceShowsTheComponentError()
{
    PtyPair &pty = NewPty();
    OpenOn(pty);
    QTest::mouseClick(Parts(form_).Button7, Qt::LeftButton);
    QVERIFY(!Parts(form_).XComm1->Opened());
    QCOMPARE(form_->PanelText(1), QStringLiteral("串口已经关闭"));
    QVERIFY(dialogs_->Errors().isEmpty());

    Parts(form_).StatusPanel[1]->setText(QStringLiteral("marker"));
    QTest::mouseClick(Parts(form_).Button7, Qt::LeftButton);
    QCOMPARE(dialogs_->Errors(), QStringList{QStringLiteral("Device not opened.")});
    QCOMPARE(dialogs_->calls.last().title, QStringLiteral("Plessard"));
    QCOMPARE(form_->PanelText(1), QStringLiteral("marker")); // the panel keeps its text
}

void TestWindow::sendWithPortClosed()
{
    QTest::mouseClick(Parts(form_).Button1, Qt::LeftButton);
    form_->Button1Click();
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList({"串口未打开!", "串口未打开!"}));
    QVERIFY(Lines(Parts(form_).Memo2).isEmpty());
}

void TestWindow::requestsOnTheLine_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("temperature");
    QTest::addColumn<QString>("givenRegister"); // empty: CheckBox2 unchecked
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("1号变送器") << 1 << false << false << "" << QByteArray::fromHex("01030016000225CF");
    QTest::newRow("1号变送器 with extra info") << 1 << true << false << "" << QByteArray::fromHex("010300160005640D");
    QTest::newRow("broadcast") << 0 << false << false << "" << QByteArray::fromHex("000300160002241E");
    QTest::newRow("17号变送器") << 17 << false << false << "" << QByteArray::fromHex("110300160002275F");
    QTest::newRow("temperature") << 1 << false << true << "" << QByteArray::fromHex("010300160004A5CD");
    QTest::newRow("extra info before temperature") << 1 << true << true << "" << QByteArray::fromHex("010300160005640D");
    QTest::newRow("given register 256 first") << 1 << true << true << "256" << QByteArray::fromHex("010301000002C5F7");
}

void TestWindow::requestsOnTheLine()
{
    QFETCH(int, item);
    QFETCH(bool, extended);
    QFETCH(bool, temperature);
    QFETCH(QString, givenRegister);
    QFETCH(QByteArray, request);
    PtyPair &pty = NewPty();
    OpenOn(pty);
    Parts(form_).ComboBox1->setCurrentIndex(item);
    Parts(form_).exinfo->setChecked(extended);
    Parts(form_).CheckBox1->setChecked(temperature);
    Parts(form_).CheckBox2->setChecked(!givenRegister.isEmpty());
    Parts(form_).Edit2->setText(givenRegister);
    QTest::mouseClick(Parts(form_).Button1, Qt::LeftButton);
    QCOMPARE(pty.Read(8).toHex(' '), request.toHex(' '));
    QCOMPARE(Lines(Parts(form_).Memo1),
             QStringList{Stamp() + QStringLiteral("] 发送: ") + StrToHexSpaced(request)});
}

void TestWindow::typedTransmitterText()
{
    PtyPair &pty = NewPty();
    OpenOn(pty);
    Parts(form_).ComboBox1->setEditText(QStringLiteral("某个变送器"));
    form_->Button1Click();
    QCOMPARE(pty.Read(8).toHex(' '), QByteArray::fromHex("FF03001600023011").toHex(' '));
    // A typed text that spells an item chooses it.
    Parts(form_).ComboBox1->setEditText(QStringLiteral("2号变送器"));
    form_->Button1Click();
    QCOMPARE(pty.Read(8).toHex(' '), MakeReadRequest(2, TRequestVariant::ValueOnly).Bytes().toHex(' '));
}

void TestWindow::givenRegisterNotANumberSendsNothing()
{
    PtyPair &pty = NewPty();
    OpenOn(pty);
    Parts(form_).StatusPanel[1]->setText(QStringLiteral("panel"));
    Parts(form_).CheckBox2->setChecked(true);
    Parts(form_).Edit2->setText(QStringLiteral("x1"));
    form_->Button1Click();
    QVERIFY(!Parts(form_).XComm1->Opened()); // closed silently
    QCOMPARE(form_->PanelText(1), QStringLiteral("panel"));
    QVERIFY(Lines(Parts(form_).Memo1).isEmpty());
    QVERIFY(dialogs_->calls.isEmpty());
    QCOMPARE(pty.ReadNow(), QByteArray());
    form_->Button1Click();
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList{QStringLiteral("串口未打开!")});
}

void TestWindow::hiddenReadAllData()
{
    PtyPair &pty = NewPty();
    QVERIFY(pty.IsValid());
    Parts(form_).Edit1->setText(pty.SlavePath()); // Button2 opens the port itself
    form_->Button2Click();
    QVERIFY(Parts(form_).XComm1->Opened());
    QCOMPARE(pty.Read(8).toHex(' '), QByteArray::fromHex("010300160006240C").toHex(' '));
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList{QStringLiteral("send:01 03 00 16 00 06 24 0C ")});

    // A failed open ends silently with the port closed.
    Parts(form_).Edit1->setText(FilePath(QStringLiteral("gone")));
    form_->Button2Click();
    QVERIFY(!Parts(form_).XComm1->Opened());
    QCOMPARE(Lines(Parts(form_).Memo1).size(), 1);
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestWindow::replyPoll_data()
{
    QTest::addColumn<int>("item");       // the transmitter asked; -2: no request sent
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QString>("logged"); // after "接收: "
    QTest::addColumn<QString>("value");  // after the date-time; empty: no value line
    const QString v150 = QStringLiteral("] 01号变送器  液位/压力数值= 1.50");
    const QString full = v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！");
    QTest::newRow("9 bytes") << 1 << QByteArray::fromHex("0103043FC00000F61B") << "01 03 04 3F C0 00 00 F6 1B "
                             << v150;
    QTest::newRow("15 bytes") << 1 << QByteArray::fromHex("01030A3FC0000001680017000155A0")
                              << "01 03 0A 3F C0 00 00 01 68 00 17 00 01 55 A0 " << full;
    QTest::newRow("15 bytes behind AA 55")
        << 1 << QByteArray::fromHex("AA55000000000000000000 01030A3FC0000001680017000155A0")
        << "01 03 0A 3F C0 00 00 01 68 00 17 00 01 55 A0 " << full;
    QTest::newRow("broadcast takes any address") << 0 << QByteArray::fromHex("0103043FC00000F61B")
                                                 << "01 03 04 3F C0 00 00 F6 1B " << v150;
    QTest::newRow("wrong CRC") << 1 << QByteArray::fromHex("0103043FC00000F61C")
                               << "01 03 04 3F C0 00 00 F6 1C CRC错误" << "";
    QTest::newRow("another address") << 1 << QByteArray::fromHex("0203043FC00000C51B")
                                     << "02 03 04 3F C0 00 00 C5 1B 地址不符" << "";
    QTest::newRow("another function") << 1 << QByteArray::fromHex("0104043FC00000F7AC")
                                      << "01 04 04 3F C0 00 00 F7 AC 功能码不符" << "";
    QTest::newRow("exception reply") << 1 << QByteArray::fromHex("018302C0F1") << "01 83 02 C0 F1 异常响应 02"
                                     << "";
    QTest::newRow("cut short") << 1 << QByteArray::fromHex("0103043FC00000") << "01 03 04 3F C0 00 00 不完整"
                               << "";
    QTest::newRow("too short for the value") << 1 << QByteArray::fromHex("0103023FC0A9E4")
                                             << "01 03 02 3F C0 A9 E4 不完整" << "";
    QTest::newRow("all wrapper") << 1 << QByteArray::fromHex("AA55000000000000000000") << "不完整" << "";
    QTest::newRow("no request sent") << -2 << QByteArray::fromHex("0103043FC00000F61B")
                                     << "01 03 04 3F C0 00 00 F6 1B 地址不符" << "";
}

void TestWindow::replyPoll()
{
    QFETCH(int, item);
    QFETCH(QByteArray, read);
    QFETCH(QString, logged);
    QFETCH(QString, value);
    FakeClock clock;
    PtyPair &pty = OpenWithPollOff(); // the test hands each read to the poll itself
    const QString dt = Stamp();
    QStringList log;
    if (item != -2) {
        Parts(form_).ComboBox1->setCurrentIndex(item);
        Request(pty);
        log << Lines(Parts(form_).Memo1);
    }
    Deliver(pty, read);
    clock.Pause(int(kReplyByteTimeoutUs / 1000)); // the quiet time that ends a reply cut short
    form_->Timer1Timer();
    QCOMPARE(Lines(Parts(form_).Memo1), log << dt + QStringLiteral("] 接收: ") + logged);
    if (value.isEmpty()) {
        QVERIFY(Lines(Parts(form_).Memo2).isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("DataLog.txt")));
    } else {
        QCOMPARE(Lines(Parts(form_).Memo2), QStringList{dt + value});
        QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(dt + value) + "\r\n");
    }
    // Nothing waiting: the tick does nothing.
    form_->Timer1Timer();
    QCOMPARE(Lines(Parts(form_).Memo1).size(), log.size());
}

void TestWindow::splitReplyIsJoined()
{
    // A poll in the middle of the reply to the request takes its first part
    // and waits for the rest through a pause of a whole poll period, far
    // longer than 3.5 characters; on the wait clock, so that no more time
    // passes than that however slowly the test runs.
    FakeClock clock;
    PtyPair &pty = NewPty();
    Parts(form_).ComboBox2->setEditText(QStringLiteral("300"));
    OpenOn(pty);
    Parts(form_).Timer1->SetEnabled(false);
    Parts(form_).exinfo->setChecked(true);
    Request(pty);
    const QByteArray whole = QByteArray::fromHex("01030A3FC0000001680017000155A0");
    Deliver(pty, whole.left(9));
    form_->Timer1Timer(); // a poll in the middle of the reply
    clock.Pause(200);
    form_->Timer1Timer();
    Deliver(pty, whole.mid(9));
    form_->Timer1Timer();
    const QString dt = Stamp();
    QCOMPARE(Lines(Parts(form_).Memo1).mid(1), QStringList{dt + "] 接收: 01 03 0A 3F C0 00 00 01 68 00 17 00 01 55 A0 "});
    QCOMPARE(Lines(Parts(form_).Memo2),
             QStringList{dt + "] 01号变送器  液位/压力数值= 1.50 电池电压= 3.60V 信号质量CSQ=23 压力报警！"});
}

void TestWindow::pauseEndsBytesThatBeginNoReply()
{
    // At 9600 baud a pause of 3.5 characters (under 4 ms) ends bytes that
    // cannot begin the reply to the request (here another transmitter's
    // reply): their first part is incomplete, the rest is no reply of its own.
    PtyPair &pty = OpenWithPollOff();
    Parts(form_).exinfo->setChecked(true);
    Request(pty);
    const QByteArray whole = QByteArray::fromHex("02030A3FC00000016800170001 5063");
    Deliver(pty, whole.left(9));
    QTest::qWait(30);
    Deliver(pty, whole.mid(9));
    QTest::qWait(30);
    form_->Timer1Timer();
    const QString dt = Stamp();
    // The rest reads as address 00, function 17, no data: 5 bytes with a wrong
    // CRC, and one byte more.
    QCOMPARE(Lines(Parts(form_).Memo1).mid(1), QStringList({dt + "] 接收: 02 03 0A 3F C0 00 00 01 68 不完整",
                                                      dt + "] 接收: 00 17 00 01 50 CRC错误",
                                                      dt + "] 接收: 63 不完整"}));
    QVERIFY(Lines(Parts(form_).Memo2).isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("DataLog.txt")));
}

bool TestWindow::Hand(const PtyPair &pty, const QByteArray &bytes)
{
    const qint64 before = Parts(form_).XComm1->BytesWaiting();
    if (!pty.Write(bytes))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (Parts(form_).XComm1->BytesWaiting() < before + bytes.size()) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Real time that passes counts for nothing: the port goes by the wait
    // clock, and a few milliseconds are more than the inter-frame gap.
    QTest::qWait(5);
    return true;
}

void TestWindow::quietTimeThatEndsAReply_data()
{
    QTest::addColumn<int>("item");    // the transmitter asked; -2: no request sent
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("endMs");   // the reply ends this long after its last byte
    QTest::addColumn<QString>("logged");
    const int timeout = int(kReplyByteTimeoutUs / 1000);
    QTest::newRow("answer cut short: the byte time-out")
        << 1 << QByteArray::fromHex("0103043FC00000") << timeout << "01 03 04 3F C0 00 00 不完整";
    QTest::newRow("exception cut short") << 1 << QByteArray::fromHex("018302") << timeout << "01 83 02 不完整";
    QTest::newRow("broadcast, any address") << 0 << QByteArray::fromHex("110304") << timeout << "11 03 04 不完整";
    QTest::newRow("wrapper alone") << 1 << QByteArray::fromHex("AA55000000000000000000") << timeout << "不完整";
    QTest::newRow("another address: the gap") << 1 << QByteArray::fromHex("0203043F") << 4 << "02 03 04 3F 不完整";
    QTest::newRow("another function: the gap") << 1 << QByteArray::fromHex("0104043F") << 4 << "01 04 04 3F 不完整";
    QTest::newRow("no request sent: the gap") << -2 << QByteArray::fromHex("0103043F") << 4 << "01 03 04 3F 不完整";
}

void TestWindow::quietTimeThatEndsAReply()
{
    QFETCH(int, item);
    QFETCH(QByteArray, bytes);
    QFETCH(int, endMs);
    QFETCH(QString, logged);
    FakeClock clock;
    PtyPair &pty = OpenWithPollOff();
    if (item != -2) {
        Parts(form_).ComboBox1->setCurrentIndex(item);
        Request(pty);
    }
    QStringList log = Lines(Parts(form_).Memo1);
    QVERIFY(Hand(pty, bytes));
    clock.Pause(endMs - 1);
    form_->Timer1Timer();
    QCOMPARE(Lines(Parts(form_).Memo1), log); // still waiting for the rest
    clock.Pause(1);
    form_->Timer1Timer();
    QCOMPARE(Lines(Parts(form_).Memo1), log << Stamp() + QStringLiteral("] 接收: ") + logged);
    QVERIFY(Lines(Parts(form_).Memo2).isEmpty());
}

void TestWindow::repliesInPieces_data()
{
    QTest::addColumn<QList<int>>("sizes"); // taken in turn
    QTest::addColumn<int>("gapMs");
    QTest::newRow("1-byte pieces 16 ms apart") << QList<int>{1} << 16;
    QTest::newRow("8-byte pieces 16 ms apart") << QList<int>{8} << 16;
    QTest::newRow("1 to 8 bytes 40 ms apart") << QList<int>{3, 1, 8, 5, 2, 7, 4, 6} << 40;
    QTest::newRow("1 to 8 bytes 100 ms apart") << QList<int>{2, 6, 1, 8, 3, 5, 7, 4} << 100;
    QTest::newRow("1-byte pieces 100 ms apart") << QList<int>{1} << 100;
    QTest::newRow("just short of the byte time-out") << QList<int>{5} << int(kReplyByteTimeoutUs / 1000) - 1;
}

void TestWindow::repliesInPieces()
{
    // Replies handed over the way a USB serial adapter does, with the poll
    // every 200 ms: each good reply is one log line, one value line and one
    // record line, wherever the polls fall.
    QFETCH(QList<int>, sizes);
    QFETCH(int, gapMs);
    FakeClock clock;
    PtyPair &pty = OpenWithPollOff();
    const QString dt = Stamp();
    const QString v150 = QStringLiteral("] 01号变送器  液位/压力数值= 1.50");
    struct Reply
    {
        bool extended;
        QByteArray bytes;
        QString value;
    };
    const QList<Reply> replies = {
        {true, QByteArray::fromHex("01030A3FC0000001680017000155A0"),
         v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！")},
        {false, QByteArray::fromHex("01030440490FDB7B8E"), QStringLiteral("] 01号变送器  液位/压力数值= 3.14")},
        {true, QByteArray::fromHex("AA5500112233445566778801030A3FC0000001680017000155A0"),
         v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！")},
    };
    QStringList log;
    QStringList values;
    bool handed = true;
    for (const Reply &r : replies) {
        Parts(form_).exinfo->setChecked(r.extended);
        Request(pty);
        log << Lines(Parts(form_).Memo1).value(Lines(Parts(form_).Memo1).size() - 1);
        // The first piece a little after the request, the others gapMs apart.
        qint64 at = clock.NowMs() + 7;
        size_t turn = 0;
        qint64 lastAt = at;
        for (qsizetype from = 0; from < r.bytes.size();) {
            const qsizetype n = qMin<qsizetype>(sizes.at(int(turn++ % sizes.size())), r.bytes.size() - from);
            const QByteArray piece = r.bytes.mid(from, n);
            clock.At(at, [&, piece] { handed = Hand(pty, piece) && handed; });
            lastAt = at;
            at += gapMs;
            from += n;
        }
        // Polls until a poll after the last piece.
        while (clock.NowMs() <= lastAt) {
            clock.Pause(TForm1::kPollMs);
            form_->Timer1Timer();
        }
        QVERIFY(handed);
        log << dt + QStringLiteral("] 接收: ") + StrToHexSpaced(r.bytes.mid(r.bytes.startsWith("\xAA\x55") ? 11 : 0));
        values << dt + r.value;
        QCOMPARE(Lines(Parts(form_).Memo1), log);
        QCOMPARE(Lines(Parts(form_).Memo2), values);
    }
    QByteArray file;
    for (const QString &v : values)
        file += ToAnsi(v) + "\r\n";
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), file);
}

void TestWindow::lastPieceAfterTheByteTimeOut()
{
    // Two pieces 16 ms apart, then the rest of the reply a poll after the
    // byte time-out: the pieces are a reply cut short, and the rest begins
    // no reply of its own.
    FakeClock clock;
    PtyPair &pty = OpenWithPollOff();
    Parts(form_).exinfo->setChecked(true);
    Request(pty);
    const QByteArray whole = QByteArray::fromHex("01030A3FC0000001680017000155A0");
    const int late = int(kReplyByteTimeoutUs / 1000) + TForm1::kPollMs;
    bool handed = true;
    clock.At(10, [&] { handed = Hand(pty, whole.left(4)) && handed; });
    clock.At(26, [&] { handed = Hand(pty, whole.mid(4, 4)) && handed; });
    clock.At(26 + late, [&] { handed = Hand(pty, whole.mid(8)) && handed; });
    QStringList log = Lines(Parts(form_).Memo1);
    while (clock.NowMs() < 26 + late + 2 * TForm1::kPollMs) {
        clock.Pause(TForm1::kPollMs);
        form_->Timer1Timer();
    }
    QVERIFY(handed);
    const QString dt = Stamp();
    // The rest reads as address 68, function 00 with 23 data bytes: it ends
    // on the quiet line.
    QCOMPARE(Lines(Parts(form_).Memo1), log << dt + "] 接收: 01 03 0A 3F C0 00 00 01 不完整"
                                            << dt + "] 接收: 68 00 17 00 01 55 A0 不完整");
    QVERIFY(Lines(Parts(form_).Memo2).isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("DataLog.txt")));
}

void TestWindow::twoRepliesInOneRead()
{
    PtyPair &pty = OpenWithPollOff();
    Request(pty);
    Deliver(pty, QByteArray::fromHex("0103043FC00000F61B 02030440490FDB0000"));
    form_->Timer1Timer();
    const QString dt = Stamp();
    // Each reply ends at its own length.
    QCOMPARE(Lines(Parts(form_).Memo1).mid(1), QStringList({dt + "] 接收: 01 03 04 3F C0 00 00 F6 1B ",
                                                      dt + "] 接收: 02 03 04 40 49 0F DB 00 00 CRC错误"}));
    QCOMPARE(Lines(Parts(form_).Memo2), QStringList{dt + "] 01号变送器  液位/压力数值= 1.50"});
}

void TestWindow::strayBytesBeforeTheReply_data()
{
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<int>("beforeMs"); // 0: in the same write as the reply
    QTest::newRow("01 300 ms before") << QByteArray::fromHex("01") << 300;
    QTest::newRow("AA 300 ms before") << QByteArray::fromHex("AA") << 300;
    QTest::newRow("01 03 300 ms before") << QByteArray::fromHex("0103") << 300;
    QTest::newRow("01 490 ms before") << QByteArray::fromHex("01") << 490;
    QTest::newRow("00 in the same write") << QByteArray::fromHex("00") << 0;
    QTest::newRow("FF in the same write") << QByteArray::fromHex("FF") << 0;
    QTest::newRow("01 in the same write") << QByteArray::fromHex("01") << 0;
    QTest::newRow("5A 13 77 in the same write") << QByteArray::fromHex("5A1377") << 0;
    // Noise whose own length ends on the reply's address.
    QTest::newRow("00 80 00 00 in the same write") << QByteArray::fromHex("00800000") << 0;
    QTest::newRow("01 03 02 00 00 00 in the same write") << QByteArray::fromHex("010302000000") << 0;
}

void TestWindow::strayBytesBeforeTheReply()
{
    // Bytes that are not the reply come after the request and before the
    // reply: they are logged as bytes of no reply, and the reply is read.
    QFETCH(QByteArray, stray);
    QFETCH(int, beforeMs);
    FakeClock clock;
    PtyPair &pty = OpenWithPollOff();
    Parts(form_).exinfo->setChecked(true);
    Request(pty);
    const QByteArray reply = QByteArray::fromHex("01030A3FC0000001680017000155A0");
    if (beforeMs > 0) {
        QVERIFY(Hand(pty, stray));
        clock.Pause(beforeMs / 2);
        form_->Timer1Timer(); // a poll in between
        clock.Pause(beforeMs - beforeMs / 2);
        QVERIFY(Hand(pty, reply));
    } else {
        QVERIFY(Hand(pty, stray + reply));
    }
    clock.Pause(TForm1::kPollMs);
    form_->Timer1Timer();
    const QString dt = Stamp();
    QCOMPARE(Lines(Parts(form_).Memo1).mid(1),
             QStringList({dt + "] 接收: " + StrToHexSpaced(stray) + "不完整", dt + "] 接收: " + StrToHexSpaced(reply)}));
    const QString value = dt + "] 01号变送器  液位/压力数值= 1.50 电池电压= 3.60V 信号质量CSQ=23 压力报警！";
    QCOMPARE(Lines(Parts(form_).Memo2), QStringList{value});
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(value) + "\r\n");
}

void TestWindow::cutReplyEndsAtTheNextRequest()
{
    // The transmitter stops in the middle of its reply; the user asks again
    // before the byte time-out is over. What came is a reply cut short, and
    // the next reply is read on its own.
    FakeClock clock;
    PtyPair &pty = OpenWithPollOff();
    Request(pty);
    QVERIFY(Hand(pty, QByteArray::fromHex("0103043FA000")));
    clock.Pause(TForm1::kPollMs);
    form_->Timer1Timer(); // the rest may still come
    QCOMPARE(Lines(Parts(form_).Memo1).size(), 1);
    clock.Pause(100);
    QTest::mouseClick(Parts(form_).Button1, Qt::LeftButton);
    QCOMPARE(pty.Read(8).size(), 8);
    QVERIFY(Hand(pty, QByteArray::fromHex("01030440100000EE36")));
    clock.Pause(TForm1::kPollMs);
    form_->Timer1Timer();
    const QString dt = Stamp();
    const QStringList log = Lines(Parts(form_).Memo1);
    QCOMPARE(log.size(), 4);
    QVERIFY(log.at(1).startsWith(dt + "] 发送: "));
    QCOMPARE(log.mid(2), QStringList({dt + "] 接收: 01 03 04 3F A0 00 不完整", dt + "] 接收: 01 03 04 40 10 00 00 EE 36 "}));
    QCOMPARE(Lines(Parts(form_).Memo2), QStringList{dt + "] 01号变送器  液位/压力数值= 2.25"});
}

void TestWindow::replyAnswersTheRequestBeforeIt()
{
    // Transmitter 1's reply has come, then the user asks transmitter 2
    // before the next poll: the reply is still checked against its own
    // request.
    PtyPair &pty = OpenWithPollOff();
    Request(pty);
    Deliver(pty, QByteArray::fromHex("0103043FC00000F61B"));
    Parts(form_).ComboBox1->setCurrentIndex(2);
    Request(pty);
    Deliver(pty, QByteArray::fromHex("01030440490FDB7B8E"));
    form_->Timer1Timer();
    const QString dt = Stamp();
    QCOMPARE(Lines(Parts(form_).Memo1).mid(2), QStringList({dt + "] 接收: 01 03 04 3F C0 00 00 F6 1B ",
                                                      dt + "] 接收: 01 03 04 40 49 0F DB 7B 8E 地址不符"}));
    QCOMPARE(Lines(Parts(form_).Memo2), QStringList{dt + "] 01号变送器  液位/压力数值= 1.50"});
}

void TestWindow::logIsTrimmedOnlyByReceivedReplies()
{
    PtyPair &pty = OpenWithPollOff();
    for (int i = 1; i <= 100; ++i)
        Parts(form_).Memo1->appendPlainText(QStringLiteral("line %1").arg(i));
    form_->Button1Click(); // a send adds a line, never trims
    QCOMPARE(Lines(Parts(form_).Memo1).size(), 101);
    QCOMPARE(pty.Read(8).size(), 8);
    Parts(form_).Memo1->clear();
    for (int i = 1; i <= 100; ++i)
        Parts(form_).Memo1->appendPlainText(QStringLiteral("line %1").arg(i));

    Deliver(pty, QByteArray::fromHex("0103043FC00000F61B"));
    form_->Timer1Timer();
    const QStringList lines = Lines(Parts(form_).Memo1);
    QCOMPARE(lines.size(), 93);
    QCOMPARE(lines.first(), QStringLiteral("line 9"));
    QVERIFY(lines.last().contains(QStringLiteral("接收: 01 03 04")));
}

void TestWindow::otherEndGoesAway()
{
    PtyPair &pty = NewPty();
    OpenOn(pty);
    // The line is gone; the test's slave side, held until the window is
    // gone, keeps the pty's number until the port has removed its lock file.
    pty.CloseMaster();
    QTRY_VERIFY(!Parts(form_).XComm1->Opened());
    QVERIFY(dialogs_->calls.isEmpty());
    // The panel no longer reports the open port.
    QCOMPARE(form_->PanelText(1), QStringLiteral("串口未打开"));
    form_->Button1Click();
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList{QStringLiteral("串口未打开!")});
}

void TestWindow::saveFailureReachesTheErrorBox()
{
    PtyPair &pty = NewPty();
    OpenOn(pty);
    QVERIFY(QDir().mkdir(QStringLiteral("DataLog.txt"))); // a folder where the file should go
    Request(pty);
    Deliver(pty, QByteArray::fromHex("0103043FC00000F61B"));
    QTRY_COMPARE(dialogs_->Errors().size(), 1); // from the running poll
    QVERIFY2(dialogs_->Errors().first().startsWith(QStringLiteral("Cannot create file")),
             qPrintable(dialogs_->Errors().first()));
    QVERIFY(dialogs_->Errors().first().contains(QStringLiteral("DataLog.txt")));
    QCOMPARE(Lines(Parts(form_).Memo2).size(), 1); // the line stays

    QVERIFY(QDir().rmdir(QStringLiteral("DataLog.txt")));
    Deliver(pty, QByteArray::fromHex("0103043FC00000F61B"));
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 2);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), Parts(form_).DataRecord->WholeText());
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")).count("\r\n"), 2);
}

void TestWindow::bytesDuringErrorBoxAreNotMerged()
{
    PtyPair &pty = NewPty();
    OpenOn(pty); // the running poll takes the replies
    dialogs_->holdErrors = true;
    QVERIFY(QDir().mkdir(QStringLiteral("DataLog.txt"))); // the first save fails
    Request(pty);
    QVERIFY(pty.Write(QByteArray::fromHex("0103043FC00000F61B")));
    QTRY_COMPARE(dialogs_->OpenErrors(), 1);
    // While the box is open: the start of a reply that breaks off, a pause
    // longer than the byte time-out, then a whole reply. Each is a reply of
    // its own, and the save of the second, which fails as well, adds no box.
    QTest::qWait(50);
    QVERIFY(pty.Write(QByteArray::fromHex("01030441")));
    QTest::qWait(int(kReplyByteTimeoutUs / 1000) + 100);
    QVERIFY(pty.Write(QByteArray::fromHex("01030440490FDB7B8E")));
    const QString dt = Stamp();
    QTRY_COMPARE(Lines(Parts(form_).Memo1).size(), 4);
    QCOMPARE(Lines(Parts(form_).Memo1).mid(1), QStringList({dt + "] 接收: 01 03 04 3F C0 00 00 F6 1B ",
                                                      dt + "] 接收: 01 03 04 41 不完整",
                                                      dt + "] 接收: 01 03 04 40 49 0F DB 7B 8E "}));
    const QStringList values = {dt + "] 01号变送器  液位/压力数值= 1.50", dt + "] 01号变送器  液位/压力数值= 3.14"};
    QCOMPARE(Lines(Parts(form_).Memo2), values);
    QCOMPARE(dialogs_->Errors().size(), 1);
    QCOMPARE(dialogs_->OpenErrors(), 1);
    // The box closed, the next failed save shows one again; then the folder
    // goes and the record is written whole.
    dialogs_->CloseErrors();
    Request(pty);
    QVERIFY(pty.Write(QByteArray::fromHex("0103043FC00000F61B")));
    QTRY_COMPARE(dialogs_->Errors().size(), 2);
    QCOMPARE(Lines(Parts(form_).Memo2).size(), 3);
    dialogs_->CloseErrors();
    QVERIFY(QDir().rmdir(QStringLiteral("DataLog.txt")));
    Request(pty);
    QVERIFY(pty.Write(QByteArray::fromHex("0103043FC00000F61B")));
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 4);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(Lines(Parts(form_).Memo2).join("\r\n") + "\r\n"));
    QCOMPARE(Lines(Parts(form_).Memo2).mid(0, 2), values);
    QCOMPARE(dialogs_->Errors().size(), 2);
}

void TestWindow::collectionGoesOnWhileASaveFailureIsShown_data()
{
    QTest::addColumn<bool>("readOnly"); // else a folder in the record's place
    QTest::newRow("read-only folder") << true;
    QTest::newRow("folder in the record's place") << false;
}

void TestWindow::collectionGoesOnWhileASaveFailureIsShown()
{
    // A timed collection whose first save fails; the error box stays open
    // (nobody is there to close it) while the device answers the next
    // requests, one of them asked by a click on "读取数值". The device end
    // runs from the event loop, so it goes on under a box that waits as
    // well. Reply k comes at minute k of the window's clock, and only once
    // the reply before it is shown, so that each reply has a moment of its
    // own. Before the last reply the box is closed and the folder may be
    // written again.
    QFETCH(bool, readOnly);
    constexpr int kWhileShown = 5; // replies that come while the box is open
    constexpr int kReplies = kWhileShown + 1;
    PtyPair &pty = NewPty();
    OpenOn(pty);
    dialogs_->holdErrors = true;
    const auto now = std::make_shared<QDateTime>(kWhen); // outlives the test function with the window
    form_->Now = [now] { return *now; };
    std::optional<ReadOnlyFolder> ro;
    if (readOnly) {
        ro.emplace(QDir::currentPath());
        QVERIFY(ro->IsSet());
    } else {
        QVERIFY(QDir().mkdir(QStringLiteral("DataLog.txt")));
    }
    const auto reply = [](int k) {
        const float value = 1.25f * float(k);
        quint32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        QByteArray frame = QByteArray::fromHex("010304");
        for (int shift = 24; shift >= 0; shift -= 8)
            frame += char((bits >> shift) & 0xFF);
        return frame + ModbusCRC16(frame);
    };
    QStringList values;   // the value line of each reply, as it must be shown
    QStringList received; // and its line in the log
    QByteArray requests;
    int answered = 0;
    int clicked = 0;
    bool boxOpenForEach = true;
    QElapsedTimer sinceAnswer;
    QTimer device;
    device.setInterval(10);
    connect(&device, &QTimer::timeout, this, [&] {
        requests += pty.ReadNow();
        if (requests.size() < 8 || answered >= kReplies)
            return;
        // Waits for the reply before to be shown; after a while the device
        // answers anyway (a poll that stands still shows nothing).
        if (Lines(Parts(form_).Memo2).size() < answered && sinceAnswer.elapsed() < 3000)
            return;
        requests.remove(0, 8);
        ++answered;
        if (answered == kReplies) {
            dialogs_->CloseErrors();
            if (ro)
                ro.reset();
            else
                QDir().rmdir(QStringLiteral("DataLog.txt"));
        } else if (answered > 1) {
            boxOpenForEach = boxOpenForEach && dialogs_->OpenErrors() == 1;
        }
        *now = kWhen.addSecs(60 * answered);
        const QString dt = QLatin1Char('[') + DateTimeText(*now);
        values << dt + QStringLiteral("] 01号变送器  液位/压力数值=")
                      + QString::number(1.25 * answered, 'f', 2).rightJustified(5);
        received << dt + QStringLiteral("] 接收: ") + StrToHexSpaced(reply(answered));
        pty.Write(reply(answered));
        sinceAnswer.restart();
        if (answered == 2) {
            ++clicked;
            Parts(form_).Button1->click(); // the user asks at once
        }
    });
    device.start();
    Parts(form_).Edit3->setText(QStringLiteral("1"));
    form_->Button4Click();
    Parts(form_).Timer2->SetInterval(400); // a short period for the test
    QTRY_VERIFY_WITH_TIMEOUT(answered == kReplies, 60000);
    // Each reply with the moment it came, in the data memo and in the log.
    QTRY_COMPARE_WITH_TIMEOUT(Lines(Parts(form_).Memo2), values, 5000);
    form_->Button5Click();
    device.stop();
    QCOMPARE(clicked, 1);
    QVERIFY(boxOpenForEach);
    QStringList logged;
    for (const QString &line : Lines(Parts(form_).Memo1)) {
        QVERIFY2(!line.contains(QStringLiteral("地址不符")), qPrintable(line));
        if (line.contains(QStringLiteral("接收")))
            logged << line;
    }
    QCOMPARE(logged, received);
    // One box, and the save after it has every line.
    QCOMPARE(dialogs_->Errors().size(), 1);
    QVERIFY2(dialogs_->Errors().first().startsWith(QStringLiteral("Cannot create file")),
             qPrintable(dialogs_->Errors().first()));
    QCOMPARE(dialogs_->OpenErrors(), 0);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(values.join("\r\n") + "\r\n"));
}

void TestWindow::filledMemosKeepNoUndoHistory()
{
    // A long run: the log is trimmed again and again, the data memo grows
    // by a line per reply. Neither keeps what went through it.
    PtyPair &pty = OpenWithPollOff();
    const QByteArray reply = QByteArray::fromHex("0103043FC00000F61B");
    for (int i = 0; i < 150; ++i) {
        Request(pty);
        Deliver(pty, reply);
        form_->Timer1Timer();
    }
    QPlainTextEdit *log = Parts(form_).Memo1;
    QPlainTextEdit *data = Parts(form_).Memo2;
    QVERIFY(Lines(log).size() <= TForm1::kLogLimit + 1);
    QCOMPARE(log->document()->availableUndoSteps(), 0);
    QCOMPARE(data->document()->availableUndoSteps(), 0);
    QCOMPARE(Lines(data).size(), 150);

    // The user still edits the data memo, and may undo the edit ...
    const QString line = Lines(data).last();
    data->moveCursor(QTextCursor::End);
    QTest::keyClicks(data, QStringLiteral(" typo"));
    QCOMPARE(Lines(data).last(), line + QStringLiteral(" typo"));
    QVERIFY(data->document()->isUndoAvailable());
    data->undo();
    QCOMPARE(Lines(data).last(), line);
    QTest::keyClicks(data, QStringLiteral(" note"));
    // ... until the next reading: the program's lines are never undone.
    Request(pty);
    Deliver(pty, reply);
    form_->Timer1Timer();
    QCOMPARE(Lines(data).size(), 151);
    QCOMPARE(data->document()->availableUndoSteps(), 0);
    data->undo();
    QCOMPARE(Lines(data).size(), 151);
    QCOMPARE(Lines(data).at(149), line + QStringLiteral(" note"));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), Parts(form_).DataRecord->WholeText());

    // The viewer's memo gets a new text with every press, nothing more.
    for (int i = 0; i < 3; ++i)
        form_->Button8Click();
    QCOMPARE(Parts(form_).Form2->Memo1->document()->availableUndoSteps(), 0);
}

void TestWindow::previousRecordIsMovedAside()
{
    QFile old(QStringLiteral("DataLog.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous run 1\r\nprevious run 2\r\n");
    old.close();
    const QString dt = Stamp();
    const QString v150 = dt + QStringLiteral("] 01号变送器  液位/压力数值= 1.50");
    const QByteArray reply = QByteArray::fromHex("0103043FC00000F61B");
    const QString aside = QStringLiteral("DataLog-20240105-130405.txt");
    {
        PtyPair &pty = OpenWithPollOff();
        // Until the first reading the viewer shows the earlier record.
        form_->Button8Click();
        QCOMPARE(Parts(form_).Form2->Memo1->toPlainText(), QStringLiteral("previous run 1\nprevious run 2\n"));
        Request(pty);
        Deliver(pty, reply);
        form_->Timer1Timer();
        QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(v150) + "\r\n");
        QCOMPARE(FileBytes(aside), QByteArray("previous run 1\r\nprevious run 2\r\n"));
        QCOMPARE(Lines(Parts(form_).Memo1).mid(1),
                 QStringList({dt + "] 接收: 01 03 04 3F C0 00 00 F6 1B ", dt + "] 原有的数据记录已改名为 " + aside}));
        // The run's own record is not moved again.
        Request(pty);
        Deliver(pty, reply);
        form_->Timer1Timer();
        QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(v150 + "\r\n" + v150 + "\r\n"));
        QCOMPARE(Lines(Parts(form_).Memo1).size(), 5);
    }
    // The next run, in the same second: a name of its own.
    form_.reset();
    form_ = std::make_unique<TForm1>();
    form_->Now = [] { return kWhen; };
    form_->show();
    PtyPair &pty = OpenWithPollOff();
    Request(pty);
    Deliver(pty, reply);
    form_->Timer1Timer();
    QCOMPARE(FileBytes(QStringLiteral("DataLog-20240105-130405-2.txt")), ToAnsi(v150 + "\r\n" + v150 + "\r\n"));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(v150) + "\r\n");
    QCOMPARE(FileBytes(aside), QByteArray("previous run 1\r\nprevious run 2\r\n"));
    QCOMPARE(Lines(Parts(form_).Memo1).last(), dt + "] 原有的数据记录已改名为 DataLog-20240105-130405-2.txt");
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestWindow::recordThatCannotBeMovedAsideIsKept()
{
    const QByteArray previous = "previous run\r\n";
    QFile old(QStringLiteral("DataLog.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(previous);
    old.close();
    PtyPair &pty = NewPty();
    OpenOn(pty); // the running poll takes the replies
    const QByteArray reply = QByteArray::fromHex("0103043FC00000F61B");
    {
        // No file can be created or renamed in the folder.
        ReadOnlyFolder ro(QDir::currentPath());
        QVERIFY(ro.IsSet());
        Request(pty);
        QVERIFY(pty.Write(reply));
        QTRY_COMPARE(dialogs_->Errors().size(), 1);
        const QString error = dialogs_->Errors().first();
        QVERIFY2(error.startsWith(QStringLiteral("Cannot create file \"./DataLog.txt\"")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("DataLog-20240105-130405.txt")), qPrintable(error));
        QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), previous);
        QCOMPARE(Lines(Parts(form_).Memo2).size(), 1); // the line stays for the next save
    }
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{"DataLog.txt"});
    Request(pty);
    QVERIFY(pty.Write(reply));
    QTRY_COMPARE(Lines(Parts(form_).Memo2).size(), 2);
    QCOMPARE(FileBytes(QStringLiteral("DataLog-20240105-130405.txt")), previous);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), Parts(form_).DataRecord->WholeText());
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")).count("\r\n"), 2);
    QCOMPARE(Lines(Parts(form_).Memo1).last(), Stamp() + "] 原有的数据记录已改名为 DataLog-20240105-130405.txt");
    QCOMPARE(dialogs_->Errors().size(), 1);
}

void TestWindow::recordOfAnotherRunningProgram_data()
{
    QTest::addColumn<bool>("killed"); // the other program does not end normally
    QTest::newRow("the other program ends") << false;
    QTest::newRow("the other program is killed") << true;
}

void TestWindow::recordOfAnotherRunningProgram()
{
    // Two programs started in one folder, each for a transmitter of its own.
    // The other one saved first: its record is left alone, the window says
    // so once and keeps its readings in the data memo, and once the other
    // program has gone the window takes the record over. No reading saved
    // by either is lost.
    QFETCH(bool, killed);
    QFile earlier(QStringLiteral("DataLog.txt"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier run\r\n");
    earlier.close();
    OtherProgram other;
    QVERIFY2(other.Started(), qPrintable(other.Error()));
    const auto tell = [&other](const QByteArray &line) { return other.Tell(line); };
    QCOMPARE(tell("A1"), QByteArray("saved"));
    const QStringList asideByOther = QDir().entryList({QStringLiteral("DataLog-*.txt")}, QDir::Files);
    QCOMPARE(asideByOther.size(), 1);
    QCOMPARE(FileBytes(asideByOther.first()), QByteArray("earlier run\r\n"));

    PtyPair &pty = OpenWithPollOff();
    const QByteArray reply = QByteArray::fromHex("0103043FC00000F61B");
    const auto reading = [&] {
        Request(pty);
        Deliver(pty, reply);
        form_->Timer1Timer();
    };
    reading();
    QCOMPARE(dialogs_->Errors().size(), 1);
    const QString error = dialogs_->Errors().first();
    QVERIFY2(error.startsWith(QStringLiteral("Cannot create file \"./DataLog.txt\". ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("another running program (process %1,").arg(other.Pid())),
             qPrintable(error));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), QByteArray("A1\r\n"));
    QCOMPARE(tell("A2"), QByteArray("saved"));
    reading();
    reading();
    QCOMPARE(dialogs_->Errors().size(), 1);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), QByteArray("A1\r\nA2\r\n"));
    const QString value = Stamp() + QStringLiteral("] 01号变送器  液位/压力数值= 1.50");
    QCOMPARE(Lines(Parts(form_).Memo2), QStringList({value, value, value}));
    QCOMPARE(QDir().entryList(QDir::Files), QStringList({asideByOther.first(), "DataLog.txt", "DataLog.txt.lock"}));

    if (killed) {
        QVERIFY(other.Kill());
        QVERIFY(QFile::exists(QStringLiteral("DataLog.txt.lock"))); // left behind
    } else {
        QVERIFY(other.End());
        QVERIFY(!QFile::exists(QStringLiteral("DataLog.txt.lock")));
    }
    reading();
    const QString aside = QStringLiteral("DataLog-20240105-130405.txt");
    QCOMPARE(FileBytes(aside), QByteArray("A1\r\nA2\r\n"));
    QCOMPARE(FileBytes(asideByOther.first()), QByteArray("earlier run\r\n"));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(QStringList(4, value).join("\r\n") + "\r\n"));
    QCOMPARE(Lines(Parts(form_).Memo1).last(), Stamp() + "] 原有的数据记录已改名为 " + aside);
    QCOMPARE(dialogs_->Errors().size(), 1);
    QStringList files{asideByOther.first(), aside, "DataLog.txt", "DataLog.txt.lock"};
    files.sort();
    QCOMPARE(QDir().entryList(QDir::Files), files);
}

// Closing the window while its readings are not on disk (its saves
// refused): one last save, which is refused as well, then one question
// naming how many readings are not saved and why. "取消" keeps the window
// and its data memo; "关闭" closes it, and the readings stay out of the file.
void TestWindow::closeWithReadingsNotOnDisk_data()
{
    QTest::addColumn<bool>("held"); // else the folder is read-only
    QTest::newRow("record of another running program") << true;
    QTest::newRow("read-only folder") << false;
}

void TestWindow::closeWithReadingsNotOnDisk()
{
    QFETCH(bool, held);
    constexpr int kReadings = 5;
    std::optional<OtherProgram> other;
    std::optional<ReadOnlyFolder> ro;
    if (held) {
        other.emplace();
        QVERIFY2(other->Started(), qPrintable(other->Error()));
        QCOMPARE(other->Tell("A1"), QByteArray("saved"));
    } else {
        ro.emplace(QDir::currentPath());
        QVERIFY(ro->IsSet());
    }
    const QByteArray fileBefore = FileBytes(QStringLiteral("DataLog.txt"));
    PtyPair &pty = OpenWithPollOff();
    for (int i = 0; i < kReadings; ++i)
        Reading(pty);
    QVERIFY(!dialogs_->Errors().isEmpty());
    const QStringList memo = Lines(Parts(form_).Memo2);
    QCOMPARE(memo.size(), kReadings);
    QVERIFY(dialogs_->Questions().isEmpty());

    dialogs_->confirmAnswers.enqueue(false); // 取消
    QVERIFY(!form_->close());
    QVERIFY(form_->isVisible());
    QCOMPARE(Lines(Parts(form_).Memo2), memo);
    QCOMPARE(dialogs_->Questions().size(), 1);
    const TDialogs::Call &asked = dialogs_->calls.last();
    QCOMPARE(asked.kind, TDialogs::Kind::Question);
    QCOMPARE(asked.answers, QStringList({"关闭", "取消"}));
    // Why: the refusal that the first failed save showed, or the failure of
    // the last save.
    const QString reason = dialogs_->Errors().last();
    QVERIFY2(reason.startsWith(QStringLiteral("Cannot create file \"./DataLog.txt\". ")), qPrintable(reason));
    if (held)
        QVERIFY2(reason.contains(QStringLiteral("another running program (process %1,").arg(other->Pid())),
                 qPrintable(reason));
    QCOMPARE(asked.text, CloseQuestion(kReadings, reason));

    // The window goes on: the next reading is one more not on disk.
    Reading(pty);
    dialogs_->confirmAnswers.enqueue(true); // 关闭
    QVERIFY(form_->close());
    QVERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->Questions().size(), 2);
    QCOMPARE(dialogs_->calls.last().text, CloseQuestion(kReadings + 1, reason));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), fileBefore);
}

// The holder of the record has ended before the window closes: the last
// save at the close takes the record over and writes every reading, and
// nothing is asked.
void TestWindow::closeAfterTheHolderHasEnded_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("the other program ends") << false;
    QTest::newRow("the other program is killed") << true;
}

void TestWindow::closeAfterTheHolderHasEnded()
{
    QFETCH(bool, killed);
    OtherProgram other;
    QVERIFY2(other.Started(), qPrintable(other.Error()));
    QCOMPARE(other.Tell("A1"), QByteArray("saved"));
    PtyPair &pty = OpenWithPollOff();
    for (int i = 0; i < 5; ++i)
        Reading(pty);
    QCOMPARE(dialogs_->Errors().size(), 1);
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), QByteArray("A1\r\n"));
    QVERIFY(killed ? other.Kill() : other.End());

    QVERIFY(form_->close());
    QVERIFY(dialogs_->Questions().isEmpty());
    QCOMPARE(dialogs_->Errors().size(), 1);
    const QString value = Stamp() + QStringLiteral("] 01号变送器  液位/压力数值= 1.50");
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), ToAnsi(QStringList(5, value).join("\r\n") + "\r\n"));
    QCOMPARE(FileBytes(QStringLiteral("DataLog-20240105-130405.txt")), QByteArray("A1\r\n"));
}

// Every reading on disk: the window closes at once, without a question and
// without a save. What the user typed after the last reading is not a
// reading: it goes to the file with the next one, and none comes.
void TestWindow::closeWithEverythingOnDisk()
{
    PtyPair &pty = OpenWithPollOff();
    Reading(pty);
    Reading(pty);
    const QByteArray saved = FileBytes(QStringLiteral("DataLog.txt"));
    QCOMPARE(saved, Parts(form_).DataRecord->WholeText());
    Parts(form_).Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(Parts(form_).Memo2, QStringLiteral(" note"));
    QVERIFY(form_->close());
    QVERIFY(!form_->isVisible());
    QVERIFY(dialogs_->calls.isEmpty());
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), saved);
}

void TestWindow::timedCollection()
{
    Parts(form_).Edit3->setText(QStringLiteral("1"));
    QTest::mouseClick(Parts(form_).Button4, Qt::LeftButton);
    QVERIFY(Parts(form_).Timer2->Enabled() && Parts(form_).Timer2->Running());
    QCOMPARE(Parts(form_).Timer2->Interval(), 60000);
    QCOMPARE(Parts(form_).Label2->text(), QStringLiteral("定时采集已经启动:1分钟采集一次"));

    Parts(form_).Edit3->setText(QStringLiteral("5"));
    form_->Button4Click();
    QCOMPARE(Parts(form_).Timer2->Interval(), 300000);
    QCOMPARE(Parts(form_).Label2->text(), QStringLiteral("定时采集已经启动:5分钟采集一次"));

    QTest::mouseClick(Parts(form_).Button5, Qt::LeftButton);
    QVERIFY(!Parts(form_).Timer2->Enabled() && !Parts(form_).Timer2->Running());
    QCOMPARE(Parts(form_).Label2->text(), QStringLiteral("定时采集已经停止"));
}

void TestWindow::timedCollectionPeriodZero()
{
    Parts(form_).Edit3->setText(QStringLiteral("0"));
    form_->Button4Click();
    QCOMPARE(Parts(form_).Label2->text(), QStringLiteral("定时采集已经启动:0分钟采集一次"));
    QVERIFY(Parts(form_).Timer2->Enabled());  // switched on ...
    QVERIFY(!Parts(form_).Timer2->Running()); // ... but it never fires
    QCOMPARE(Parts(form_).Timer2->Interval(), 0);
}

void TestWindow::timedCollectionBadPeriod_data()
{
    QTest::addColumn<QString>("period");
    QTest::newRow("not a number") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("fraction") << "2.5";
    QTest::newRow("negative") << "-3";
    QTest::newRow("too long for a timer") << "40000";
}

void TestWindow::timedCollectionBadPeriod()
{
    QFETCH(QString, period);
    Parts(form_).Edit3->setText(QStringLiteral("1"));
    form_->Button4Click();
    QVERIFY(Parts(form_).Timer2->Running());
    Parts(form_).Edit3->setText(period);
    QTest::mouseClick(Parts(form_).Button4, Qt::LeftButton);
    // The running collection is stopped, and the label says so.
    QVERIFY(!Parts(form_).Timer2->Enabled() && !Parts(form_).Timer2->Running());
    QCOMPARE(Parts(form_).Label2->text(), QStringLiteral("定时采集已经停止"));
    QVERIFY(dialogs_->calls.isEmpty());
}

void TestWindow::timedCollectionRunsWithoutPort()
{
    Parts(form_).Edit3->setText(QStringLiteral("1"));
    form_->Button4Click();
    form_->Timer2Timer();
    QCOMPARE(Lines(Parts(form_).Memo1), QStringList{QStringLiteral("串口未打开!")});
    QVERIFY(Parts(form_).Timer2->Running());
}

void TestWindow::viewerShowsTheRecord()
{
    QFile f(QStringLiteral("DataLog.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ToAnsi(QStringLiteral("[x] 01号变送器\r\n[y] 02号变送器\r\n")));
    f.close();
    QTest::mouseClick(Parts(form_).Button8, Qt::LeftButton);
    QVERIFY(dialogs_->calls.isEmpty());
    QVERIFY(Parts(form_).Form2->isVisible());
    QCOMPARE(Parts(form_).Form2->Memo1->toPlainText(), QStringLiteral("[x] 01号变送器\n[y] 02号变送器\n"));
    QVERIFY(Parts(form_).Form2->Label1->isHidden()); // all of it is shown

    // A snapshot: pressing again reloads it, replacing the text.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("new\r\n");
    f.close();
    Parts(form_).Form2->Memo1->setPlainText(QStringLiteral("typed by the user"));
    form_->Button8Click();
    QCOMPARE(Parts(form_).Form2->Memo1->toPlainText(), QStringLiteral("new\n"));
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), QByteArray("new\r\n")); // never written back
}

void TestWindow::viewerShowsTheNewestPartOfALargeRecord_data()
{
    QTest::addColumn<qint64>("hole");     // bytes of a hole (a sparse file) before the lines
    QTest::addColumn<qint64>("longLine"); // bytes of one line, with its line end, before the lines
    QTest::addColumn<int>("lines");       // record lines after them
    QTest::newRow("1 GB hole, then lines") << (qint64(1) << 30) << qint64(0) << 2000;
    QTest::newRow("1 GB hole alone") << (qint64(1) << 30) << qint64(0) << 0;
    QTest::newRow("6 MB of lines") << qint64(0) << qint64(0) << 90000;
    QTest::newRow("a 5 MB line, then lines") << qint64(0) << qint64(5) * 1024 * 1024 << 10;
}

void TestWindow::viewerShowsTheNewestPartOfALargeRecord()
{
    QFETCH(qint64, hole);
    QFETCH(qint64, longLine);
    QFETCH(int, lines);
    const auto line = [](int i) {
        return QStringLiteral("[2024/1/5 13:04:05] 01号变送器  液位/压力数值= 1.50 #%1").arg(i);
    };
    {
        QFile f(QStringLiteral("DataLog.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(hole));
        QVERIFY(f.seek(hole));
        QByteArray bytes;
        if (longLine > 0)
            bytes = QByteArray(longLine - 2, 'x') + "\r\n";
        for (int i = 0; i < lines; ++i)
            bytes += ToAnsi(line(i)) + "\r\n";
        QCOMPARE(f.write(bytes), bytes.size());
    }
    const qint64 size = QFileInfo(QStringLiteral("DataLog.txt")).size();
    QVERIFY(size > TForm1::kViewerBytes);
    TForm2 *viewer = Parts(form_).Form2.get();
    {
        HangGuard guard(std::chrono::seconds(60), "the viewer on a large record");
        QTest::mouseClick(Parts(form_).Button8, Qt::LeftButton);
        viewer->Memo1->repaint();
        QCoreApplication::processEvents();
    }
    QVERIFY(dialogs_->calls.isEmpty());
    QVERIFY(viewer->isVisible());
    // The viewer says that it shows only the end (nearly all of the part it
    // reads), and where the rest is.
    QVERIFY(viewer->Label1->isVisible());
    const QString note = viewer->Label1->text();
    const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + " MB"; };
    QVERIFY2(note.contains(mb(size)), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("最后 ") + mb(TForm1::kViewerBytes)), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("./DataLog.txt")), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("更早的记录行")), qPrintable(note));

    const QString text = viewer->Memo1->toPlainText();
    QVERIFY(!text.isEmpty());
    QVERIFY(text.size() <= TForm1::kViewerBytes + TForm1::kViewerBytes / TForm1::kViewerLineLimit + 2);
    const QStringList shown = text.split(QLatin1Char('\n'));
    for (const QString &l : shown)
        QVERIFY(l.size() <= TForm1::kViewerLineLimit);
    if (lines > 0) {
        // The newest record lines come last, in order, each whole.
        QCOMPARE(shown.last(), QString());
        qsizetype first = shown.size() - 1;
        while (first > 0 && shown.at(first - 1).startsWith(QLatin1Char('[')))
            --first;
        const QStringList records = shown.mid(first, shown.size() - 1 - first);
        QVERIFY(!records.isEmpty());
        const int number = lines - int(records.size());
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(records.at(i), line(number + i));
        // Before them only what the part holds of the hole or of the long
        // line, never the rest of a record line.
        const QChar older = hole > 0 ? QChar(0x2400) : QLatin1Char('x');
        for (const QString &l : shown.mid(0, first))
            QVERIFY2(!l.isEmpty() && l == QString(l.size(), older), qPrintable(l.left(80)));
        // After a hole or a long line, the first record line is shown too.
        if (hole > 0 || longLine > 0)
            QCOMPARE(number, 0);
    } else {
        // A hole shows as what it is: empty bytes, not as nothing.
        QCOMPARE(text.count(QChar(0x2400)), qsizetype(TForm1::kViewerBytes));
    }
    QCOMPARE(viewer->Memo1->document()->availableUndoSteps(), 0);

    // A small record again: all of it, without the note.
    QFile f(QStringLiteral("DataLog.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("small\r\n");
    f.close();
    form_->Button8Click();
    QCOMPARE(viewer->Memo1->toPlainText(), QStringLiteral("small\n"));
    QVERIFY(viewer->Label1->isHidden());
}

void TestWindow::viewerWithoutRecord()
{
    QTest::mouseClick(Parts(form_).Button8, Qt::LeftButton);
    QCOMPARE(dialogs_->Errors().size(), 1);
    QVERIFY2(dialogs_->Errors().first().startsWith(QStringLiteral("Cannot open file")),
             qPrintable(dialogs_->Errors().first()));
    QVERIFY(dialogs_->Errors().first().contains(QStringLiteral("DataLog.txt")));
    QVERIFY(!Parts(form_).Form2->isVisible());
}

void TestWindow::viewerReadsOnlyARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    QTest::newRow("folder") << "folder";
}

void TestWindow::viewerReadsOnlyARegularFile()
{
    // Something that is no file under the record's name: the viewer neither
    // waits for a writer nor reads without end, and says it cannot open it.
    QFETCH(QString, kind);
    QVERIFY(!MakeOddFile(kind, QStringLiteral("DataLog.txt")).isEmpty());
    {
        HangGuard guard(std::chrono::seconds(10), "the viewer on " + kind.toStdString(), qint64(256) << 20);
        QTest::mouseClick(Parts(form_).Button8, Qt::LeftButton);
    }
    QCOMPARE(dialogs_->Errors(), QStringList{QStringLiteral("Cannot open file \"./DataLog.txt\". Not a regular file")});
    QVERIFY(!Parts(form_).Form2->isVisible());
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
