// The work-mode switch against devices that never agree: 40 sends each. A
// silent device keeps the switch busy for 40 waits of 500 ms, during which
// the window must go on handling its messages. Device on a pseudo-terminal,
// time on the fake clock.
#include "link/commandset.h"
#include "link/frame.h"
#include "tests/link/ptylinktest.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "common/statuspanels.h"

#include <QPlainTextEdit>
#include <QtTest>

class TestModeSwitch : public PtyLinkTest
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(StartWindowAndPty(Time::Fake));
        QVERIFY(f_->OpenSerial(pty_->Path()));
    }
    void cleanup() { StopWindowAndPty(); }

    void deviceNeverAgrees_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("waitMs"); // of each send
        // A refusal answered at once is read 100 ms after the send and
        // ends 41 polls of 10 ms later.
        QTest::newRow("refuses every switch") << "refuses" << -1 << QStringLiteral("[工作模式切换失败]") << 100 + 410;
        QTest::newRow("stays silent") << "silent" << -2 << QStringLiteral("[工作模式切换失败，设备无响应！]") << 500;
    }
    void deviceNeverAgrees()
    {
        QFETCH(QString, device);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(int, waitMs);
        if (device == "refuses")
            pty_->AnswerWith(ReplyFrames::kNak);
        // Window messages during the switch: every 50 ms a call is posted
        // to the window's event queue, and counted when the queue runs it.
        int posted = 0;
        int ticks = 0;
        Clock().Every(50, [&] {
            ++posted;
            QMetaObject::invokeMethod(&W(), [&] { ++ticks; }, Qt::QueuedConnection);
            return true;
        });

        QCOMPARE(Parts(W()).Commands->SwitchWorkMode(1), result);

        const QByteArray frame = Hex("AA 55 00 12 E0 22 01 43 4F 52 56 49 4E 45 54 53 57 4D 4F 44 05 09");
        QCOMPARE(pty_->frames, QList<QByteArray>(40, frame));
        QCOMPARE(int(W().State.WorkMode), 0);
        QCOMPARE(Parts(W()).StatusBar1->PanelText(3), text);
        QCOMPARE(f_->MemoLines(), QStringList{text});
        QCOMPARE(Clock().NowMs(), 40 * waitMs);
        // Each message posted during a wait ran during a later pause of it.
        QCOMPARE(posted, 40 * waitMs / 50);
        QVERIFY2(ticks >= posted - 1, qPrintable(QString("%1 of %2").arg(ticks).arg(posted)));
    }
};

QTEST_MAIN(TestModeSwitch)
#include "test_modeswitch.moc"
