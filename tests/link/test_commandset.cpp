// The device command set against a device on a pseudo-terminal and on a TCP
// link at 127.0.0.12:8888, with the real script engine and the example script.
// The pty tests run on the fake clock, the TCP tests on the real clock.
#include "link/commandset.h"
#include "tools/controlpage.h"
#include "link/devicelink.h"
#include "link/frame.h"
#include "tests/link/ptylinktest.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "catalogue/scriptengine.h"
#include "common/statuspanels.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>

namespace {
// Loopback address the TcpDevice listens on in every TCP test here; ConnectTcp points the window's
// socket at it and leaves the socket's port as the window already has it.
const QHostAddress kDeviceAddress(QStringLiteral("127.0.0.12"));

// Handed to the command set as its clock in init, so every frame or text that carries the date is
// the same on each run; the SetDeviceClock rows and the Memo4 line in setDeviceClock rely on this
// moment.
const QDateTime kClockMoment(QDate(2024, 1, 5), QTime(8, 9, 7));
} // namespace

// Each slot and each data row gets a fresh window and pty on the fake clock from init and loses
// them in cleanup, so no channel, mode or script change carries over between rows.
class TestCommandSet : public PtyLinkTest
{
    Q_OBJECT
    TCommandSet &C() { return *Parts(f_->w).Commands; }

    // Drops the fake clock first: the QTRY_ waits need real time for loopback bytes to arrive, and
    // after this Clock() must not be used because clock_ is then null. It returns once the device
    // has recorded the expected code the window sends on connecting.
    void ConnectTcp(TcpDevice &device)
    {
        UseRealClock();
        QVERIFY(device.IsListening());
        W().Channel.Socket.Host = kDeviceAddress.toString();
        W().Channel.Socket.Open();
        QTRY_VERIFY(W().Channel.Socket.IsConnected());
        QTRY_COMPARE(device.code, QByteArray("807394"));
    }
    // Nothing but the marker reaches the TCP device after what it had.
    void ExpectNothingMoreOnTcp(TcpDevice &device)
    {
        // TCP keeps bytes in order, so once the marker has arrived anything sent before it would
        // sit between the snapshot and the marker; equality proves nothing else came.
        const QByteArray before = device.received;
        Parts(W()).Link->SendRaw("#marker#");
        QTRY_VERIFY(device.received.endsWith("#marker#"));
        QCOMPARE(device.received, before + "#marker#");
    }
    QByteArray SentOnSerial()
    {
        // Take gathers what the pty end has read so far into received, which holds all the serial
        // bytes of the test, not only the newest.
        pty_->Take();
        return pty_->received;
    }

    // Runs one command of the table by name; the result as a number or bytes.
    QVariant Run(const QString &name)
    {
        // Each name maps to one call with fixed arguments that the rows of frames_data and
        // silentDevice_data expect; int and QByteArray results both go into the QVariant so a
        // single QCOMPARE fits either kind. An unknown name stops the whole test program through
        // qFatal rather than failing one row.
        if (name == "RequestParams") return C().RequestParams(Hex("00 40 00 12"));
        if (name == "SetParamRaw 0040") return C().SetParamRaw(0x0040, Hex("01"));
        if (name == "SetParamRaw 0012") return C().SetParamRaw(0x0012, QByteArray());
        if (name == "RestoreDefaults") return C().RestoreDefaults();
        if (name == "ResetDevice") return C().ResetDevice();
        if (name == "GetDtuStatus") return C().GetDtuStatus();
        if (name == "SetDtuStatus") return C().SetDtuStatus(5);
        if (name == "GetDtuVersion") return C().GetDtuVersion();
        if (name == "GetDeviceClock") return C().GetDeviceClock();
        if (name == "SetDeviceClock") return C().SetDeviceClock();
        if (name == "GetSignalStrength") return C().GetSignalStrength();
        if (name == "SelectChannel 1") return C().SelectChannel(1);
        if (name == "SelectChannel 0") return C().SelectChannel(0);
        if (name == "SendModeSwitch") return C().SendModeSwitch(1);
        qFatal("unknown command");
    }

private slots:
    void init()
    {
        // Fails the row when no pseudo-terminal could be had; the fake clock starts at 0 ms here,
        // which silentDevice and resetAgainstAFlood read as the total time waited.
        QVERIFY(StartWindowAndPty(Time::Fake));
        // Without a fixed clock the SetDeviceClock frame would change from run to run.
        C().SetClock([] { return kClockMoment; });
    }
    void cleanup() { StopWindowAndPty(); }

