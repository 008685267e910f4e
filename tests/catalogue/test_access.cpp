/*
 * Tests how the main window turns typed passwords into access levels and how stored password
 * records are checked. Each window test builds a TForm1 beside a TestDialogs, opens the hidden
 * password box with Ctrl+A on the memo, types a text, presses Return, then reads State.AdminLevel
 * and State.AdvancedUnlocked. Settings are cleared before every test, so the built-in passwords
 * apply unless a test stores its own record. A record splits on '$' into four parts, the last
 * being a 32-byte key in hex.
 */
#include "catalogue/passwords.h"
#include "tests/support/windowparts.h"
#include "tests/support/testdialogs.h"
#include "catalogue/tform1.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestAccess : public QObject
{
    Q_OBJECT
    QTemporaryDir work_;

    // The box only appears after Ctrl+A on the memo, so every password goes through this helper.
    void TypePassword(TForm1 &w, const QString &text)
    {
        QTest::keyClick(Parts(w).Memo1, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(Parts(w).MaskEdit3->isVisible());
        // keyClicks types Latin-1 only; other texts are put in directly.
        if (text.toLatin1() == text.toUtf8())
            QTest::keyClicks(Parts(w).MaskEdit3, text);
        else
            Parts(w).MaskEdit3->setText(text);
        QTest::keyClick(Parts(w).MaskEdit3, Qt::Key_Return);
    }

private slots:
    // The temporary directory becomes the working directory and holds only this copy of the
    // example script.
    void initTestCase()
    {
        QDir::setCurrent(work_.path());
        QFile::copy(CORV_SOURCE_DIR "/examples/script.js", work_.filePath("script.js"));
    }
    void init()
    {
        // Clearing here keeps a password stored by an earlier test from changing the level a later
        // one expects.
        QSettings().clear();
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("level");
        // Only an exact match grants a level: capitals, a leading or trailing blank, or a prefix
        // all leave it at 0.
        QTest::newRow("admin") << "quirnapelo" << 2;
        QTest::newRow("second") << "vantu" << 1;
        QTest::newRow("admin in capitals") << "QUIRNAPELO" << 0;
        QTest::newRow("blank before") << " quirnapelo" << 0;
        QTest::newRow("blank after") << "vantu " << 0;
        QTest::newRow("prefix only") << "quirna" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void passwords()
    {
        QFETCH(QString, typed);
        QFETCH(int, level);
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        QVERIFY(Parts(w).MaskEdit3->isHidden());
        TypePassword(w, typed);
        QCOMPARE(w.State.AdminLevel, level);
        QCOMPARE(w.State.AdvancedUnlocked, level > 0);
        QVERIFY(Parts(w).MaskEdit3->text().isEmpty());
        // Accepted: the box hides; refused: it stays visible with the focus.
        QCOMPARE(Parts(w).MaskEdit3->isVisible(), level == 0);
        // The typed text must not show up in the memo; an empty or blank text is exempt, since
        // every text contains it.
        QVERIFY(!Parts(w).Memo1->toPlainText().contains(typed.trimmed()) || typed.trimmed().isEmpty());
        QVERIFY(dialogs.calls.isEmpty());
    }

    void boxShowsStarsAndLiesOverTheMemo()
    {
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(Parts(w).MaskEdit3->echoMode(), QLineEdit::Password);
        QCOMPARE(Parts(w).MaskEdit3->geometry(), QRect(291, 43, 121, 21));
        QTest::keyClick(Parts(w).Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Parts(w).MaskEdit3, "abc");
        // Ctrl+A again keeps the text and gives the box the focus back.
        Parts(w).Memo1->setFocus();
        QTest::keyClick(Parts(w).Memo1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Parts(w).MaskEdit3->text(), QString("abc"));
        QTRY_VERIFY(Parts(w).MaskEdit3->hasFocus());
    }

    void levelTwoThenLevelOne()
    {
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        TypePassword(w, "quirnapelo");
        QCOMPARE(w.State.AdminLevel, 2);
        TypePassword(w, "vantu");
        QCOMPARE(w.State.AdminLevel, 1);
        QVERIFY(w.State.AdvancedUnlocked);
        TypePassword(w, "wrong");
        QCOMPARE(w.State.AdminLevel, 1);
    }

    void changedPasswordReplacesTheDefault()
    {
        QSettings settings;
        Passwords::Store(settings, TPasswordKind::Admin, QString::fromUtf8("新密码x"));
        // The stored value must not contain the new password's characters, and once it is stored
        // the built-in admin password is refused.
        QVERIFY(!settings.value(Passwords::SettingsKey(TPasswordKind::Admin)).toString().contains("新密码"));
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        TypePassword(w, "quirnapelo");
        QCOMPARE(w.State.AdminLevel, 0);
        TypePassword(w, QString::fromUtf8("新密码x"));
        QCOMPARE(w.State.AdminLevel, 2);
    }

    // A stored key that differs from the right one in a single byte refuses
    // the right password, wherever that byte lies: in the window, and in the
    // check itself.
    void storedKeyDifferingInOneByte_data()
    {
        QTest::addColumn<int>("byte"); // index in the 32-byte key; -1 leaves it right
        QTest::addColumn<int>("level");
        QTest::newRow("the right key") << -1 << 2;
        QTest::newRow("first byte differs") << 0 << 0;
        QTest::newRow("a middle byte differs") << 13 << 0;
        QTest::newRow("last byte differs") << 31 << 0;
    }
    void storedKeyDifferingInOneByte()
    {
        QFETCH(int, byte);
        QFETCH(int, level);
        const QString password = QStringLiteral("quirnapelo");
        // Fixed salt and 1000 iterations, so the record splits into scheme, iteration count, salt
        // and key.
        QStringList parts = Passwords::MakeRecord(password, QByteArray::fromHex("00112233445566778899aabbccddeeff"), 1000)
                                .split(QLatin1Char('$'));
        QCOMPARE(parts.size(), 4);
        QByteArray key = QByteArray::fromHex(parts[3].toLatin1());
        QCOMPARE(key.size(), 32);
        if (byte >= 0)
            key[byte] = char(key[byte] ^ 0x01);
        parts[3] = QString::fromLatin1(key.toHex());
        const QString record = parts.join(QLatin1Char('$'));
        QCOMPARE(Passwords::Matches(record, password), level > 0);
        // Stored under the admin key, so the window checks the typed password against this record.
        QSettings().setValue(Passwords::SettingsKey(TPasswordKind::Admin), record);
        TestDialogs dialogs;
        TForm1 w;
        w.show();
        TypePassword(w, password);
        QCOMPARE(w.State.AdminLevel, level);
        QCOMPARE(w.State.AdvancedUnlocked, level > 0);
    }

    void malformedRecordsNeverMatch_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("empty") << "";
        QTest::newRow("plain text") << "quirnapelo";
        // The iteration count is not a number here, and in the next row the key is 2 bytes instead
        // of 32; both must fail even for an empty password.
        QTest::newRow("bad iterations") << "pbkdf2-sha256$x$00$00";
        QTest::newRow("short hash") << "pbkdf2-sha256$1$0011$abcd";
    }
    void malformedRecordsNeverMatch()
    {
        QFETCH(QString, record);
        QVERIFY(!Passwords::Matches(record, "quirnapelo"));
        QVERIFY(!Passwords::Matches(record, ""));
    }
};

int main(int argc, char **argv)
{
    // Keep the tests' settings away from the user's.
    QTemporaryDir config;
    // This has to be set before QApplication and before any QSettings is made; config is declared
    // first, so it outlives the application.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // These names decide where QSettings stores its data, so the tests and the window read the
    // same settings.
    app.setOrganizationName("Corvinet");
    app.setApplicationName("Corvinet");
    TestAccess t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_access.moc"
