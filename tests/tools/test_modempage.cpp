// The AT command line of the hidden MODEM page: Enter sends the text and a
// CR, Ctrl+Z the text and 1A, unframed, and empties the line.
#include "tools/modempage.h"
#include "tests/support/linkrig.h"
#include "tests/support/testdialogs.h"

#include <QLineEdit>
#include <QtTest>

class TestModemPage : public RigTest
{
    Q_OBJECT

    std::unique_ptr<TModemPage> page_;

private slots:
    void init()
    {
        QVERIFY(StartRig());
        page_ = std::make_unique<TModemPage>(rig_->link);
        page_->show();
    }
    void cleanup()
    {
        page_.reset();
        StopRig();
    }

    void atLineBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("AT Enter") << "AT" << 13 << Hex("41 54 0D");
        QTest::newRow("empty Enter") << "" << 13 << Hex("0D");
        QTest::newRow("AT Ctrl+Z") << "AT" << 26 << Hex("41 54 1A");
        QTest::newRow("GBK text") << "参数" << 13 << Hex("B2 CE CA FD 0D");
        QTest::newRow("another key") << "AT" << int('x') << QByteArray();
    }
    void atLineBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(QByteArray, bytes);
        QCOMPARE(AtLineBytes(text, QChar(key)), bytes);
    }

    // Typed keys, as the user presses them.
    void typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("AT, Enter") << "AT" << int(Qt::Key_Return) << int(Qt::NoModifier) << Hex("41 54 0D");
        QTest::newRow("keypad Enter") << "AT" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << Hex("41 54 0D");
        QTest::newRow("Enter on an empty line") << "" << int(Qt::Key_Return) << int(Qt::NoModifier) << Hex("0D");
        QTest::newRow("AT, Ctrl+Z") << "AT" << int(Qt::Key_Z) << int(Qt::ControlModifier) << Hex("41 54 1A");
    }
    void typing()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, sent);
        TestDialogs dialogs;
        QTest::keyClicks(page_->Edit5, typed);
        QTest::keyClick(page_->Edit5, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE((device_->Take(), device_->received), sent);
        QVERIFY(page_->Edit5->text().isEmpty());
        QVERIFY(dialogs.calls.isEmpty());
        // Nothing brings the sent line back (Ctrl+Z is not an undo here).
        QTest::keyClick(page_->Edit5, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(page_->Edit5->text().isEmpty());
    }

    // Other keys only edit the line.
    void otherKeysSendNothing()
    {
        QTest::keyClicks(page_->Edit5, "ATD12");
        QTest::keyClick(page_->Edit5, Qt::Key_Backspace);
        QCOMPARE(page_->Edit5->text(), QString("ATD1"));
        QTest::keyClick(page_->Edit5, Qt::Key_Return);
        QTRY_COMPARE((device_->Take(), device_->received), QByteArray("ATD1\r"));
    }

    // No channel open: the serial error in the error box; the line stays.
    void noChannel()
    {
        TestDialogs dialogs;
        rig_->channel.Serial.Close();
        QTest::keyClicks(page_->Edit5, "AT");
        QTest::keyClick(page_->Edit5, Qt::Key_Return);
        QCOMPARE(dialogs.Errors(), QStringList{"Device not opened."});
        QCOMPARE(page_->Edit5->text(), QString("AT"));
    }

    // At access level 1 the raw send is logged.
    void loggedAtLevel1()
    {
        rig_->state.AdminLevel = 1;
        QTest::keyClicks(page_->Edit5, "AT");
        QTest::keyClick(page_->Edit5, Qt::Key_Return);
        QCOMPARE(rig_->host.memo1, QStringList{"下行：41 54 0D "});
    }
};

QTEST_MAIN(TestModemPage)
#include "test_modempage.moc"
