// The timed-query panel in the main window: "读取" against the simulated DTU
// on a pseudo-terminal, "设置" with its checks, block and info lines, and the
// input aids.
#include "catalogue/tform1.h"
#include "tests/support/windowparts.h"
#include "tests/tools/ptywindowfixture.h"

#include "tools/dtusim/dtusim.h"
#include "tests/support/fakeclock.h"
#include "tests/support/hexbytes.h"
#include "catalogue/paramlists.h"
#include "catalogue/parampage.h"
#include "tools/timedquery.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {
// The status text of a successful read, expected both in the result panel and as the only Memo1
// line.
const char kReadDone[] = "[参数读取完毕]";

} // namespace

class TestTimedPanel : public QObject
{
    Q_OBJECT
    PtyWindowFixture f_;
    // Started anew by each read test and released in cleanup after the window's teardown.
    std::unique_ptr<DtuSim> sim_;

    TTimedQueryPanel *Panel() { return Parts(f_.form).TimedQuery; }
    QString Panel3() { return f_.form->ResultPanelText(); }
    QStringList Memo10Lines() { return PtyWindowFixture::Lines(Panel()->Memo10); }
    // Finds a main-list row by caption and gives its hex column. "no row" makes a missing row fail
    // the comparison readably instead of dereferencing null.
    QString HexColumn(const char *caption)
    {
        const QTreeWidgetItem *row = ParamRow::FindCaption(Parts(f_.form).Page1->ListView1, caption);
        return row ? ParamRow::Sub(row, ParamRow::kHex) : QString("no row");
    }

    // The main list holds rows 0049 to 004F (stored value 00) and is the
    // current list; the simulated DTU holds the values 01 .. 07 for them.
    void ReadSetUp(const QByteArray &extraScript = {})
    {
        // The extra script goes to the fixture's setup; readWithPrefix uses it to define PrevCmd.
        f_.SetUp(extraScript);
        sim_ = DtuSim::StartPty();
        QVERIFY(sim_);
        // Captions are the ids as four upper-case hex digits, 0x49 giving 0049. The simulated
        // value is id - 0x48, so the device holds 01 for 0049 and 07 for 004F, while the list
        // holds 00.
        for (quint16 id = 0x49; id <= 0x4F; ++id) {
            const QString caption = QString("%1").arg(id, 4, 16, QChar('0')).toUpper();
            Parts(f_.form).ParamLists->AddParamRow(caption, "p" + caption, "HEX:00", "", "", "", "");
            sim_->Device().SetDefaultParam(ParamSet::Main, id, QByteArray(1, char(id - 0x48)));
        }
        f_.OpenPort(sim_->SlavePath());
        f_.form->State.MainChannel = 1;
        f_.form->State.CurChannel = 1;
    }

private slots:
    void cleanup()
    {
        f_.TearDown();
        // TearDown comes first, so the window is done with the port before the simulator and its
        // pseudo-terminal go.
        sim_.reset();
    }

    void layoutAndCheckBox4()
    {
        f_.SetUp();
        TTimedQueryPanel *p = Panel();
        QVERIFY(p);
        QCOMPARE(p->parentWidget(), Parts(f_.form).Page1->Panel12);
        QCOMPARE(p->GroupBox11->title(), QString("定时查询参数设置区"));
        QCOMPARE(p->cbAutoQuery->text(), QString("启用定时查询"));
        QVERIFY(!p->cbAutoQuery->isChecked());
        QCOMPARE(p->Edit6->text(), QString("300"));
        // Edit6 takes at most four characters, so 9999 is the largest period that fits, and the
        // 6500 bound still has to be checked.
        QCOMPARE(p->Edit6->maxLength(), 4);
        QCOMPARE(p->GroupBox12->title(), QString("查询命令输入窗口"));
        QCOMPARE(p->CheckBox5->text(), QString("HEX模式     "));
        QCOMPARE(p->GroupBox14->title(), QString("设置信息显示窗口"));
        QCOMPARE(p->Button4->text(), QString("读取"));
        QCOMPARE(p->Button5->text(), QString("设置"));
        // Shown only through the hidden CheckBox4.
        QCheckBox *box = Parts(f_.form).Page1->CheckBox4;
        // CheckBox4 is hidden, yet clicking it still toggles Panel12; two clicks leave it hidden
        // again.
        QVERIFY(box->isHidden());
        QVERIFY(Parts(f_.form).Page1->Panel12->isHidden());
        box->click();
        QVERIFY(!Parts(f_.form).Page1->Panel12->isHidden());
        box->click();
        QVERIFY(Parts(f_.form).Page1->Panel12->isHidden());
    }

