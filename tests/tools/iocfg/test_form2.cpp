// The script command window against a pseudo-terminal that the test drives,
// the simulated DTU, and a TCP peer on 127.0.0.10:8888. The tests against
// the pty run on the fake clock; those with the simulator (its own thread)
// or a TCP peer on the real clock.
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/tools/ptywindowfixture.h"

#include "tests/support/fakeclock.h"

#include "common/codepage.h"
#include "tools/dtusim/dtusim.h"
#include "catalogue/exparampage.h"
#include "tests/support/hexbytes.h"
#include "catalogue/paramfile.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "tools/iocfg/tform2.h"

#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>

namespace {
// A JavaScript string literal of a text (the ONCLICK scripts below return
// their JSON as such a literal).
QString Js(const QString &text)
{
    return ScriptAssign(QStringLiteral("x"), text, false).mid(2);
}

const QString kReply = QStringLiteral("\"ans=\" + hexinput");
const QHostAddress kTcpAddress(QStringLiteral("127.0.0.10"));

} // namespace

class TestForm2 : public QObject
{
    Q_OBJECT
    PtyWindowFixture f_;
    std::unique_ptr<PtyDevice> pty_;
    std::unique_ptr<FakeClock> clock_;

    TForm2 *Form2() { return f_.form->Form2(); }
    QStringList Form2Lines() { return PtyWindowFixture::Lines(Form2()->Memo1); }

    // Adds a row and selects it.
    QTreeWidgetItem *Row(const QString &bname, const QString &onClick, const QString &onReply = kReply)
    {
        QTreeWidgetItem *row = Form2()->AddButtonRow(bname, onClick, onReply);
        Form2()->ListView1->clearSelection();
        row->setSelected(true);
        return row;
    }

    // Runs the selected row as the double click does: errors in the error box.
    void DoubleClick() { Guarded([this] { Form2()->ListView1DblClick(); })(); }

    // The pty answers every chunk with the same bytes.
    void Echo()
    {
        pty_->onData = [this](const QByteArray &chunk) { pty_->Write(chunk); };
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<FakeClock>();
        f_.SetUp();
        pty_ = std::make_unique<PtyDevice>();
        QVERIFY(pty_->IsValid());
    }
    void cleanup()
    {
        f_.TearDown();
        pty_.reset();
        clock_.reset();
    }

    void layout()
    {
        TForm2 *w = Form2();
        QCOMPARE(w->windowTitle(), QString("命令执行窗口"));
        QVERIFY(!w->isVisible());
        QCOMPARE(w->ListView1->headerItem()->text(0), QString("命令名称"));
        QCOMPARE(w->ListView1->columnWidth(0), 150);
        QVERIFY(w->ListView1->isColumnHidden(1) && w->ListView1->isColumnHidden(2));
        QCOMPARE(w->Button1->text(), QString("确定"));
        QCOMPARE(w->Button2->text(), QString("取消"));
        QVERIFY(w->Button2->isHidden());
        QVERIFY(w->Memo1->font().bold());
    }

