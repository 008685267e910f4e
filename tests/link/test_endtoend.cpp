// The device layer end to end against the simulated DTU: the port opened
// through the link panel on the simulator's pseudo-terminal, the TCP link to
// its listener at 127.0.0.13:8888, every command of the command set, and the
// simulator's fault modes.
#include "link/commandset.h"
#include "tests/support/deviceend.h"
#include "link/devicelink.h"
#include "tools/dtusim/dtusim.h"
#include "link/frame.h"
#include "tests/link/linkfixture.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "link/linkpanel.h"
#include "common/statuspanels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The simulator's TCP listener is started on this loopback address, and the same text is typed
// into the link panel's address field.
const QHostAddress kSimAddress(QStringLiteral("127.0.0.13"));
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<DtuSim> sim_;
    // Owns the window under test. It is created after the simulator in init and destroyed before
    // it in cleanup.
    std::unique_ptr<LinkFixture> f_;

    TForm1 &W() { return *f_->w; }
    TCommandSet &C() { return *Parts(f_->w).Commands; }
    TLinkPanel &P() { return *Parts(f_->w).LinkPanel1; }

    // Drives the port open the way a user would: the simulator's pseudo-terminal path goes into
    // the panel's edit field, then the button is clicked.
    void OpenThroughPanel()
    {
        P().Edit1->setText(sim_->SlavePath());
        P().Button3->click();
        QVERIFY(W().Channel.Serial.IsOpen());
    }
    // The listener must be running before the click. The label is polled because the connection
    // completes only while the event loop runs.
    void ConnectThroughPanel()
    {
        QString error;
        QVERIFY2(sim_->StartTcp(kSimAddress, 8888, &error), qPrintable(error));
        P().Edit8->setText(kSimAddress.toString());
        P().Button15->click();
        QTRY_COMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接成功"));
    }