    void readGoodReply()
    {
        ReadSetUp();
        QTest::mouseClick(Panel()->Button4, Qt::LeftButton);
        QVERIFY2(f_.dialogs->Errors().isEmpty(), qPrintable(f_.dialogs->Errors().join('\n')));
        // The request is AA 55, then length 0x12 (2 word bytes + 14 id bytes + 2 sum bytes = 18),
        // word C0 01, the seven ids, and the byte sum from the length on: 0x12 + 0xC0 + 0x01 +
        // 0x49 + … + 0x4F = 0x2E7.
        QCOMPARE(sim_->LastRequest().toHex(' '),
                 QByteArray("aa 55 00 12 c0 01 00 49 00 4a 00 4b 00 4c 00 4d 00 4e 00 4f 02 e7"));
        // Values read from the device replace the stored 00 in the list's hex column.
        QCOMPARE(HexColumn("0049"), QString("HEX:01"));
        QCOMPARE(HexColumn("004F"), QString("HEX:07"));
        QCOMPARE(Panel3(), QString(kReadDone));
        QCOMPARE(f_.Memo1Lines(), QStringList({kReadDone}));
    }

    // With a frame prefix the reply carries it before the entries.
    void readWithPrefix()
    {
        // PrevCmd returning 0102 puts a two-byte prefix between the length and the word, and the
        // length grows from 0x12 to 0x14.
        ReadSetUp("function PrevCmd() { return \"0102\"; }\n");
        DtuWords words = sim_->Device().Words();
        // The simulator's reply carries the same prefix, which the reply check has to skip.
        words.prefix = Hex("01 02");
        sim_->Device().SetWords(words);
        QTest::mouseClick(Panel()->Button4, Qt::LeftButton);
        QVERIFY(f_.dialogs->Errors().isEmpty());
        QVERIFY(sim_->LastRequest().startsWith(Hex("AA 55 00 14 01 02 C0 01 00 49")));
        QCOMPARE(HexColumn("004C"), QString("HEX:04"));
        QCOMPARE(f_.Memo1Lines(), QStringList({kReadDone}));
    }

    // Each row spoils one part of the reply: the word, or the header by a byte sent ahead of it.
    void readRefused_data()
    {
        QTest::addColumn<int>("replyWord");
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<QString>("text");
        QTest::newRow("high byte of the reply word only") << 0xC1FF << QByteArray()
                                                          << "[参数读取失败，返回数据包命令字非法！]";
        QTest::newRow("a stray byte before the header") << 0xC101 << QByteArray(1, '\0')
                                                        << "[参数读取失败，返回数据包头非法！]";
    }

    void readRefused()
    {
        QFETCH(int, replyWord);
        QFETCH(QByteArray, stray);
        QFETCH(QString, text);
        ReadSetUp();
        DtuWords words = sim_->Device().Words();
        words.replyConfig = quint16(replyWord);
        sim_->Device().SetWords(words);
        DtuFaults faults;
        faults.strayBytes = stray;
        sim_->SetFaults(faults);
        QTest::mouseClick(Panel()->Button4, Qt::LeftButton);
        // A refused reply is reported as text in the result panel and Memo1, not in an error box.
        QVERIFY(f_.dialogs->Errors().isEmpty());
        // A refused reply is not retried: exactly one request goes out, and the list keeps its 00.
        QCOMPARE(sim_->Device().RequestCount(), 1);
        QCOMPARE(Panel3(), text);
        QCOMPARE(f_.Memo1Lines(), QStringList({text}));
        QCOMPARE(HexColumn("0049"), QString("HEX:00"));
    }

    void readNoAnswer()
    {
        ReadSetUp();
        DtuFaults faults;
        faults.silent = true;
        sim_->SetFaults(faults);
        FakeClock clock; // nothing comes: the read waits its 3000 ms
        QTest::mouseClick(Panel()->Button4, Qt::LeftButton);
        // The fake clock stands at exactly 3000 after the click, so the read ends with a single
        // timeout.
        QCOMPARE(clock.NowMs(), 3000);
        QCOMPARE(Panel3(), QString("[参数读取失败，设备无响应！]"));
        QCOMPARE(f_.Memo1Lines(), QStringList({"[参数读取失败，设备无响应！]"}));
    }

