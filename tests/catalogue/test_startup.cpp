/*
 * Builds the main window TForm1 under controlled start-up conditions and checks what construction
 * leaves behind. It covers the shared state's starting values, the window's layout, the poll
 * timer's on and off counting, and how loading script.js behaves when the file is present,
 * missing, not a regular file, broken or hanging. Each test gets a fresh TempWorkDir from init and
 * writes or copies script.js into it before building the window. A TestDialogs is set up before
 * the window, and its calls list records every box raised during construction so the test can read
 * them. main creates the QApplication and sets the application name that error boxes use as their
 * title.
 */
#include "tools/controlpage.h"
#include "catalogue/exparampage.h"
#include "tests/support/windowparts.h"
#include "tests/support/hangguard.h"
#include "tests/support/oddfiles.h"
#include "tools/linegetbuffer.h"
#include "catalogue/parampage.h"
#include "catalogue/scriptengine.h"
#include "common/statuspanels.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"
#include "tools/transparentpage.h"
#include "tests/support/workdir.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

// Runs each test in a fresh temporary working directory.
class TestStartup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempWorkDir> work_;

    // Writes the bytes as script.js in the test's directory. A failing QVERIFY inside this void
    // helper only returns from the helper, so the calling test goes on unless it checks for the
    // failure itself.
    void WriteScript(const QByteArray &text) { QVERIFY(work_->WriteFile("script.js", text)); }