    // N7, BitBtn1 and BitBtn2 open the window modelessly; "确定" hides it
    // and its rows and log stay.
    void openAndHide_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("N7") << "N7";
        QTest::newRow("BitBtn1") << "BitBtn1";
        QTest::newRow("BitBtn2") << "BitBtn2";
    }

    void openAndHide()
    {
        QFETCH(QString, opener);
        Row("a", "''");
        Form2()->Memo1->appendPlainText("kept");
        if (opener == "N7")
            Parts(f_.form).N7->trigger();
        else if (opener == "BitBtn1")
            Parts(f_.form).Page1->BitBtn1->click();
        else
            Parts(f_.form).Page5->BitBtn2->click();
        QVERIFY(Form2()->isVisible());
        QVERIFY(!Form2()->isModal());
        QTest::mouseClick(Form2()->Button1, Qt::LeftButton);
        QVERIFY(!Form2()->isVisible());
        QCOMPARE(Form2()->ListView1->topLevelItemCount(), 1);
        QCOMPARE(Form2Lines(), QStringList({"kept"}));
    }

    // The run of one row against a device that echoes what it gets.
    void run_data()
    {
        QTest::addColumn<QString>("result");   // what ONCLICK returns
        QTest::addColumn<QByteArray>("sent");  // what reaches the serial port
        QTest::addColumn<QStringList>("log");  // the main window's log
        QTest::newRow("HEX 0102") << R"({"TYPE":"HEX","DATA":"0102"})" << Hex("01 02")
                                  << QStringList({"下行HEX：0102", "上行：01 02 "});
        QTest::newRow("PACKET 00F0 + 01") << R"({"TYPE":"PACKET","CMD":"00F0","DATA":"01"})"
                                          << Hex("AA 55 00 05 00 F0 01 00 F6")
                                          << QStringList({"上行：AA 55 00 05 00 F0 01 00 F6 "});
        QTest::newRow("ASCII AT") << R"({"TYPE":"ASCII","CMD":"AT"})" << QByteArray("AT")
                                  << QStringList({"下行ASCII：AT", "上行：41 54 "});
        const QString lower = R"({"TYPE":"packet","CMD":"00F0","DATA":"01"})";
        QTest::newRow("lowercase packet: the text unchanged, no line before the send")
            << lower << lower.toLatin1() << QStringList({"上行：" + QString(lower.toLatin1().toHex(' ').toUpper()) + " "});
        QTest::newRow("text after the first value ignored") << R"({"TYPE":"HEX","DATA":"0A"} {"TYPE":"ASCII"})"
                                                            << Hex("0A") << QStringList({"下行HEX：0A", "上行：0A "});
    }

    void run()
    {
        QFETCH(QString, result);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, log);
        f_.OpenPort(pty_->SlavePath());
        Echo();
        Row("测试按钮", Js(result));
        DoubleClick();
        QVERIFY2(f_.dialogs->Errors().isEmpty(), qPrintable(f_.dialogs->Errors().join('\n')));
        QCOMPARE(pty_->received.toHex(' '), sent.toHex(' '));
        QCOMPARE(f_.Memo1Lines(), log);
        QCOMPARE(Form2Lines(), QStringList({"[测试按钮]", "ans=" + QString(sent.toHex().toUpper())}));
        QCOMPARE(Form2()->ReplyScript, kReply);
    }

    // A real double click on the row, with the prefix of the script in the
    // frame and the frame log at access level 1.
    void doubleClickWithPrefixAndFrameLog()
    {
        f_.form->State.ScriptEngine->Eval("function PrevCmd() { return \"0102\"; }");
        f_.form->State.AdminLevel = 1;
        f_.OpenPort(pty_->SlavePath());
        Echo();
        QTreeWidgetItem *row = Form2()->AddButtonRow("P", Js(R"({"TYPE":"PACKET","CMD":"0040","DATA":"01"})"), kReply);
        Form2()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2()));
        const QPoint at = Form2()->ListView1->visualItemRect(row).center();
        QTest::mouseClick(Form2()->ListView1->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(row->isSelected());
        QTest::mouseDClick(Form2()->ListView1->viewport(), Qt::LeftButton, {}, at);
        const QByteArray frame = Hex("AA 55 00 07 01 02 00 40 01 00 4B");
        QCOMPARE(pty_->received.toHex(' '), frame.toHex(' '));
        const QString dump = QString(frame.toHex(' ').toUpper()) + " ";
        // BuildFrame's and WaitReply's dumps, then the window's own line.
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行：" + dump, "上行：" + dump, "上行：" + dump}));
        QCOMPARE(Form2Lines(), QStringList({"[P]", "ans=" + QString(frame.toHex().toUpper())}));
    }

    // The simulated DTU answers the packet (a parameter write) with its
    // acknowledgement.
    void packetAnsweredByDevice()
    {
        clock_.reset();
        auto sim = DtuSim::StartPty();
        QVERIFY(sim);
        // The window goes before the simulator, also when the test ends
        // early: its port closes before the pty's number is freed.
        const auto windowFirst = qScopeGuard([this] { f_.form.reset(); });
        f_.OpenPort(sim->SlavePath());
        Row("写参数", Js(R"({"TYPE":"PACKET","CMD":"00F0","DATA":"01"})"));
        DoubleClick();
        QVERIFY(f_.dialogs->Errors().isEmpty());
        QCOMPARE(sim->LastRequest().toHex(' '), QByteArray("aa 55 00 05 00 f0 01 00 f6"));
        QCOMPARE(f_.Memo1Lines(), QStringList({"上行：AA 55 00 04 00 F0 00 F4 "}));
        QCOMPARE(Form2Lines(), QStringList({"[写参数]", "ans=AA550004" "00F000F4"}));
    }

    void emptyBname()
    {
        f_.OpenPort(pty_->SlavePath());
        Echo();
        Row("", Js(R"({"TYPE":"HEX","DATA":"01"})"));
        DoubleClick();
        QCOMPARE(Form2Lines(), QStringList({"[]", "ans=01"}));
    }

    void noSelectedRow()
    {
        f_.OpenPort(pty_->SlavePath());
        Form2()->AddButtonRow("a", Js(R"({"TYPE":"HEX","DATA":"01"})"), kReply);
        Form2()->ListView1->clearSelection();
        DoubleClick();
        QVERIFY(Form2Lines().isEmpty());
        QVERIFY(pty_->received.isEmpty());
        QVERIFY(Form2()->ReplyScript.isEmpty());
    }

    // No answer: the wait runs until the main window closes (AbortWait);
    // the empty answer is logged and ONREPLY sees an empty hexinput.
    void noAnswerUntilTheMainWindowCloses()
    {
        f_.OpenPort(pty_->SlavePath());
        f_.form->State.ScriptEngine->Eval("hexinput = \"FF\";");
        pty_->onData = [this](const QByteArray &) {
            QTimer::singleShot(0, f_.form.get(), [this] { f_.form->close(); });
        };
        Row("查询", Js(R"({"TYPE":"HEX","DATA":"01"})"), "\"len=\" + hexinput.length");
        DoubleClick();
        QVERIFY(f_.form->State.AbortWait);
        QCOMPARE(pty_->received.toHex(), QByteArray("01"));
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：01", "上行："}));
        QCOMPARE(Form2Lines(), QStringList({"[查询]", "len=0"}));
    }

    // An answer that comes later than the 3 s of the other commands' waits
    // is still taken.
    void lateAnswer()
    {
        f_.OpenPort(pty_->SlavePath());
        pty_->onData = [this](const QByteArray &) {
            clock_->After(3500, [this] { pty_->Write(Hex("5A A5")); });
        };
        Row("慢", Js(R"({"TYPE":"HEX","DATA":"01"})"));
        DoubleClick();
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：01", "上行：5A A5 "}));
        QCOMPARE(Form2Lines(), QStringList({"[慢]", "ans=5AA5"}));
    }

    // The answer is awaited 40 s, read every 100 ms: one there by the last
    // read is taken, one a millisecond later is not, and a silent device
    // ends the wait at 40 s.
    void answerTimeout_data()
    {
        QTest::addColumn<int>("answerAtMs"); // -1: no answer
        QTest::addColumn<bool>("taken");
        QTest::newRow("no answer") << -1 << false;
        QTest::newRow("at the last read") << 39900 << true;
        QTest::newRow("1 ms after the last read") << 39901 << false;
    }
    void answerTimeout()
    {
        QFETCH(int, answerAtMs);
        QFETCH(bool, taken);
        f_.OpenPort(pty_->SlavePath());
        if (answerAtMs >= 0)
            clock_->At(answerAtMs, [this] { pty_->Write(Hex("5A A5")); });
        Row("慢", Js(R"({"TYPE":"HEX","DATA":"01"})"));
        DoubleClick();
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：01", taken ? "上行：5A A5 " : "上行："}));
        QCOMPARE(Form2Lines(), QStringList({"[慢]", taken ? "ans=5AA5" : "ans="}));
        // An answer ends 41 polls of 10 ms after its last byte.
        QCOMPARE(clock_->NowMs(), taken ? answerAtMs + 410 : 40000);
    }

    // A result that is not JSON at all: the window says so, nothing is sent
    // or awaited and ONREPLY does not run.
    void notJson_data()
    {
        QTest::addColumn<QString>("onClick");
        QTest::newRow("undefined") << "var nothing = 1;";
        QTest::newRow("empty text") << "''";
        QTest::newRow("closing brace") << Js("}{");
        QTest::newRow("unterminated object") << Js("{\"TYPE\":\"HEX\",\"DATA\":\"01\"");
    }

    void notJson()
    {
        QFETCH(QString, onClick);
        f_.OpenPort(pty_->SlavePath());
        Echo();
        Row("坏", onClick, "'REPLIED'");
        DoubleClick();
        QVERIFY(f_.dialogs->Errors().isEmpty());
        QCOMPARE(Form2Lines(), QStringList({"[坏]", TForm2::NotJsonLine()}));
        QVERIFY(f_.Memo1Lines().isEmpty());
        QTest::qWait(50); // let anything written reach the other end
        QVERIFY(pty_->received.isEmpty());
    }

    void onClickScriptError()
    {
        f_.OpenPort(pty_->SlavePath());
        Row("错", "NoSuchFunction();");
        DoubleClick();
        QCOMPARE(f_.dialogs->Errors().size(), 1);
        QVERIFY(f_.dialogs->Errors().first().contains("NoSuchFunction"));
        QCOMPARE(Form2Lines(), QStringList({"[错]"}));
        QVERIFY(f_.Memo1Lines().isEmpty());
    }

    void onReplyScriptError()
    {
        f_.OpenPort(pty_->SlavePath());
        Echo();
        Row("错", Js(R"({"TYPE":"HEX","DATA":"01"})"), "throw new Error('bad reply');");
        DoubleClick();
        QCOMPARE(f_.dialogs->Errors().size(), 1);
        QVERIFY(f_.dialogs->Errors().first().contains("bad reply"));
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：01", "上行：01 "}));
        QCOMPARE(Form2Lines(), QStringList({"[错]"}));
        QCOMPARE(f_.form->State.ScriptEngine->Eval("hexinput"), QString("01"));
    }

    // With the TCP link up and the serial port closed the send fails with
    // the serial port's error; nothing goes over TCP and nothing is awaited.
    void tcpUpSerialClosed()
    {
        clock_.reset();
        QTcpServer server;
        QVERIFY(server.listen(kTcpAddress, TLinkPanel::kTcpPort));
        Parts(f_.form).LinkPanel1->Edit8->setText(kTcpAddress.toString());
        Parts(f_.form).LinkPanel1->Button15Click();
        QTRY_VERIFY(server.hasPendingConnections() || f_.form->Channel.Socket.IsConnected());
        QTRY_VERIFY(f_.form->Channel.Socket.IsConnected());
        QTcpSocket *peer = server.nextPendingConnection();
        QVERIFY(peer);
        QTRY_COMPARE(peer->bytesAvailable(), qint64(6)); // the access code
        peer->readAll();
        Row("TCP", Js(R"({"TYPE":"HEX","DATA":"0102"})"));
        DoubleClick();
        QCOMPARE(f_.dialogs->Errors(), QStringList({"Device not opened."}));
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：0102"}));
        QCOMPARE(Form2Lines(), QStringList({"[TCP]"}));
        QTest::qWait(50);
        QCOMPARE(peer->bytesAvailable(), qint64(0));
    }

    // With both up, the bytes go to the serial port and the answer is
    // awaited on the TCP link.
    void sentOnSerialAwaitedOnTcp()
    {
        clock_.reset();
        QTcpServer server;
        QVERIFY(server.listen(kTcpAddress, TLinkPanel::kTcpPort));
        f_.OpenPort(pty_->SlavePath());
        Parts(f_.form).LinkPanel1->Edit8->setText(kTcpAddress.toString());
        Parts(f_.form).LinkPanel1->Button15Click();
        QTRY_VERIFY(f_.form->Channel.Socket.IsConnected());
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *peer = server.nextPendingConnection();
        QTRY_COMPARE(peer->bytesAvailable(), qint64(6));
        peer->readAll();
        pty_->onData = [this, peer](const QByteArray &) {
            pty_->Write(Hex("EE")); // on the serial line: not read while TCP is up
            peer->write(Hex("01 02 03"));
        };
        Row("双通道", Js(R"({"TYPE":"HEX","DATA":"0102"})"));
        DoubleClick();
        QVERIFY(f_.dialogs->Errors().isEmpty());
        QCOMPARE(pty_->received.toHex(' '), QByteArray("01 02"));
        QCOMPARE(peer->bytesAvailable(), qint64(0));
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：0102", "上行：01 02 03 "}));
        QCOMPARE(Form2Lines(), QStringList({"[双通道]", "ans=010203"}));
    }

    // A second run started during the first one's wait runs to its end
    // inside it; each answer goes to its own row's ONREPLY.
    void nestedRun()
    {
        f_.OpenPort(pty_->SlavePath());
        QTreeWidgetItem *a = Form2()->AddButtonRow("A", Js(R"({"TYPE":"HEX","DATA":"0A"})"), "'A:' + hexinput");
        QTreeWidgetItem *b = Form2()->AddButtonRow("B", Js(R"({"TYPE":"HEX","DATA":"0B"})"), "'B:' + hexinput");
        pty_->onData = [this, a, b](const QByteArray &chunk) {
            if (chunk == Hex("0A")) {
                // The outer run waits; start the second one from the event loop.
                QTimer::singleShot(0, f_.form.get(), [this, a, b] {
                    a->setSelected(false);
                    b->setSelected(true);
                    DoubleClick();
                    pty_->Write(Hex("AA")); // now answer the first run
                });
            } else if (chunk == Hex("0B")) {
                pty_->Write(Hex("BB"));
            }
        };
        a->setSelected(true);
        DoubleClick();
        QVERIFY(f_.dialogs->Errors().isEmpty());
        QCOMPARE(Form2Lines(), QStringList({"[A]", "[B]", "B:BB", "A:AA"}));
        QCOMPARE(f_.Memo1Lines(), QStringList({"下行HEX：0A", "下行HEX：0B", "上行：BB ", "上行：AA "}));
        QCOMPARE(Form2()->ReplyScript, QString("'A:' + hexinput"));
    }

    // Rows come from the "Buttons" of a definition file; each load appends.
    void rowsFromDefinitionFile()
    {
        QFile file(f_.DirPath("def.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two lines, so that the one entry is read.
        file.write(ToAnsi(QStringLiteral(R"({"Params":{"0":{"CMDID":"0040","PNAME":"x","PVALUE":"HEX:01"}},
"Buttons":[{"BNAME":"读版本","ONCLICK":"'{\"TYPE\":\"HEX\",\"DATA\":\"0102\"}'","ONREPLY":"hexinput"}]})")));
        file.close();
        Parts(f_.form).ParamFile->LoadParamFile(file.fileName());
        Parts(f_.form).ParamFile->LoadParamFile(file.fileName());
        QCOMPARE(Form2()->ListView1->topLevelItemCount(), 2);
        f_.OpenPort(pty_->SlavePath());
        Echo();
        Form2()->ListView1->topLevelItem(1)->setSelected(true);
        DoubleClick();
        QCOMPARE(Form2Lines(), QStringList({"[读版本]", "0102"}));
    }
};

QTEST_MAIN(TestForm2)
#include "test_form2.moc"
