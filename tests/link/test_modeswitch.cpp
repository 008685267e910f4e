// The work-mode switch against devices that never agree: 40 sends each. A
// silent device keeps the switch busy for 40 waits of 500 ms, during which
// the window must go on handling its messages. Device on a pseudo-terminal.
#include "link/commandset.h"
#include "link/frame.h"
#include "tests/link/ptylinktest.h"
#include "common/statuspanels.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

class TestModeSwitch : public PtyLinkTest
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(StartWindowAndPty());
        f_->OpenSerial(pty_->Path());
    }
    void cleanup() { StopWindowAndPty(); }

    void deviceNeverAgrees_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("refuses every switch") << false << -1 << QStringLiteral("[工作模式切换失败]");
        QTest::newRow("stays silent") << true << -2 << QStringLiteral("[工作模式切换失败，设备无响应！]");
    }
    void deviceNeverAgrees()
    {
        QFETCH(bool, silent);
        QFETCH(int, result);
        QFETCH(QString, text);
        if (!silent)
            pty_->AnswerWith(Frames::Nak);
        // Window messages during the switch: a 50 ms timer keeps ticking.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(50);
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();

        QCOMPARE(W().Commands->SwitchWorkMode(1), result);
        ticker.stop();

        const QByteArray frame = Hex("AA 55 00 12 E0 22 01 43 4F 52 56 49 4E 45 54 53 57 4D 4F 44 05 09");
        QCOMPARE(pty_->frames, QList<QByteArray>(40, frame));
        QCOMPARE(int(W().State.WorkMode), 0);
        QCOMPARE(W().StatusBar1->PanelText(3), text);
        QCOMPARE(f_->MemoLines(), QStringList{text});
        // Each of the 40 waits sleeps at least 400 ms in steps of at most
        // 100 ms with the messages let through: a 50 ms timer ticks at least
        // once per step, so at least 4 times per wait.
        QVERIFY2(ticks >= 40 * 4, qPrintable(QString::number(ticks)));
    }
};

QTEST_MAIN(TestModeSwitch)
#include "test_modeswitch.moc"