private slots:
    // A fresh simulator per test keeps fault settings, counters and recorded requests from leaking
    // between tests.
    void init()
    {
        QString error;
        sim_ = DtuSim::StartPty(&error);
        QVERIFY2(sim_, qPrintable(error));
        f_ = std::make_unique<LinkFixture>();
    }
    void cleanup()
    {
        // The window goes first, so its link closes while the simulator's pseudo-terminal and
        // listener still exist.
        f_.reset();
        sim_.reset();
    }

    void everyCommand()
    {
        OpenThroughPanel();
        DtuDevice &device = sim_->Device();
        QCOMPARE(C().GetDtuStatus(), device.State());
        QCOMPARE(C().SetDtuStatus(7), 0);
        QCOMPARE(C().GetDtuStatus(), 7);
        QCOMPARE(C().GetSignalStrength(), device.Signal());
        QCOMPARE(C().GetDtuVersion(), device.VersionText());
        // Only the length is checked, 19 characters as in "2024-01-05 08:09:07", since the
        // simulator's clock is not fixed.
        QCOMPARE(C().GetDeviceClock().size(), 19);

        // A fixed time source makes the clock that is sent predictable; only the date, hour and
        // minute are compared afterwards.
        C().SetClock([] { return QDateTime(QDate(2024, 1, 5), QTime(8, 9, 7)); });
        QCOMPARE(C().SetDeviceClock(), 0);
        QVERIFY(device.ClockText().startsWith(QStringLiteral("2024-01-05 08:09")));

        QCOMPARE(C().SetParamRaw(0x0040, Hex("01 02")), 0);
        // The simulator stores the parameter in its Ex set when its channel is 0 and in Main
        // otherwise.
        QCOMPARE(device.Param(device.Channel() == 0 ? ParamSet::Ex : ParamSet::Main, 0x0040), Hex("01 02"));
        const QByteArray reply = C().RequestParams(Hex("00 40"));
        QVERIFY2(reply.startsWith(Hex("AA 55")), reply.toHex(' ').constData());

        QCOMPARE(C().RestoreDefaults(), 0);
        // The counters show that each command reached the device exactly once.
        QCOMPARE(device.DefaultsCount(), 1);
        QCOMPARE(C().ResetDevice(), 0);
        QCOMPARE(device.ResetCount(), 1);

        W().SetExTabShown(true);
        W().State.CurChannel = 1;
        C().SelectChannel(0);
        QCOMPARE(device.Channel(), 0);

        // The simulator knows the guard: the switch is taken at once.
        QCOMPARE(C().SwitchWorkMode(1), 0);
        QCOMPARE(device.WorkMode(), 1);
        QCOMPARE(int(W().State.WorkMode), 1);
        // A successful switch also updates the window's state and the text of status-bar panel 3.
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), QStringLiteral("[工作模式切换成功]"));
    }

    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");
        // The fault index selects a case in faults(). The expected codes follow CheckAck: -4 for a
        // checksum error, 0 when the reply is still recovered, -2 when no complete reply arrives.
        QTest::newRow("corrupt checksum") << 0 << -4;
        QTest::newRow("stray bytes before the reply") << 1 << 0;
        QTest::newRow("reply in pieces, short gaps") << 2 << 0;
        QTest::newRow("reply in pieces, a long gap") << 3 << -2;
        QTest::newRow("silent") << 4 << -2;
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(int, result);
        OpenThroughPanel();
        DtuFaults faults;
        switch (fault) {
        case 0: faults.corruptChecksum = true; break;
        case 1: faults.strayBytes = Hex("00 FF 13"); break;
        // Three-byte pieces 120 ms apart are still gathered into one complete reply.
        case 2: faults.pieceSize = 3; faults.pieceGapMs = 120; break;
        case 3: faults.pieceSize = 4; faults.pieceGapMs = 1500; break; // only AA 55 00 04 in one collection
        case 4: faults.silent = true; break;
        }
        sim_->SetFaults(faults);
        // ResetDevice answers with an ack, so its code shows how the link handled the fault.
        QCOMPARE(C().ResetDevice(), result);
    }

    void modeSwitchRefusedTwice()
    {
        OpenThroughPanel();
        DtuFaults faults;
        faults.refuseModeSwitches = 2;
        sim_->SetFaults(faults);
        // Clearing first means only the switch's own requests are counted: two refusals and one
        // accepted attempt give three.
        sim_->ClearRequests();
        QCOMPARE(C().SwitchWorkMode(1), 0);
        QCOMPARE(sim_->Requests().size(), 3);
        QCOMPARE(sim_->Device().WorkMode(), 1);
    }

    void overTcp()
    {
        ConnectThroughPanel();
        // The accept happens in the simulator's event handling, so the counter is polled.
        QTRY_COMPARE(sim_->Stats().tcpAccepted, 1);
        QCOMPARE(C().GetDtuStatus(), sim_->Device().State());
        QCOMPARE(C().GetDtuVersion(), sim_->Device().VersionText());
        // The work-mode switch needs the serial port even with the link up.
        QCOMPARE(C().SwitchWorkMode(1), -5);
        OpenThroughPanel();
        sim_->ClearRequests();
        QCOMPARE(C().SwitchWorkMode(1), 0);
        // With the serial port open the simulator accepts at once, so one request suffices.
        QCOMPARE(sim_->Requests().size(), 1);
    }

    void wrongAccessCode()
    {
        // The code must be set before the listener starts so that the first link is judged against
        // it.
        sim_->SetAccessCode("111111");
        QString error;
        QVERIFY2(sim_->StartTcp(kSimAddress, 8888, &error), qPrintable(error));
        P().Edit8->setText(kSimAddress.toString());
        P().Button15->click();
        // The simulator closes a link that began with the wrong code.
        QTRY_COMPARE(P().Label10->text(), QStringLiteral("TCP维护端口连接失败"));
        QCOMPARE(sim_->Stats().tcpRejected, 1);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
