// The maintenance commands of the menu and the DTU status area, against the
// simulated DTU over the TCP maintenance link on 127.0.0.4:8888.
#include "tools/controlpage.h"
#include "tests/support/fakeclock.h"
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/tools/tcpsimfixture.h"
#include "catalogue/sharedstate.h"
#include "common/statuspanels.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
const char kAddress[] = "127.0.0.4";
const QString kChannelClosed = QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接");
} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT
    TcpSimFixture f;

    QString Panel() const { return Parts(f.form).StatusBar1->PanelText(3); }
    QStringList Memo4() const { return TcpSimFixture::Lines(Parts(f.form).Page3->Memo4); }
    QAction *Item(const QString &name) const { return name == "N1" ? Parts(f.form).N1 : Parts(f.form).N6; }

private slots:
    void init() { f.SetUp(); }
    void cleanup() { f.TearDown(); }

    void noChannel_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("N1") << "N1";
        QTest::newRow("N6") << "N6";
    }
    void noChannel()
    {
        QFETCH(QString, item);
        f.form->State.WorkMode = 1;
        Item(item)->trigger();
        QCOMPARE(f.dialogs->Infos(), QStringList{kChannelClosed});
        QVERIFY(f.dialogs->Texts(TDialogs::Kind::Confirm).isEmpty());
        QVERIFY(f.Memo1Lines().isEmpty());
        QCOMPARE(int(f.form->State.WorkMode), 1);
    }

    void cancelSendsNothing_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("workModeAfter");
        QTest::newRow("N1") << "N1" << "真的要恢复出厂默认设置吗？" << 1;
        QTest::newRow("N6") << "N6" << "真的要复位设备吗？" << 1;
    }
    void cancelSendsNothing()
    {
        QFETCH(QString, item);
        QFETCH(QString, question);
        QFETCH(int, workModeAfter);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Parts(f.form).StatusBar1->SetPanelText(3, "[earlier]");
        f.form->State.WorkMode = 1;
        f.dialogs->confirmAnswers.enqueue(false);
        Item(item)->trigger();
        const TDialogs::Call confirm = f.dialogs->calls.value(0);
        QCOMPARE(confirm.kind, TDialogs::Kind::Confirm);
        QCOMPARE(confirm.title, QString("提示"));
        QCOMPARE(confirm.text, question);
        // The log line is the panel's current text; the panel is unchanged.
        QCOMPARE(f.Memo1Lines(), QStringList{"[earlier]"});
        QCOMPARE(Panel(), QString("[earlier]"));
        QCOMPARE(int(f.form->State.WorkMode), workModeAfter);
        QCOMPARE(f.sim->Device().RequestCount(), 0);
    }

    // Cancel as the first thing: the panel is still empty, and so is the
    // logged line; it is a line all the same, the next one goes below it.
    void cancelFirstLogsAnEmptyLine()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Parts(f.form).Memo1->toPlainText().isEmpty());
        f.dialogs->confirmAnswers.enqueue(false);
        Item("N6")->trigger();
        f.form->LogLine("next");
        QCOMPARE(f.Memo1Lines(), (QStringList{"", "next"}));
        f.form->LogLine("");
        f.form->LogLine("last");
        QCOMPARE(f.Memo1Lines(), (QStringList{"", "next", "", "last"}));
        // A cleared memo starts again with no line.
        Parts(f.form).Memo1->clear();
        f.form->LogLine("first");
        QCOMPARE(f.Memo1Lines(), QStringList{"first"});
    }

    // The result of each command, and the work mode after it: only a reset
    // the device acknowledged puts it back to 0; a reset refused, unanswered
    // or answered with a bad frame leaves it as it was.
    void results_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("workModeAfter");
        QTest::newRow("N1 ack") << "N1" << "" << "[参数设置成功]" << 1;
        QTest::newRow("N1 checksum") << "N1" << "checksum" << "[参数设置失败，返回帧校验错误！]" << 1;
        QTest::newRow("N1 silent") << "N1" << "silent" << "[参数设置失败，设备无响应！]" << 1;
        QTest::newRow("N6 ack") << "N6" << "" << "[复位设备成功]" << 0;
        QTest::newRow("N6 checksum") << "N6" << "checksum" << "[复位设备失败，返回帧校验错误！]" << 1;
        QTest::newRow("N6 silent") << "N6" << "silent" << "[复位设备失败，设备无响应！]" << 1;
        QTest::newRow("N6 refused") << "N6" << "refused" << "[复位设备失败]" << 1;
    }
    void results()
    {
        QFETCH(QString, item);
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(int, workModeAfter);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        const bool silent = fault == "silent";
        DtuFaults faults;
        faults.corruptChecksum = fault == "checksum";
        faults.silent = silent;
        if (fault == "refused") {
            // The device knows the reset under another word: it takes the
            // request for a parameter write, and refuses that.
            DtuWords words = f.sim->Device().Words();
            words.reset = 0xC0FF;
            f.sim->Device().SetWords(words);
            faults.refuseWrites = -1;
        }
        f.sim->SetFaults(faults);
        f.form->State.WorkMode = 1;
        // Nothing comes from a silent device: its wait runs on the fake
        // clock, exactly the acknowledgement's 3000 ms.
        std::unique_ptr<FakeClock> clock;
        if (silent)
            clock = std::make_unique<FakeClock>();
        Item(item)->trigger();
        QCOMPARE(Panel(), text);
        QCOMPARE(f.Memo1Lines(), QStringList{text});
        if (clock)
            QCOMPARE(clock->NowMs(), 3000);
        QCOMPARE(int(f.form->State.WorkMode), workModeAfter);
        // The device counts the request when it arrives, on its own thread:
        // after a silent wait on the fake clock that can be later than the
        // wait's end, so the test waits for the count.
        QTRY_COMPARE(f.sim->Device().RequestCount(), 1);
        // A corrupted reply still comes from a device that did the work.
        const bool acted = fault.isEmpty() || fault == "checksum";
        QCOMPARE(item == "N1" ? f.sim->Device().DefaultsCount() : f.sim->Device().ResetCount(), acted ? 1 : 0);
    }

    void stateLines_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("5") << 5 << QStringList{"DTU状态=5,在线状态，已登录到数据中心"};
        QTest::newRow("0") << 0 << QStringList{"DTU状态=0,睡眠状态"};
        QTest::newRow("6: no line") << 6 << QStringList();
    }
    void stateLines()
    {
        QFETCH(int, state);
        QFETCH(QStringList, lines);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.sim->Device().SetState(state);
        Parts(f.form).Page3->Button9->click();
        QCOMPARE(Memo4(), lines);
        QCOMPARE(f.sim->Device().RequestCount(), 1);
        QVERIFY(f.dialogs->calls.isEmpty());
    }

    void signal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QString>("line");
        QTest::newRow("0") << 0 << false << "DTU CSQ=0";
        QTest::newRow("23") << 23 << false << "DTU CSQ=23";
        QTest::newRow("255") << 255 << false << "DTU CSQ=255";
        QTest::newRow("bad checksum") << 23 << true << "信号读取失败";
    }
    void signal()
    {
        QFETCH(int, signal);
        QFETCH(bool, corrupt);
        QFETCH(QString, line);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.sim->Device().SetSignal(signal);
        DtuFaults faults;
        faults.corruptChecksum = corrupt;
        f.sim->SetFaults(faults);
        Parts(f.form).Page3->Button6->click();
        QCOMPARE(Memo4(), QStringList{line});
    }

    void versionAndClock()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.sim->Device().SetVersionText("V2.1");
        Parts(f.form).Page3->Button14->click();
        QCOMPARE(Memo4(), QStringList{"DTU版本号=V2.1"});
        Parts(f.form).Page3->Button19->click();
        QCOMPARE(Panel(), QString("设备时钟读取成功"));
        const QStringList lines = Memo4();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], QString("设备时钟读取成功"));
        // The clock text as the device sent it.
        const QDateTime shown = QDateTime::fromString(lines[2], "yyyy-MM-dd HH:mm:ss");
        const QDateTime device = QDateTime::fromString(f.sim->Device().ClockText(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(shown.isValid(), qPrintable(lines[2]));
        QVERIFY(qAbs(shown.secsTo(device)) <= 5);
        QVERIFY(f.Memo1Lines().isEmpty());
    }

    void noReply()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        DtuFaults faults;
        faults.silent = true;
        f.sim->SetFaults(faults);
        // Nothing comes: each read waits its 4000 ms on the fake clock.
        FakeClock clock;
        Parts(f.form).Page3->Button14->click();
        QCOMPARE(Memo4(), (QStringList{"DTU版本号读取失败", "DTU版本号="}));
        QCOMPARE(clock.NowMs(), 4000);
        Parts(f.form).Page3->Memo4->clear();
        Parts(f.form).Page3->Button19->click();
        QCOMPARE(Memo4(), (QStringList{"设备时钟读取失败", ""}));
        QCOMPARE(clock.NowMs(), 8000);
        QCOMPARE(Panel(), QString("设备时钟读取失败"));
        QVERIFY(f.Memo1Lines().isEmpty());
    }

    void setClock()
    {
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        Parts(f.form).Page3->Button20->click();
        const QStringList lines = Memo4();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("设置设备时钟="));
        QCOMPARE(lines[1], QString("[设备时钟设置成功]"));
        QCOMPARE(Panel(), QString("[设备时钟设置成功]"));
        QVERIFY(f.Memo1Lines().isEmpty());
        // The device took the PC's time.
        QCOMPARE(QByteArray(f.sim->LastRequest().mid(6, 19)), lines[0].mid(7).toLatin1());
    }

    void setStatus_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("state");
        QTest::newRow("00") << 0 << 0;
        QTest::newRow("02") << 1 << 2;
        QTest::newRow("05") << 2 << 5;
    }
    void setStatus()
    {
        QFETCH(int, index);
        QFETCH(int, state);
        f.Connect(kAddress);
        if (QTest::currentTestFailed())
            return;
        f.sim->Device().SetState(3);
        TControlPage *page = Parts(f.form).Page3;
        QVERIFY(page->Button10->isHidden());
        QVERIFY(page->ComboBox3->isHidden());
        page->ComboBox3->setCurrentIndex(index);
        page->Button10->click();
        QCOMPARE(f.sim->Device().State(), state);
        QCOMPARE(Panel(), QString("[状态设置成功]"));
        QCOMPARE(f.Memo1Lines(), QStringList{"[状态设置成功]"});
    }

    void setStatusWithoutChoice()
    {
        TControlPage *page = Parts(f.form).Page3;
        QCOMPARE(page->ComboBox3->currentText(), QString());
        page->Button10->click();
        QCOMPARE(f.dialogs->Infos(), QStringList{"请选择一个状态!"});
        QVERIFY(f.Memo1Lines().isEmpty());
    }

    // The status area does not check the channel: the send fails with the
    // serial component's error, shown in the error box; no result line.
    void statusAreaWithNothingOpen_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("memo4");
        QTest::newRow("state") << "Button9" << QStringList();
        QTest::newRow("signal") << "Button6" << QStringList();
        QTest::newRow("version") << "Button14" << QStringList();
        QTest::newRow("clock") << "Button19" << QStringList();
        QTest::newRow("set clock") << "Button20" << QStringList{"设置设备时钟="};
    }
    void statusAreaWithNothingOpen()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, memo4);
        Parts(f.form).StatusBar1->SetPanelText(3, "[earlier]");
        auto *b = Parts(f.form).Page3->findChild<QPushButton *>(button);
        QVERIFY(b);
        b->click();
        QCOMPARE(f.dialogs->Errors(), QStringList{"Device not opened."});
        const QStringList lines = Memo4();
        QCOMPARE(lines.size(), memo4.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY(lines[i].startsWith(memo4[i]));
        QCOMPARE(Panel(), QString("[earlier]"));
        QVERIFY(f.Memo1Lines().isEmpty());
    }

    void layout()
    {
        TControlPage *page = Parts(f.form).Page3;
        QCOMPARE(page->GroupBox7->title(), QString("对话显示窗口"));
        QCOMPARE(page->GroupBox5->title(), QString("DTU状态访问"));
        QCOMPARE(page->ComboBox3->count(), 3);
        QCOMPARE(page->ComboBox3->itemText(2), QString("05-GPRS状态"));
        QVERIFY(!page->ComboBox3->isEditable());
        QCOMPARE(Parts(f.form).PageControl1->widget(TForm1::kTabSheet3), page);
    }
};

QTEST_MAIN(TestMaintenance)
#include "test_maintenance.moc"
