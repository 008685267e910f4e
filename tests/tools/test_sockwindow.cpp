// The socket tools, the AT line and the file send window as parts of the
// main window: where they sit, what shows them, and that their lines and
// counts reach the main window's memos and counters.
#include "tools/controlpage.h"
#include "tools/logmemo.h"
#include "tools/modempage.h"
#include "tests/support/windowparts.h"
#include "tests/support/linkrig.h"
#include "tests/support/serialopen.h"
#include "tools/socketpanel.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"
#include "tools/filetest/tfrmfiletest.h"
#include "tools/transparentpage.h"
#include "tests/support/workdir.h"
#include "tools/dtusim/replyframes.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

class TestSockWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempWorkDir> work_;

private slots:
    void init()
    {
        work_ = std::make_unique<TempWorkDir>();
        QVERIFY(work_->IsValid());
        QVERIFY(work_->WriteFile("script.js", "function PrevCmd() { return \"\"; }\n"));
    }
    void cleanup() { work_.reset(); }

    void placement()
    {
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        // The socket tools on the page "控制模式测试", hidden.
        auto *panel = Parts(w).Page3->findChild<TSocketPanel *>();
        QCOMPARE(panel, Parts(w).Page3->SocketTools);
        QVERIFY(Parts(w).Page3->findChild<QGroupBox *>("GroupBox4")->isHidden());
        QVERIFY(Parts(w).Page3->findChild<QWidget *>("Panel8")->isHidden());
        // The AT line on the hidden MODEM page.
        QVERIFY(!Parts(w).PageControl1->isTabVisible(TForm1::kTabSheet4));
        QVERIFY(Parts(w).Page4->findChild<QLineEdit *>("Edit5"));
        // The hidden button "收发文件" on the transparent test page opens the
        // file window, modeless.
        auto *button = Parts(w).Page2->findChild<QPushButton *>("suiButton15");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("收发文件"));
        QVERIFY(button->isHidden());
        QVERIFY(!w.FileTest()->isVisible());
        button->click();
        QVERIFY(w.FileTest()->isVisible());
        QVERIFY(!w.FileTest()->isModal());
        QVERIFY(dialogs.calls.isEmpty());
    }

    // A packet of the file window is logged on the transparent page and
    // counted in the main window's sent-byte counter; a socket receive
    // writes into the page's Memo4.
    void linesReachTheMainWindow()
    {
        TestDialogs dialogs;
        PtyDevice device;
        QVERIFY(device.IsValid());
        TForm1 w;
        w.Channel.Serial.DeviceName = device.SlavePath();
        QVERIFY(OpenOrFail(w.Channel.Serial));

        QFile file(work_->FilePath("ab.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("AB");
        file.close();
        TfrmFileTest &ft = *w.FileTest();
        Parts(w).Page2->CheckBox2->setChecked(true);
        dialogs.fileAnswers.enqueue(file.fileName());
        ft.btOpenFile->click();
        ft.edinteval->setText("1");
        ft.edPackLen->setText("10");
        ft.btSendFile->click();
        QTRY_VERIFY(ft.Memo2->toPlainText().endsWith("文件发送完毕!"));
        QVERIFY(Parts(w).Page2->Memo2->toPlainText().endsWith(" 发送数据：{41 42 }AB"));
        QCOMPARE(w.State.TxByteCount, 2);

        device.replies.enqueue(Hex("AA 55 00 0A A2 00 05 68 65 6C 6C 6F 02 C5"));
        Parts(w).Page3->SocketTools->Button13->click();
        QCOMPARE(Parts(w).Page3->Memo4->toPlainText(), QString("从Socket[5]收到数据:hello"));
        QCOMPARE(w.State.RxByteCount, 5);
        QVERIFY(dialogs.Infos().isEmpty() && dialogs.Errors().isEmpty());
    }

    // Showing the MODEM page selects the main parameter channel and asks
    // for work mode 2, which changes nothing.
    void tabSheet4Show()
    {
        TestDialogs dialogs;
        PtyDevice device;
        QVERIFY(device.IsValid());
        TForm1 w;
        w.Channel.Serial.DeviceName = device.SlavePath();
        QVERIFY(OpenOrFail(w.Channel.Serial));
        w.SetExTabShown(true);
        w.State.MainChannel = 1;
        w.State.CurChannel = 0;
        w.State.WorkMode = 1;
        device.replies.enqueue(ReplyFrames::kAck);
        w.TabSheet4Show();
        QCOMPARE(device.frames, QList<QByteArray>{Hex("AA 55 00 05 E0 50 01 01 36")});
        QCOMPARE(w.State.CurChannel, 1);
        QCOMPARE(int(w.State.WorkMode), 1);
    }
};

QTEST_MAIN(TestSockWindow)
#include "test_sockwindow.moc"