    void frames_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prevCmd");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QVariant>("result");
        struct Row
        {
            const char *command;
            QByteArray reply;
            // Each command gives two rows: a plain one and one where PrevCmd returns "0102". The
            // prefix bytes go right after the length field, which grows by two, as in 00 08
            // against 00 0A for RequestParams.
            const char *plain;    // frame with no prefix
            const char *prefixed; // frame with the prefix 01 02
            QVariant result;
        };
        // Not a well-formed frame: RequestParams hands back whatever bytes came, so its expected
        // result is this same reply.
        const QByteArray loose = Hex("00 AA 55 01");
        const Row rows[] = {
            {"RequestParams", loose, "AA 55 00 08 C0 01 00 40 00 12 01 1B",
             "AA 55 00 0A 01 02 C0 01 00 40 00 12 01 20", loose},
            {"SetParamRaw 0040", ReplyFrames::kAck, "AA 55 00 05 00 40 01 00 46", "AA 55 00 07 01 02 00 40 01 00 4B", 0},
            {"SetParamRaw 0012", ReplyFrames::kAck, "AA 55 00 04 00 12 00 16", "AA 55 00 06 01 02 00 12 00 1B", 0},
            {"RestoreDefaults", ReplyFrames::kNak, "AA 55 00 04 C0 02 00 C6", "AA 55 00 06 01 02 C0 02 00 CB", -1},
            {"ResetDevice", ReplyFrames::kAck, "AA 55 00 04 C0 03 00 C7", "AA 55 00 06 01 02 C0 03 00 CC", 0},
            {"GetDtuStatus", Hex("AA 55 00 05 E0 04 05 00 EE"), "AA 55 00 04 C0 04 00 C8",
             "AA 55 00 06 01 02 C0 04 00 CD", 5},
            {"SetDtuStatus", ReplyFrames::kAck, "AA 55 00 05 C0 04 05 00 CE", "AA 55 00 07 01 02 C0 04 05 00 D3", 0},
            {"GetDtuVersion", Hex("AA 55 00 08 C1 05 56 31 2E 30 01 B3"), "AA 55 00 04 C0 05 00 C9",
             "AA 55 00 06 01 02 C0 05 00 CE", QByteArray("V1.0")},
            {"GetDeviceClock",
             Hex("AA 55 00 17 E0 0E 32 30 32 34 2D 30 31 2D 30 35 20 30 38 3A 30 39 3A 30 37 04 B9"),
             "AA 55 00 04 E0 0E 00 F2", "AA 55 00 06 01 02 E0 0E 00 F7", QByteArray("2024-01-05 08:09:07")},
            {"SetDeviceClock", ReplyFrames::kAck,
             "AA 55 00 17 E0 0D 32 30 32 34 2D 30 31 2D 30 35 20 30 38 3A 30 39 3A 30 37 04 B8",
             "AA 55 00 19 01 02 E0 0D 32 30 32 34 2D 30 31 2D 30 35 20 30 38 3A 30 39 3A 30 37 04 BD", 0},
            {"GetSignalStrength", Hex("AA 55 00 05 E0 23 1F 01 27"), "AA 55 00 04 E0 23 01 07",
             "AA 55 00 06 01 02 E0 23 01 0C", 31},
            {"SelectChannel 1", ReplyFrames::kAck, "AA 55 00 05 E0 50 01 01 36", "AA 55 00 07 01 02 E0 50 01 01 3B", 0},
            {"SelectChannel 0", ReplyFrames::kAck, "AA 55 00 05 E0 50 00 01 35", "AA 55 00 07 01 02 E0 50 00 01 3A", 0},
            {"SendModeSwitch", ReplyFrames::kAck,
             "AA 55 00 12 E0 22 01 43 4F 52 56 49 4E 45 54 53 57 4D 4F 44 05 09",
             "AA 55 00 14 01 02 E0 22 01 43 4F 52 56 49 4E 45 54 53 57 4D 4F 44 05 0E", 0},
        };
        for (const Row &row : rows) {
            // Rows are named by the command, the prefixed one with ", prefix 0102" added; an empty
            // prevCmd keeps the example script's PrevCmd.
            QTest::addRow("%s", row.command) << row.command << "" << row.reply << Hex(row.plain) << row.result;
            QTest::addRow("%s, prefix 0102", row.command)
                << row.command << "0102" << row.reply << Hex(row.prefixed) << row.result;
        }
    }
    void frames()
    {
        QFETCH(QString, command);
        QFETCH(QString, prevCmd);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, frame);
        QFETCH(QVariant, result);
        // Only the prefixed rows replace PrevCmd; the plain rows depend on the example script's
        // own PrevCmd giving no prefix.
        if (!prevCmd.isEmpty())
            W().State.ScriptEngine->Eval("function PrevCmd() { return \"" + prevCmd + "\"; }");
        W().State.CurChannel = -1; // so that either channel is news to the device
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // The pty answers each frame it gets with this reply, so a command that retried would show
        // a second frame below.
        pty_->AnswerWith(reply);
        QCOMPARE(Run(command), result);
        // Exactly one frame per command: none of these resend after the reply they got.
        QCOMPARE(pty_->frames, QList<QByteArray>{frame});
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QString()); // these commands show nothing of their own
    }

    // A two-character command word from GetCmd fills only the high byte: the frame carries E0 00.
    void getCmdOfTwoCharacters()
    {
        W().State.ScriptEngine->Eval("function GetCmd(name) { return \"E0\"; }");
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->AnswerWith(ReplyFrames::kAck);
        QCOMPARE(C().ResetDevice(), 0);
        QCOMPARE(pty_->frames, QList<QByteArray>{Hex("AA 55 00 04 E0 00 00 E4")});
    }

    // The word is looked up in the script on every call, not kept: changing CommandWords.CMD_RESET
    // between two resets turns the second frame's word from C0 03 into C0 AA.
    void getCmdIsAskedOnEveryCall()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->AnswerWith(ReplyFrames::kAck);
        QCOMPARE(C().ResetDevice(), 0);
        W().State.ScriptEngine->Eval("CommandWords.CMD_RESET = \"C0AA\";");
        QCOMPARE(C().ResetDevice(), 0);
        QCOMPARE(pty_->frames, (QList<QByteArray>{Hex("AA 55 00 04 C0 03 00 C7"), Hex("AA 55 00 04 C0 AA 01 6E")}));
    }

    void requestParamsWithEmptyList()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // With no AnswerWith the device stays silent; an empty list still sends a frame, with
        // length 00 04 and no parameter bytes.
        QCOMPARE(C().RequestParams(QByteArray()), QByteArray()); // silent device: nothing came
        QCOMPARE(pty_->frames, QList<QByteArray>{Hex("AA 55 00 04 C0 01 00 C5")});
    }

    // What each command gives against a silent device, and how long it
    // waits for the first bytes before it does.
    void silentDevice_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<int>("waitedMs");
        QTest::newRow("RequestParams") << "RequestParams" << QVariant(QByteArray()) << 3000;
        QTest::newRow("SetParamRaw") << "SetParamRaw 0040" << QVariant(-2) << 3000;
        QTest::newRow("RestoreDefaults") << "RestoreDefaults" << QVariant(-2) << 3000;
        QTest::newRow("ResetDevice") << "ResetDevice" << QVariant(-2) << 3000;
        QTest::newRow("GetDtuStatus") << "GetDtuStatus" << QVariant(-2) << 4000;
        QTest::newRow("SetDtuStatus") << "SetDtuStatus" << QVariant(-2) << 3000;
        QTest::newRow("GetDtuVersion") << "GetDtuVersion" << QVariant(QByteArray()) << 4000;
        QTest::newRow("GetDeviceClock") << "GetDeviceClock" << QVariant(QByteArray()) << 4000;
        QTest::newRow("SetDeviceClock") << "SetDeviceClock" << QVariant(-2) << 3000;
        QTest::newRow("GetSignalStrength") << "GetSignalStrength" << QVariant(-2) << 10000;
        QTest::newRow("SelectChannel") << "SelectChannel 1" << QVariant(-2) << 3000;
        QTest::newRow("SendModeSwitch: 40 sends") << "SendModeSwitch" << QVariant(-2) << 40 * 500;
    }
    void silentDevice()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, result);
        QFETCH(int, waitedMs);
        // With the extension tab shown SelectChannel really sends; with it hidden it returns at
        // once (see selectChannel_data), which would hide its time-out.
        W().SetExTabShown(true);
        // Neither channel counts as selected, so SelectChannel 1 sends and waits instead of
        // returning at once.
        W().State.CurChannel = -1;
        QVERIFY(f_->OpenSerial(pty_->Path()));
        QCOMPARE(Run(command), result);
        // The fake clock began at 0 in init and only the waits move it, so this is the time the
        // command spent waiting.
        QCOMPARE(Clock().NowMs(), waitedMs);
    }

    void scriptErrorSendsNothing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("command");
        // Each script breaks GetCmd or PrevCmd, which the frame is built from; the command must
        // throw and the pty must have received no byte.
        QTest::newRow("GetCmd throws") << "function GetCmd(n) { throw new Error(\"no word\"); }" << "RestoreDefaults";
        QTest::newRow("GetCmd undefined") << "GetCmd = undefined;" << "GetDtuStatus";
        QTest::newRow("PrevCmd throws") << "function PrevCmd() { throw new Error(\"no prefix\"); }"
                                        << "GetSignalStrength";
        QTest::newRow("PrevCmd throws in a mode switch")
            << "function PrevCmd() { throw new Error(\"no prefix\"); }" << "SendModeSwitch";
    }
    void scriptErrorSendsNothing()
    {
        QFETCH(QString, script);
        QFETCH(QString, command);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        W().State.ScriptEngine->Eval(script);
        QVERIFY(!ThrownMessage([&] { Run(command); }).isEmpty());
        QCOMPARE(SentOnSerial(), QByteArray());
    }

    void setDeviceClock()
    {
        int readings = 0;
        // The counter shows the clock is read once for each SetDeviceClock call, even the one that
        // fails.
        C().SetClock([&] {
            ++readings;
            return kClockMoment;
        });
        // Nothing open: the line is in Memo4 all the same, then the send fails.
        QCOMPARE(ThrownMessage([&] { C().SetDeviceClock(); }), QStringLiteral("Device not opened."));
        QCOMPARE(Parts(W()).Page3->Memo4->toPlainText(), QStringLiteral("设置设备时钟=2024-01-05 08:09:07"));
        QCOMPARE(readings, 1);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // A silent pty: the frame goes out once and the call ends with the no-reply result.
        QCOMPARE(C().SetDeviceClock(), -2);
        QCOMPARE(readings, 2);
        QCOMPARE(pty_->frames.size(), 1);
    }

    // A device that never stops sending: the menu's reset ends at the
    // wait's limit with the no-reply result and its text.
    void resetAgainstAFlood()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // On the reset frame the device starts a byte every 10 ms that never stops, since the
        // callback always returns true.
        pty_->onFrame = [this](const QByteArray &) {
            Clock().Every(10, [this] {
                pty_->Write("\x13");
                return true;
            });
        };
        // The menu action, not the command set directly: its status text goes both to panel 3 and
        // as one line in Memo1.
        Parts(W()).N6->trigger();
        QCOMPARE(pty_->frames, QList<QByteArray>{Hex("AA 55 00 04 C0 03 00 C7")});
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QStringLiteral("[复位设备失败，设备无响应！]"));
        QCOMPARE(f_->MemoLines(), QStringList{QStringLiteral("[复位设备失败，设备无响应！]")});
        // A reply that never falls silent ends at the ack wait's 3000 ms plus the overrun limit.
        QCOMPARE(Clock().NowMs(), 3000 + TDeviceLink::kOverrunLimitMs);
    }

    void selectChannel_data()
    {
        QTest::addColumn<bool>("exTab");
        QTest::addColumn<int>("curChannel");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<int>("newChannel");
        QTest::addColumn<QByteArray>("onSerial");
        QTest::addColumn<QByteArray>("onTcp");
        // Rows with closed serial still move CurChannel to the asked channel though nothing is
        // sent; with both links up the frame takes TCP, and with the extension tab hidden or the
        // channel already current nothing changes.
        const QByteArray none;
        const QByteArray channel0 = Hex("AA 55 00 05 E0 50 00 01 35");
        QTest::newRow("extension tab hidden") << false << 1 << 0 << true << false << 1 << none << none;
        QTest::newRow("channel already selected") << true << 0 << 0 << true << false << 0 << none << none;
        QTest::newRow("serial closed, TCP up") << true << 1 << 0 << false << true << 0 << none << none;
        QTest::newRow("serial closed, nothing open") << true << 1 << 0 << false << false << 0 << none << none;
        QTest::newRow("serial open, TCP up: over TCP") << true << 1 << 0 << true << true << 0 << none << channel0;
        QTest::newRow("serial open only") << true << -1 << 1 << true << false << 1
                                          << Hex("AA 55 00 05 E0 50 01 01 36") << none;
    }
    void selectChannel()
    {
        QFETCH(bool, exTab);
        QFETCH(int, curChannel);
        QFETCH(int, channel);
        QFETCH(bool, serial);
        QFETCH(bool, tcp);
        QFETCH(int, newChannel);
        QFETCH(QByteArray, onSerial);
        QFETCH(QByteArray, onTcp);
        // Made on every row, also without TCP; both ends ack so whichever link carries the frame
        // gets an answer.
        TcpDevice device(kDeviceAddress);
        device.AnswerWith(ReplyFrames::kAck);
        pty_->AnswerWith(ReplyFrames::kAck);
        if (serial)
            QVERIFY(f_->OpenSerial(pty_->Path()));
        if (tcp)
            ConnectTcp(device);
        W().SetExTabShown(exTab);
        W().State.CurChannel = curChannel;
        // The result is 0 in every row, also when nothing was sent or nothing is open.
        QCOMPARE(C().SelectChannel(channel), 0);
        QCOMPARE(W().State.CurChannel, newChannel);
        QCOMPARE(SentOnSerial(), onSerial);
        if (tcp) {
            QCOMPARE(device.frames, onTcp.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{onTcp});
            ExpectNothingMoreOnTcp(device);
        }
    }

    void pagesSelectTheirChannel()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        pty_->AnswerWith(ReplyFrames::kAck);
        W().SetExTabShown(true);
        // Pages tied to the main channel select channel 1; the channel 0 page selects 0. Four page
        // changes give three frames, as the last one finds channel 1 already current.
        W().State.MainChannel = 1;
        W().State.CurChannel = -1;
        QTabWidget *pages = Parts(W()).PageControl1;
        pages->setCurrentIndex(TForm1::kTabSheet3); // main channel
        pages->setCurrentIndex(TForm1::kTabSheet5); // channel 0
        pages->setCurrentIndex(TForm1::kTabSheet2); // main channel
        pages->setCurrentIndex(TForm1::kTabSheet1); // already the main channel: nothing
        QCOMPARE(pty_->frames, (QList<QByteArray>{Hex("AA 55 00 05 E0 50 01 01 36"), Hex("AA 55 00 05 E0 50 00 01 35"),
                                                  Hex("AA 55 00 05 E0 50 01 01 36")}));
        QCOMPARE(W().State.CurChannel, 1);
        QCOMPARE(int(W().State.WorkMode), 0); // the pages' work-mode hook changes nothing
    }

    void switchWorkModeToTheModeItHas()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        W().State.WorkMode = 1;
        // Already in mode 1: returns 0 at once with no frame and no text.
        QCOMPARE(C().SwitchWorkMode(1), 0);
        QCOMPARE(SentOnSerial(), QByteArray());
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QString());
        QVERIFY(Parts(W()).Memo1->toPlainText().isEmpty());
    }

    void switchWorkModeNeedsTheSerialPort()
    {
        TcpDevice device(kDeviceAddress);
        device.AnswerWith(ReplyFrames::kAck);
        ConnectTcp(device);
        // Only TCP is up and the serial port is closed: -5, the mode stays 0 and the TCP device
        // gets nothing.
        QCOMPARE(C().SwitchWorkMode(1), -5);
        QCOMPARE(int(W().State.WorkMode), 0);
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QString());
        QVERIFY(Parts(W()).Memo1->toPlainText().isEmpty());
        ExpectNothingMoreOnTcp(device);
    }

    void switchWorkModeAcknowledgedOnTheThird()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // NAK for the first two frames, ACK for the third: the switch resends until it is
        // acknowledged, then sets the mode and shows its text.
        pty_->onFrame = [&](const QByteArray &) { pty_->Write(pty_->frames.size() < 3 ? ReplyFrames::kNak : ReplyFrames::kAck); };
        QCOMPARE(C().SwitchWorkMode(1), 0);
        QCOMPARE(pty_->frames.size(), 3);
        QCOMPARE(int(W().State.WorkMode), 1);
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QStringLiteral("[工作模式切换成功]"));
        QCOMPARE(f_->MemoLines(), QStringList{QStringLiteral("[工作模式切换成功]")});
    }

    void switchWorkModeOverTcpWhileSerialOpen()
    {
        // The serial port decides, the frames take the TCP link.
        TcpDevice device(kDeviceAddress);
        device.AnswerWith(ReplyFrames::kAck);
        QVERIFY(f_->OpenSerial(pty_->Path()));
        ConnectTcp(device);
        QCOMPARE(C().SwitchWorkMode(1), 0);
        QCOMPARE(device.frames.size(), 1);
        QCOMPARE(SentOnSerial(), QByteArray());
    }

    void switchWorkModeScriptError()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // After the first NAK the script breaks, so building the resend throws; the error leaves
        // the call with the mode unchanged and no status text.
        pty_->onFrame = [&](const QByteArray &) {
            pty_->Write(ReplyFrames::kNak);
            W().State.ScriptEngine->Eval("function PrevCmd() { throw new Error(\"gone\"); }");
        };
        QVERIFY(ThrownMessage([&] { C().SwitchWorkMode(1); }).contains("gone"));
        QCOMPARE(pty_->frames.size(), 1); // the frame before the failing one stays sent
        QCOMPARE(int(W().State.WorkMode), 0);
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QString());
    }

    void setWorkModeDoesNothing()
    {
        QVERIFY(f_->OpenSerial(pty_->Path()));
        // Returns 0 for any mode, negative and out of range included, and neither sends nor
        // changes WorkMode.
        for (int mode : {0, 1, 2, -1, 300})
            QCOMPARE(C().SetWorkMode(mode), 0);
        QCOMPARE(int(W().State.WorkMode), 0);
        QCOMPARE(SentOnSerial(), QByteArray());
    }

    void hexTextToBytes_data()
    {
        // Characters are read in pairs: an odd last character is dropped ("ABC" gives AB, "7"
        // gives nothing), and the pairs "1 " and "2 " give 10 and 20.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0a0B") << "0a0B" << Hex("0A 0B");
        QTest::newRow("ABC") << "ABC" << Hex("AB");
        QTest::newRow("one character") << "7" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("1 2 ") << "1 2 " << Hex("10 20");
    }
    void hexTextToBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexTextToBytes(text), bytes);
    }
};

// Creates the application object the window needs and runs each private slot, feeding each one the
// rows of its _data slot.
QTEST_MAIN(TestCommandSet)
#include "test_commandset.moc"
