#include "common/guardedapp.h"
#include "common/systemdialogs.h"
#include "tests/support/testdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {
// Answers the next real message box from the event loop: `answer` gets the
// box once it is shown and closes it; the box's button texts are recorded.
class BoxAnswer
{
public:
    explicit BoxAnswer(std::function<void(QMessageBox *)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer_.stop();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            text = box->text();
            answer_(box);
        });
        timer_.start();
    }
    QStringList buttons;
    QString text;

private:
    std::function<void(QMessageBox *)> answer_;
    QTimer timer_;
};

QAbstractButton *ButtonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}
} // namespace

class TestDialogsSeam : public QObject
{
    Q_OBJECT
private slots:
    void guardedHandlerShowsTheErrorBoxAndGoesOn()
    {
        TestDialogs dialogs;
        QPushButton button;
        int after = 0;
        QObject::connect(&button, &QPushButton::clicked, Guarded([] { throw TAppError("Device not opened."); }));
        QObject::connect(&button, &QPushButton::clicked, [&after] { ++after; });
        button.click();
        QCOMPARE(dialogs.Errors(), QStringList{"Device not opened."});
        QCOMPARE(dialogs.calls.first().title, QString("Tester"));
        QCOMPARE(after, 1);
        button.click();
        QCOMPARE(dialogs.Errors().size(), 2);
    }

