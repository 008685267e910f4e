#include "common/guardedapp.h"
#include "tests/support/testdialogs.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestDialogsSeam : public QObject
{
    Q_OBJECT
private slots:
    void guardedHandlerShowsTheErrorBoxAndGoesOn()
    {
        TestDialogs dialogs;
        QPushButton button;
        int after = 0;
        QObject::connect(&button, &QPushButton::clicked, Guarded([] { throw AppError("Device not opened."); }));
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

    void confirmationAnswersComeFromTheTest()
    {
        TestDialogs dialogs;
        dialogs.confirmAnswers.enqueue(false);
        QVERIFY(!Dialogs::Confirm("真的要复位设备吗？", "提示"));
        QVERIFY(Dialogs::Confirm("again", "提示"));
        QCOMPARE(dialogs.calls[0].title, QString("提示"));
        QCOMPARE(dialogs.calls[0].kind, Dialogs::Kind::Confirm);
        dialogs.fileAnswers.enqueue("/tmp/x.txt");
        QCOMPARE(Dialogs::OpenFile("open", ".", "*.txt"), QString("/tmp/x.txt"));
        QCOMPARE(Dialogs::SaveFile("save", ".", "*.txt"), QString());
    }
};

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv, "Tester");
    TestDialogsSeam t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_dialogs.moc"
