#include "common/codepage.h"
#include <QTemporaryDir>
#include <QtTest>

class TestCodePage : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTrip()
    {
        const QString text = QString::fromUtf8("参数读取完毕");
        const QByteArray gbk = QByteArray::fromHex("B2CECAFDB6C1C8A1CDEAB1CF");
        QCOMPARE(ToAnsi(text), gbk);
        QCOMPARE(FromAnsi(gbk), text);
        QCOMPARE(ToAnsi("abc"), QByteArray("abc"));
    }

    // Appending decodes in place behind what is there, as FromAnsi would;
    // a lead byte cut off at the end decodes as FromAnsi has it.
    void appendDecodes()
    {
        for (const QByteArray &gbk : {QByteArray::fromHex("B2CECAFD41"), QByteArray("plain"), QByteArray(),
                                      QByteArray::fromHex("4100B2"), QByteArray(70000, 'x')}) {
            QString out = QStringLiteral("前缀");
            AppendFromAnsi(out, gbk);
            QCOMPARE(out, QStringLiteral("前缀") + FromAnsi(gbk));
        }
    }

    void safeWriteReplacesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        WriteFileSafely(path, QByteArray(1000, 'x'));
        WriteFileSafely(path, "short");
        QCOMPARE(ReadFileBytes(path), QByteArray("short"));
        AppendToFile(path, "+more");
        QCOMPARE(ReadAnsiFile(path), QString("short+more"));
    }

    void unreadableFileThrowsWithReason()
    {
        QTemporaryDir dir;
        try {
            ReadAnsiFile(dir.filePath("missing.txt"));
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("missing.txt"));
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 WriteFileSafely(dir.filePath("no/such/dir/x.txt"), "x"));
    }
};

QTEST_APPLESS_MAIN(TestCodePage)
#include "test_codepage.moc"