    void timerTickExceptionIsCaught()
    {
        TestDialogs dialogs;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, Guarded([] { throw std::runtime_error("tick failed"); }));
        timer.start(0);
        QTRY_COMPARE(dialogs.Errors(), QStringList{"tick failed"});
    }

    void unguardedExceptionIsCaughtByTheApplication()
    {
        TestDialogs dialogs;
        struct Thrower : QObject
        {
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::User)
                    throw std::runtime_error("escaped");
                return QObject::event(e);
            }
        } thrower;
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &e);
        QCOMPARE(dialogs.Errors(), QStringList{"escaped"});
    }

    // The real confirmation box of the seam: its buttons read "确定" and
    // "取消", and the one clicked is the answer.
    void confirmationBoxIsInChinese_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("answer");
        QTest::newRow("确定") << "确定" << true;
        QTest::newRow("取消") << "取消" << false;
    }
    void confirmationBoxIsInChinese()
    {
        QFETCH(QString, click);
        QFETCH(bool, answer);
        QVERIFY(!TDialogs::CurrentResponder());
        BoxAnswer box([&](QMessageBox *b) {
            if (QAbstractButton *button = ButtonWithText(b, click))
                button->click();
            else
                b->reject();
        });
        QCOMPARE(TDialogs::Confirm("真的要复位设备吗？", "提示"), answer);
        QCOMPARE(box.text, QString("真的要复位设备吗？"));
        QCOMPARE(box.buttons.size(), 2);
        QCOMPARE(QSet<QString>(box.buttons.begin(), box.buttons.end()), QSet<QString>({"确定", "取消"}));
    }

    // A question names its two answers on its buttons: the first one
    // clicked gives true, the other false, and so do Esc and Enter (no key
    // alone takes the first answer). The test responder records it as a
    // question and answers from the same queue as a confirmation.
    void questionBoxNamesItsAnswers_data()
    {
        QTest::addColumn<QString>("click"); // a button's text, or a key
        QTest::addColumn<bool>("answer");
        QTest::newRow("关闭") << "关闭" << true;
        QTest::newRow("取消") << "取消" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("Enter") << "Enter" << false;
    }
    void questionBoxNamesItsAnswers()
    {
        QFETCH(QString, click);
        QFETCH(bool, answer);
        QVERIFY(!TDialogs::CurrentResponder());
        QString title;
        BoxAnswer box([&](QMessageBox *b) {
            title = b->windowTitle();
            if (click == QLatin1String("Esc"))
                QTest::keyClick(b, Qt::Key_Escape);
            else if (click == QLatin1String("Enter"))
                QTest::keyClick(b, Qt::Key_Return);
            else if (QAbstractButton *button = ButtonWithText(b, click))
                button->click();
            else
                b->reject();
        });
        QCOMPARE(TDialogs::Question("还有 5 条读数没有保存。", "关闭", "取消"), answer);
        QCOMPARE(box.text, QString("还有 5 条读数没有保存。"));
        QCOMPARE(box.buttons.size(), 2);
        QCOMPARE(QSet<QString>(box.buttons.begin(), box.buttons.end()), QSet<QString>({"关闭", "取消"}));
        QCOMPARE(title, QString("Tester"));

        TestDialogs dialogs;
        dialogs.confirmAnswers.enqueue(answer);
        QCOMPARE(TDialogs::Question("again", "关闭", "取消"), answer);
        QCOMPARE(dialogs.Questions(), QStringList{"again"});
        QCOMPARE(dialogs.calls.first().answers, QStringList({"关闭", "取消"}));
    }

    // The message box and the error box have the one button "确定".
    void messageAndErrorBoxesAreInChinese()
    {
        for (const bool error : {false, true}) {
            BoxAnswer box([](QMessageBox *b) {
                if (QAbstractButton *button = ButtonWithText(b, "确定"))
                    button->click();
                else
                    b->reject();
            });
            if (error)
                TDialogs::Error("Device not opened.");
            else
                TDialogs::Info("请选择一个状态!");
            QCOMPARE(box.buttons, QStringList{"确定"});
        }
    }

    // The error box that does not wait: the call returns with the box
    // shown, modal and with its one button "确定"; closing it runs the given
    // function once, and the box goes.
    void errorBoxThatDoesNotWait()
    {
        QVERIFY(!TDialogs::CurrentResponder());
        int closed = 0;
        TDialogs::ErrorNoWait("Cannot create file \"./DataLog.txt\".", [&closed] { ++closed; });
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), QString("Cannot create file \"./DataLog.txt\"."));
        QCOMPARE(box->windowTitle(), QString("Tester"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(closed, 0);
        QPointer<QMessageBox> shown(box);
        QAbstractButton *ok = ButtonWithText(box, "确定");
        QVERIFY(ok);
        QCOMPARE(box->buttons().size(), 1);
        QTest::qWait(50); // it stays while nobody closes it
        QVERIFY(shown && box->isVisible());
        QCOMPARE(closed, 0);
        ok->click();
        QCOMPARE(closed, 1);
        QTRY_VERIFY(shown.isNull());
        QCOMPARE(closed, 1);
    }

    // Without a box of their own, responders show it as a box that waits
    // and close it at once; with nobody to show it, it is closed at once.
    void errorThatDoesNotWaitWithoutABox()
    {
        struct Plain : TDialogs::Responder
        {
            bool Confirm(const TDialogs::Call &) override { return true; }
            QString ChooseFile(const TDialogs::Call &) override { return {}; }
            void Show(const TDialogs::Call &call) override { shown << call.text; }
            QStringList shown;
        } plain;
        TDialogs::SetResponder(&plain);
        int closed = 0;
        TDialogs::ErrorNoWait("full", [&closed] { ++closed; });
        TDialogs::SetResponder(nullptr);
        QCOMPARE(plain.shown, QStringList{"full"});
        QCOMPARE(closed, 1);
        TDialogs::SetSystemResponder(nullptr);
        TDialogs::ErrorNoWait("nobody", [&closed] { ++closed; });
        InstallSystemDialogs();
        QCOMPARE(closed, 2);
    }

    void confirmationAnswersComeFromTheTest()
    {
        TestDialogs dialogs;
        dialogs.confirmAnswers.enqueue(false);
        QVERIFY(!TDialogs::Confirm("真的要复位设备吗？", "提示"));
        QVERIFY(TDialogs::Confirm("again", "提示"));
        QCOMPARE(dialogs.calls[0].title, QString("提示"));
        QCOMPARE(dialogs.calls[0].kind, TDialogs::Kind::Confirm);
        dialogs.fileAnswers.enqueue("/tmp/x.txt");
        QCOMPARE(TDialogs::OpenFile("open", ".", "*.txt"), QString("/tmp/x.txt"));
        QCOMPARE(TDialogs::SaveFile("save", ".", "*.txt"), QString());
    }
};

int main(int argc, char **argv)
{
    TGuardedApplication app(argc, argv, "Tester");
    TestDialogsSeam t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_dialogs.moc"
