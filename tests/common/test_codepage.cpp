#include "common/codepage.h"
#include "tests/support/limitedchild.h"
#include "tests/support/oddfiles.h"
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {
QByteArray BytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What a write did in a child process: "ok", or the message it threw.
template <class F>
QString Outcome(F write)
{
    try {
        write();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("ok");
}
} // namespace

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

    // Whether bytes are text of the code page: they decode without error
    // and the text encodes back to them. FromAnsiChecked gives the text
    // FromAnsi gives, in every case.
    void checkedDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exact");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ASCII") << QByteArray("{\"a\": 1}\r\n") << true;
        QTest::newRow("GBK") << QByteArray::fromHex("B2CECAFDB6C1C8A1CDEAB1CF") << true;
        QTest::newRow("UTF-8 Chinese") << QStringLiteral("\"中心端口号\"").toUtf8() << false;
        QTest::newRow("UTF-8, pairs that decode") << QStringLiteral("中心端口").toUtf8() << true;
        // A lead byte at the very end: the decoder drops it without an error.
        QTest::newRow("lead byte cut off at the end") << QByteArray::fromHex("41B2") << false;
        QTest::newRow("lead byte before ASCII") << QByteArray::fromHex("B222") << false;
        // FF decodes without an error to a character that encodes back to FF.
        QTest::newRow("byte FF") << QByteArray::fromHex("41FF42") << true;
    }
    void checkedDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exact);
        bool got = !exact;
        QCOMPARE(FromAnsiChecked(bytes, got), FromAnsi(bytes));
        QCOMPARE(got, exact);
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

    // A bounded read takes a regular file up to the bound, and fails as a
    // file that cannot be read for a larger one and for anything that is no
    // regular file, without opening it.
    void regularFileUpToTheBound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size"); // of a regular file; -1: another kind
        QTest::addColumn<QString>("reason"); // empty: read whole
        QTest::newRow("empty") << "file" << qint64(0) << "";
        QTest::newRow("at the bound") << "file" << qint64(100) << "";
        QTest::newRow("one byte over") << "file" << qint64(101) << "File larger than 100 bytes";
        QTest::newRow("missing") << "missing" << qint64(-1) << "No such file or directory";
        QTest::newRow("folder") << "folder" << qint64(-1) << "Not a regular file";
        QTest::newRow("named pipe") << "fifo" << qint64(-1) << "Not a regular file";
        QTest::newRow("/dev/zero") << "/dev/zero" << qint64(-1) << "Not a regular file";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << qint64(-1) << "Not a regular file";
    }
    void regularFileUpToTheBound()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath("f.txt");
        QByteArray bytes;
        for (qint64 i = 0; i < size; ++i)
            bytes.append(char('a' + i % 26));
        if (kind == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == size);
        } else if (kind != "missing") {
            path = MakeOddFile(kind, path);
            QVERIFY(!path.isEmpty());
        }
        try {
            const QByteArray read = ReadRegularFileBytes(path, 100);
            QVERIFY2(reason.isEmpty(), "no error");
            QCOMPARE(read, bytes);
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(!reason.isEmpty(), qPrintable(message));
            QVERIFY2(message.contains(path) && message.endsWith(reason), qPrintable(message));
        }
    }

    // A regular file that reports no size (as the files below /proc do) is
    // read whole, and up to the bound only.
    void fileWithoutASizeIsReadUpToTheBound()
    {
        QCOMPARE(QFileInfo("/proc/self/status").size(), 0);
        const QByteArray status = ReadRegularFileBytes("/proc/self/status", 1 << 20);
        QVERIFY(status.contains("Name:"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ReadRegularFileBytes("/proc/self/status", 10));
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

    // A disk that fills up while the new text is written: the write fails
    // with the system's reason, the old file stays whole and no temporary
    // file is left behind. Texts shorter than a file's write buffer are the
    // ones a buffered write would report as written.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QByteArray>("old"); // empty: no old file
        QTest::addColumn<int>("newSize");
        QTest::addColumn<int>("limit");
        QTest::newRow("text shorter than a write buffer") << QByteArray(1000, 'o') << 500 << 100;
        QTest::newRow("text longer than a write buffer") << QByteArray(1000, 'o') << 100000 << 20000;
        QTest::newRow("nothing fits") << QByteArray("old") << 10 << 0;
        QTest::newRow("no old file") << QByteArray() << 500 << 100;
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QByteArray, old);
        QFETCH(int, newSize);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        if (!old.isEmpty()) {
            WriteFileSafely(path, old);
            QCOMPARE(BytesOf(path), old);
        }
        const QStringList outcome = RunInChild([&] {
            FileSizeLimit full(limit);
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            return QStringList{Outcome([&] { WriteFileSafely(path, QByteArray(newSize, 'n')); })};
        });
        QCOMPARE(outcome.size(), 1);
        const QString message = outcome[0];
        QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)), qPrintable(message));
        QVERIFY2(message.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
        QCOMPARE(BytesOf(path), old.isEmpty() ? QByteArray("<missing>") : old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 old.isEmpty() ? QStringList() : QStringList{"a.txt"});
    }

    // A file that may be written in a folder where no file can be created is
    // written in place; a new file there still fails with the reason.
    void readOnlyFolderWritesInPlace()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("ro");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/a.txt";
        WriteFileSafely(path, QByteArray(1000, 'o'));
        const QStringList outcome = RunInChild([&] {
            ReadOnlyFolder ro(folder);
            if (!ro.IsSet())
                return QStringList{"child: folder not read-only"};
            // The folder really refuses new files for this process.
            QFile probe(folder + "/probe");
            const bool refused = !probe.open(QIODevice::WriteOnly);
            return QStringList{refused ? "refused" : "created",
                               Outcome([&] { WriteFileSafely(path, "new text"); }),
                               Outcome([&] { WriteFileSafely(folder + "/b.txt", "x"); })};
        });
        QCOMPARE(outcome.size(), 3);
        QCOMPARE(outcome[0], QStringLiteral("refused"));
        QCOMPARE(outcome[1], QStringLiteral("ok"));
        QCOMPARE(BytesOf(path), QByteArray("new text"));
        QVERIFY2(outcome[2].startsWith(QStringLiteral("Cannot create file \"%1/b.txt\". ").arg(folder)),
                 qPrintable(outcome[2]));
        QVERIFY2(outcome[2].contains(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(outcome[2]));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"a.txt"});
    }

    // Written in place, the old text cannot be kept; a write that does not
    // reach the disk is still a failure, never a success.
    void inPlaceWriteOnFullDiskFails()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("ro");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/a.txt";
        WriteFileSafely(path, "old");
        const QStringList outcome = RunInChild([&] {
            ReadOnlyFolder ro(folder);
            FileSizeLimit full(100);
            if (!ro.IsSet() || !full.IsSet())
                return QStringList{"child: not set up"};
            return QStringList{Outcome([&] { WriteFileSafely(path, QByteArray(500, 'n')); })};
        });
        QCOMPARE(outcome.size(), 1);
        QVERIFY2(outcome[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)), qPrintable(outcome[0]));
        QVERIFY2(outcome[0].endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(outcome[0]));
    }

    // An append that does not reach the disk whole leaves the file as it was:
    // no torn tail, and no file where there was none.
    void failedAppendLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QByteArray>("old"); // empty: no file
        QTest::addColumn<int>("limit");
        QTest::newRow("part of the line fits") << QByteArray("line 1\r\n") << 12;
        QTest::newRow("nothing fits") << QByteArray("line 1\r\n") << 8;
        QTest::newRow("no file yet") << QByteArray() << 4;
    }
    void failedAppendLeavesTheFileAsItWas()
    {
        QFETCH(QByteArray, old);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        if (!old.isEmpty())
            AppendToFile(path, old);
        const QStringList outcome = RunInChild([&] {
            FileSizeLimit full(limit);
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            return QStringList{Outcome([&] { AppendToFile(path, "line 2 is longer\r\n"); })};
        });
        QCOMPARE(outcome.size(), 1);
        QVERIFY2(outcome[0].endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(outcome[0]));
        QCOMPARE(BytesOf(path), old.isEmpty() ? QByteArray("<missing>") : old);
    }
};

QTEST_APPLESS_MAIN(TestCodePage)
#include "test_codepage.moc"