    // No channel is checked: the send fails with the serial port's error and
    // the panel keeps the reading text.
    void readChannelClosed()
    {
        f_.SetUp();
        QTest::mouseClick(Panel()->Button4, Qt::LeftButton);
        // The port's own message reaches the error box, while Memo1 and the info boxes stay empty.
        QCOMPARE(f_.dialogs->Errors(), QStringList({"Device not opened."}));
        QCOMPARE(Panel3(), QString("[参数读取中，请稍候...]"));
        QVERIFY(f_.Memo1Lines().isEmpty());
        QVERIFY(f_.dialogs->Infos().isEmpty());
    }

    // A disabled setting is built without any check: the period is written and shown as 0 whatever
    // Edit6 holds, and an empty command passes. A refused input shows only its error line in
    // Memo10 and builds no block. In bytes 1 and 2, 60 is 00 3C and 6500 is 19 64.
    void set_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("lines"); // Memo10
        QTest::addColumn<QByteArray>("block");  // empty: none built
        const QByteArray none;
        QTest::newRow("disabled, empty period: nothing checked")
            << false << false << "" << "" << QStringList({"设置定时查询参数  状态:不启用,  查询周期0秒", "定时查询命令内容:", ""})
            << Hex("00 00 00 00") + QByteArray(250, char(0xFF));
        QTest::newRow("disabled, period not read")
            << false << false << "12" << "AT" << QStringList({"设置定时查询参数  状态:不启用,  查询周期0秒", "定时查询命令内容:AT", ""})
            << Hex("00 00 00 02 41 54") + QByteArray(248, char(0xFF));
        QTest::newRow("period 300 with AT")
            << true << false << "300" << "AT" << QStringList({"设置定时查询参数  状态:启用,  查询周期300秒", "定时查询命令内容:AT", ""})
            << Hex("5A 01 2C 02 41 54") + QByteArray(248, char(0xFF));
        QTest::newRow("6500 accepted")
            << true << false << "6500" << "AT" << QStringList({"设置定时查询参数  状态:启用,  查询周期6500秒", "定时查询命令内容:AT", ""})
            << Hex("5A 19 64 02 41 54") + QByteArray(248, char(0xFF));
        QTest::newRow("6501 refused") << true << false << "6501" << "AT"
                                      << QStringList({"设置失败:定时查询周期不能大于6500秒!"}) << none;
        QTest::newRow("empty period") << true << false << " " << "AT" << QStringList({"设置失败:定时查询周期不能为空!"})
                                      << none;
        QTest::newRow("period 0") << true << false << "0" << "AT" << QStringList({"设置失败:定时查询周期不为0!"}) << none;
        QTest::newRow("empty command") << true << false << "300" << "  " << QStringList({"设置失败:定时查询命令内容不能为空!"})
                                       << none;
        // The memo holds digits here; the block gets the decoded bytes 41 54 31, and the info line
        // shows both.
        QTest::newRow("HEX command")
            << true << true << "60" << "415431" << QStringList({"设置定时查询参数  状态:启用,  查询周期60秒", "定时查询命令内容:[HEX:415431]AT1", ""})
            << Hex("5A 00 3C 03 41 54 31") + QByteArray(247, char(0xFF));
    }

    void set()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hex);
        QFETCH(QString, period);
        QFETCH(QString, command);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, block);
        f_.SetUp();
        TTimedQueryPanel *p = Panel();
        // The block leaves the panel only through BlockBuilt; its first argument holds the bytes.
        QSignalSpy built(p, &TTimedQueryPanel::BlockBuilt);
        p->cbAutoQuery->setChecked(enabled);
        // HEX mode is switched before the text is set, because switching empties Memo9, as
        // hexSwitchEmptiesMemo9 shows.
        if (hex)
            p->CheckBox5->click();
        p->Edit6->setText(period);
        p->Memo9->setPlainText(command);
        QTest::mouseClick(p->Button5, Qt::LeftButton);
        QVERIFY(f_.dialogs->Errors().isEmpty());
        QCOMPARE(Memo10Lines(), lines);
        if (block.isEmpty()) {
            QCOMPARE(built.count(), 0);
        } else {
            QCOMPARE(built.count(), 1);
            const QByteArray got = built.first().first().toByteArray();
            QCOMPARE(got.toHex(' '), block.toHex(' '));
            // Every accepted row has a command within the room, so the block keeps its fixed 254
            // bytes.
            QCOMPARE(got.size(), 254);
        }
        // The panel is enabled again after both refused and accepted input.
        QVERIFY(p->Panel13->isEnabled());
        QVERIFY(f_.Memo1Lines().isEmpty()); // nothing goes to the device or its log
    }

    void setPeriodNotANumber()
    {
        f_.SetUp();
        Panel()->cbAutoQuery->setChecked(true);
        Panel()->Edit6->setText("3x"); // as pasted
        Panel()->Memo9->setPlainText("AT");
        QTest::mouseClick(Panel()->Button5, Qt::LeftButton);
        // The thrown TAppError surfaces as an error box with its message; nothing reaches Memo10,
        // and Panel13 is enabled again.
        QCOMPARE(f_.dialogs->Errors(), QStringList({"'3x' is not a valid integer value"}));
        QVERIFY(Memo10Lines().isEmpty());
        QVERIFY(Panel()->Panel13->isEnabled());
    }

    void hexSwitchEmptiesMemo9()
    {
        f_.SetUp();
        TTimedQueryPanel *p = Panel();
        p->Memo9->setPlainText("AT");
        p->CheckBox5->click();
        // Switching either way empties Memo9, and the GroupBox12 caption marks HEX mode.
        QVERIFY(p->Memo9->toPlainText().isEmpty());
        QCOMPARE(p->GroupBox12->title(), QString("查询命令输入窗口[HEX模式]"));
        p->Memo9->setPlainText("4154");
        p->CheckBox5->click();
        QVERIFY(p->Memo9->toPlainText().isEmpty());
        QCOMPARE(p->GroupBox12->title(), QString("查询命令输入窗口"));
    }

    void keyFilters()
    {
        f_.SetUp();
        TTimedQueryPanel *p = Panel();
        p->Edit6->clear();
        // Edit6 keeps only digits: letters and the minus sign are dropped, so a negative period
        // cannot be typed. Backspace still edits.
        QTest::keyClicks(p->Edit6, "1a2-3");
        QCOMPARE(p->Edit6->text(), QString("123"));
        QTest::keyClick(p->Edit6, Qt::Key_Backspace);
        QCOMPARE(p->Edit6->text(), QString("12"));
        QTest::keyClicks(p->Memo9, "at g");
        QCOMPARE(p->Memo9->toPlainText(), QString("at g"));
        // In HEX mode Memo9 keeps only hex digits in either case; letters past F, blanks and
        // Return are dropped.
        p->CheckBox5->click();
        QTest::keyClicks(p->Memo9, "0aG F9z");
        QTest::keyClick(p->Memo9, Qt::Key_Return);
        QCOMPARE(p->Memo9->toPlainText(), QString("0aF9"));
        QTest::keyClick(p->Memo9, Qt::Key_Backspace);
        QCOMPARE(p->Memo9->toPlainText(), QString("0aF"));
    }

    // The memo keeps the command within its field: 250 bytes as text, 500
    // hex digits; typing into a full memo and pasting beyond it are cut.
    void memoLimit()
    {
        f_.SetUp();
        TTimedQueryPanel *p = Panel();
        // The limit applies to setPlainText as well as to typing: 300 a's keep 250, and a further
        // key adds nothing.
        p->Memo9->setPlainText(QString(300, 'a'));
        QCOMPARE(p->Memo9->toPlainText(), QString(250, 'a'));
        QTest::keyClicks(p->Memo9, "b");
        QCOMPARE(p->Memo9->toPlainText(), QString(250, 'a'));
        // 200 Chinese characters at two bytes each keep 125, which fills the 250 bytes.
        p->Memo9->setPlainText(QString(200, QChar(0x4E2D)));
        QCOMPARE(p->Memo9->toPlainText(), QString(125, QChar(0x4E2D)));
        p->CheckBox5->click();
        // In HEX mode the bound is 500 digits, so one more digit is cut.
        p->Memo9->setPlainText(QString(501, '1'));
        QCOMPARE(p->Memo9->toPlainText(), QString(500, '1'));
    }
};

// These tests drive real widgets, so a full GUI application is created.
QTEST_MAIN(TestTimedPanel)
#include "test_timedpanel.moc"
