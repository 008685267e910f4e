#include "codepage.h"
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