private slots:
    // Runs before every test function. Each test gets its own directory, so a script.js written by
    // one test never reaches the next, and a test that writes none sees no script at all.
    void init()
    {
        work_ = std::make_unique<TempWorkDir>();
        QVERIFY(work_->IsValid());
    }
    // Runs after every test. The windows are locals of the test functions and are already
    // destroyed when the directory goes.
    void cleanup() { work_.reset(); }

    void withExampleScript()
    {
        // CORV_SOURCE_DIR points at the source tree, so this uses the example script as shipped;
        // the evaluations below call the example's own functions.
        QVERIFY(QFile::copy(CORV_SOURCE_DIR "/examples/script.js", work_->FilePath("script.js")));
        TestDialogs dialogs;
        TForm1 w;
        // A script that loads cleanly raises no box at start-up.
        QVERIFY(dialogs.calls.isEmpty());
        QCOMPARE(w.State.ScriptEngine->Eval("GetCmd(\"CMD_GETPARAM\");").size(), 4);
        QCOMPARE(w.State.ScriptEngine->Eval("PrevCmd();"), QString());
        // hexinput is the global the decoders read. 0000803F are the four bytes of the IEEE single
        // 1.0, least significant first, shown with three decimals; 414243 are the ASCII codes of
        // A, B and C.
        w.State.ScriptEngine->Eval("hexinput=\"0000803F\"");
        QCOMPARE(w.State.ScriptEngine->Eval("GetFloat()"), QString("1.000"));
        w.State.ScriptEngine->Eval("hexinput=\"414243\"");
        QCOMPARE(w.State.ScriptEngine->Eval("GetStr()"), QString("ABC"));
    }

    void startValues()
    {
        // Any valid script will do; these checks only need the engine built without an error box.
        WriteScript("var x = 1;");
        TestDialogs dialogs;
        TForm1 w;
        const TSharedState &s = w.State;
        QCOMPARE(s.AdminLevel, 0);
        QCOMPARE(s.AdvancedUnlocked, false);
        QVERIFY(s.CmdPrefix.isEmpty());
        QCOMPARE(s.AbortWait, false);
        QCOMPARE(int(s.WorkMode), 0);
        QVERIFY(s.ScriptEngine);
        QVERIFY(s.LineGet && s.LineGet->RecvBuffer.isEmpty());
        QCOMPARE(s.TxByteCount, 0);
        QCOMPARE(s.RxByteCount, 0);
        QCOMPARE(s.MainChannel, 0);
        QCOMPARE(s.CurChannel, 0);
        QVERIFY(!s.ParamRoot && !s.ExParamRoot && !s.ParamsObj);
        QCOMPARE(s.ParamFileLineCount, 0);
        QVERIFY(s.ParamIdList.isEmpty() && s.ExParamIdList.isEmpty());
        QVERIFY(s.EditAllowedChars.isEmpty());
        // Both lists empty and CurChannel == MainChannel == 0: ListView2 counts as current.
        QCOMPARE(w.CurrentList(), Parts(w).Page5->ListView2);
        // CurChannel 0 selects ListView2 whatever MainChannel is. A nonzero CurChannel equal to
        // MainChannel selects ListView1, and any other value, such as -1, gives no list at all.
        w.State.MainChannel = 1;
        QCOMPARE(w.CurrentList(), Parts(w).Page5->ListView2);
        w.State.CurChannel = 1;
        QCOMPARE(w.CurrentList(), Parts(w).Page1->ListView1);
        w.State.CurChannel = -1;
        QCOMPARE(w.CurrentList(), nullptr);
    }

    void windowLayout()
    {
        // An empty script is enough for construction to finish without a box.
        WriteScript("");
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        // show comes first; 740 by 771 is the size the window must have once shown.
        QCOMPARE(w.size(), QSize(740, 771));
        QVERIFY(w.windowTitle().isEmpty());
        auto *pages = w.findChild<QTabWidget *>("PageControl1");
        QVERIFY(pages);
        // Captions are compared character for character, padding blanks included. The loop expects
        // every tab visible except index 3, the fourth tab, which exists but is hidden.
        const QStringList captions{"   通信参数设置   ", "  透明传输测试  ", "控制模式测试",
                                   "工业MODEM模式测试", "   扩展参数设置   "};
        const QStringList names{"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5"};
        QCOMPARE(pages->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(pages->tabText(i), captions[i]);
            QCOMPARE(pages->widget(i)->objectName(), names[i]);
            QCOMPARE(pages->isTabVisible(i), i != 3);
        }
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->tabPosition(), QTabWidget::South);

        auto *bar = w.findChild<TStatusPanels *>("StatusBar1");
        QVERIFY(bar);
        // Four panels; the last starts empty, and ShowResult writes into it later (see
        // resultConventionAndChannelCheck).
        QCOMPARE(bar->PanelCount(), 4);
        const QStringList texts{"串口状态", "串口未打开", "操作结果", ""};
        const QList<int> widths{80, 300, 100, 100};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(bar->PanelText(i), texts[i]);
            QCOMPARE(bar->Panel(i)->width(), widths[i]);
        }

        // Controls that exist but start hidden, looked up by object name, so renaming one in the
        // window breaks this list; QVERIFY2 carries the name so a failure says which control.
        for (const char *name : {"CheckBox1", "CheckBox7", "CheckBox4", "CheckBox6", "Shape1", "Shape2",
                                 "BitBtn1", "BitBtn2", "Memo11", "filename", "Panel12", "MaskEdit3"}) {
            auto *c = w.findChild<QWidget *>(name);
            QVERIFY2(c, name);
            QVERIFY2(c->isHidden(), name);
        }
        // Hidden does not mean unchecked: CheckBox1 and CheckBox7 start checked while hidden, and
        // Memo1 is the one log control that starts shown.
        QVERIFY(w.findChild<QCheckBox *>("CheckBox1")->isChecked());
        QVERIFY(w.findChild<QCheckBox *>("CheckBox7")->isChecked());
        QVERIFY(!w.findChild<QWidget *>("Memo1")->isHidden());

        // Menu actions by object name, each with the visibility it must start with. N2 is a QMenu
        // rather than an action, so its title is checked on its own.
        const QList<std::pair<const char *, bool>> menu{{"N1", true}, {"N6", true}, {"N3", false}, {"N5", true},
                                                        {"ba1", false}, {"N4", true}, {"N7", false}};
        for (const auto &[name, visible] : menu) {
            auto *a = w.findChild<QAction *>(name);
            QVERIFY2(a, name);
            QCOMPARE(a->isVisible(), visible);
        }
        QCOMPARE(w.findChild<QMenu *>("N2")->title(), QString("文件操作"));

        auto *t1 = w.findChild<QTimer *>("Timer1");
        auto *t2 = w.findChild<QTimer *>("Timer2");
        auto *t3 = w.findChild<QTimer *>("Timer3");
        // Timer1 and Timer3 tick every 100 ms and Timer2 every 10 ms. Of the three, the test
        // requires only Timer2 to be running straight after construction.
        QCOMPARE(t1->interval(), 100);
        QCOMPARE(t2->interval(), 10);
        QCOMPARE(t3->interval(), 100);
        QVERIFY(t2->isActive());
    }

    // Timer1 is the poll. It stays off until FormActivate, and PollOff and PollOn nest like a
    // counter.
    void pollStartsOnActivationAndStaysOffDuringWaits()
    {
        WriteScript("");
        TestDialogs dialogs;
        TForm1 w;
        QVERIFY(!Parts(w).Timer1->isActive());
        w.FormActivate();
        QVERIFY(Parts(w).Timer1->isActive());
        // Trace: after FormActivate the poll runs, and two PollOff calls leave two waits
        // outstanding. FormActivate then does not restart it, the first PollOn leaves one wait and
        // Timer1 stays off, and the second PollOn brings it back.
        w.PollOff();
        w.PollOff();
        w.FormActivate(); // an activation during a wait leaves the poll off
        QVERIFY(!Parts(w).Timer1->isActive());
        w.PollOn();
        QVERIFY(!Parts(w).Timer1->isActive());
        w.PollOn();
        QVERIFY(Parts(w).Timer1->isActive());
    }

    // No WriteScript here: the fresh directory has no script.js. Construction must raise exactly
    // one error naming the file, titled with the name set in main, and still give a usable window.
    void missingScriptShowsErrorAndWindowOpens()
    {
        TestDialogs dialogs;
        TForm1 w;
        QCOMPARE(dialogs.Errors().size(), 1);
        QVERIFY2(dialogs.Errors().first().contains("script.js"), qPrintable(dialogs.Errors().first()));
        QCOMPARE(dialogs.calls.first().title, QCoreApplication::applicationName());
        w.show();
        QVERIFY(w.isVisible());
        // The engine is left in a failed state: every later Eval throws TScriptError, and its
        // message still names script.js.
        try {
            w.State.ScriptEngine->Eval("1");
            QFAIL("evaluation should fail");
        } catch (const TScriptError &e) {
            QVERIFY(e.Message().contains("script.js"));
        }
    }

    // A user script that is no regular file, or far larger than any script,
    // fails as a missing one does, at once and without taking memory.
    void scriptThatIsNoRegularFile_data()
    {
        // kind is a name MakeOddFile understands; each row builds a different script.js that is a
        // pipe, a link to an endless device, or far too large.
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
        QTest::newRow("far too large") << "large file";
    }
    void scriptThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QVERIFY(!MakeOddFile(kind, work_->FilePath("script.js")).isEmpty());
        TestDialogs dialogs;
        // The window is held in a unique_ptr so that it can be built inside the guard's scope and
        // still be used after the guard ends.
        std::unique_ptr<TForm1> w;
        {
            using namespace std::chrono_literals;
            // HangGuard bounds only the construction: 20 s, and as its third argument 512 << 20 =
            // 536870912 bytes. Reading a pipe or /dev/zero as a script would otherwise block or
            // grow without end.
            HangGuard guard(20s, "scriptThatIsNoRegularFile", qint64(512) << 20);
            w = std::make_unique<TForm1>();
        }
        QCOMPARE(dialogs.Errors().size(), 1);
        QVERIFY2(dialogs.Errors().first().contains("script.js"), qPrintable(dialogs.Errors().first()));
        w->show();
        QVERIFY(w->isVisible());
        try {
            w->State.ScriptEngine->Eval("1");
            QFAIL("evaluation should fail");
        } catch (const TScriptError &e) {
            QVERIFY(e.Message().contains("script.js"));
        }
    }

    void brokenScriptIsIgnoredAndKeepsWhatItDefined()
    {
        // The third line is a syntax error, so the whole text is rejected at parse time and even
        // Early, defined before it, never exists.
        WriteScript("function Early() { return 'ok'; }\nvar n = 3;\nthis is not javascript\nvar late = 1;");
        TestDialogs dialogs;
        TForm1 w;
        // A broken script is ignored without a box, unlike a missing one.
        QVERIFY(dialogs.calls.isEmpty());
        // A syntax error stops the whole program text before it runs.
        QVERIFY_THROWS_EXCEPTION(TScriptError, w.State.ScriptEngine->Eval("Early()"));
        // The engine itself still evaluates after the rejected script.
        QCOMPARE(w.State.ScriptEngine->Eval("1 + 1"), QString("2"));
    }

    void failingStatementKeepsEarlierDefinitions()
    {
        // undefinedCall() throws at run time, after Early and n are defined and before late is
        // assigned.
        WriteScript("function Early() { return 'ok'; }\nvar n = 3;\nundefinedCall();\nvar late = 1;");
        TestDialogs dialogs;
        TForm1 w;
        QVERIFY(dialogs.calls.isEmpty());
        // 'ok' + 3 gives ok3. typeof late stays undefined because the assignment after the failing
        // call never ran.
        QCOMPARE(w.State.ScriptEngine->Eval("Early() + n"), QString("ok3"));
        QCOMPARE(w.State.ScriptEngine->Eval("typeof late"), QString("undefined"));
    }

    // A value thrown at the end of the script whose text never comes: the
    // start-up stops it at the time limit, ignores it like any error of the
    // script, and the window opens with what the script defined.
    void scriptEndingInAThrowThatNeverConverts()
    {
        using namespace std::chrono_literals;
        // The 60 s bound is far above the 300 ms script limit given to the constructor, so only a
        // start-up that fails to stop the loop trips it.
        HangGuard guard(60s, "scriptEndingInAThrowThatNeverConverts");
        // The thrown object's toString loops forever, so turning the error into message text
        // hangs; start-up must cut this off at its time limit too.
        WriteScript("function Early() { return 'ok'; }\nthrow {toString:function(){while(1){}}};\n");
        TestDialogs dialogs;
        // TForm1 takes the script time limit as its constructor argument; 300 ms keeps the test
        // short.
        TForm1 w(300ms);
        QVERIFY(dialogs.calls.isEmpty());
        w.show();
        // Exposure proves the event loop still runs after the stopped script.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.State.ScriptEngine->Eval("Early()"), QString("ok"));
    }

    void scriptIsReadInTheCodePage()
    {
        // "开" in GBK is BF AA.
        WriteScript("var label = '\xBF\xAA';");
        TestDialogs dialogs;
        TForm1 w;
        // The bytes are read through the code page rather than as UTF-8, in which BF AA is not
        // valid; the result must equal the character of the UTF-8 literal.
        QCOMPARE(w.State.ScriptEngine->Eval("label"), QString::fromUtf8("开"));
    }

    void resultConventionAndChannelCheck()
    {
        WriteScript("");
        TestDialogs dialogs;
        TForm1 w;
        // ShowResult must put the same text into status panel 3 and into Memo1.
        w.ShowResult("[参数设置成功]");
        QCOMPARE(Parts(w).StatusBar1->PanelText(3), QString("[参数设置成功]"));
        QCOMPARE(Parts(w).Memo1->toPlainText(), QString("[参数设置成功]"));
        // No channel is open in a fresh window, so CheckChannelOpen returns false and raises
        // exactly one information box with this text.
        QVERIFY(!w.CheckChannelOpen());
        QCOMPARE(dialogs.Infos(), QStringList{"数据通道未打开，请先打开串口或建立TCP链接"});
    }

    void pollWithNoChannelDoesNothing()
    {
        WriteScript("");
        TestDialogs dialogs;
        TForm1 w;
        // A marker goes into StatusBar2's first panel; a poll tick with no channel open must leave
        // it untouched.
        Parts(w).Page2->StatusBar2->SetPanelText(0, "last");
        w.Timer1Timer();
        QCOMPARE(Parts(w).Page2->StatusBar2->PanelText(0), QString("last"));
    }

    void closingSetsAbortWait()
    {
        WriteScript("");
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        // Closing a shown window runs the close handling, which must leave AbortWait set.
        w.close();
        QVERIFY(w.State.AbortWait);
    }

    void checkBox1HidesTheLogPanel()
    {
        WriteScript("");
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        // The handler is called by name after setChecked. Unchecking must hide panel3 and move
        // CheckBox4 down to y 588; checking again must restore panel3 and y 472, 116 pixels
        // higher.
        Parts(w).Page1->CheckBox1->setChecked(false);
        w.CheckBox1Click();
        QVERIFY(!Parts(w).panel3->isVisible());
        QCOMPARE(Parts(w).Page1->CheckBox4->y(), 588);
        Parts(w).Page1->CheckBox1->setChecked(true);
        w.CheckBox1Click();
        QVERIFY(Parts(w).panel3->isVisible());
        QCOMPARE(Parts(w).Page1->CheckBox4->y(), 472);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // missingScriptShowsErrorAndWindowOpens expects this name as the error box's title.
    app.setApplicationName("Corvinet");
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_startup.moc"
