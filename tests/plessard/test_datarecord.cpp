#include "common/codepage.h"
#include "plessard/datarecord.h"
#include "tests/support/limitedchild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <cstring>
#include <memory>

namespace {
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += ToAnsi(l) + "\r\n";
    return out;
}
} // namespace

class TestDataRecord : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void firstSaveMovesThePreviousRunAside();
    void earlierRecordThatCannotBeMovedIsKept();
    void noFreeNameSaysWhatWasTried();
    void recordHeldByAnotherIsLeftAlone();
    void appendingGivesTheWholeText();
    void userEditsAreWrittenWithTheNextReply();
    void fileChangedOutsideIsRewritten_data();
    void fileChangedOutsideIsRewritten();
    void failedSaveKeepsLinesForTheNextSave();
    void fullDiskKeepsTheFileAndTheLines_data();
    void fullDiskKeepsTheFileAndTheLines();
    void readOnlyFolderIsWrittenInPlace();
    void recordIsInTheAnsiCodePage();

private:
    QTemporaryDir dir_;
    QString path_;
};

void TestDataRecord::init()
{
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("DataLog.txt"));
    QDir dir(dir_.path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(dir.remove(name));
}

void TestDataRecord::firstSaveMovesThePreviousRunAside()
{
    WriteBytes(path_, "old 1\r\nold 2\r\nold 3\r\n");
    const QString aside = dir_.filePath(QStringLiteral("DataLog-20240105-130405.txt"));
    WriteBytes(aside, "taken\r\n"); // the name is taken: the next one
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.Now = [] { return QDateTime(QDate(2024, 1, 5), QTime(13, 4, 5)); };
    QStringList moved;
    connect(&record, &TDataRecord::MovedAside, this, [&moved](const QString &to) { moved << to; });
    record.AddLine(QStringLiteral("line 1"));
    record.Save();
    QCOMPARE(FileBytes(path_), QByteArray("line 1\r\n"));
    const QString second = dir_.filePath(QStringLiteral("DataLog-20240105-130405-2.txt"));
    QCOMPARE(moved, QStringList{second});
    QCOMPARE(FileBytes(second), QByteArray("old 1\r\nold 2\r\nold 3\r\n"));
    QCOMPARE(FileBytes(aside), QByteArray("taken\r\n"));
    // The run's own record is not moved again, also when rewritten whole.
    QTextCursor(memo.document()).insertText(QStringLiteral("x"));
    record.AddLine(QStringLiteral("line 2"));
    record.Save();
    QCOMPARE(FileBytes(path_), QByteArray("xline 1\r\nline 2\r\n"));
    QCOMPARE(moved.size(), 1);
    // Beside them only the lock of the record, for as long as it lives.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files),
             QStringList({"DataLog-20240105-130405-2.txt", "DataLog-20240105-130405.txt", "DataLog.txt",
                          "DataLog.txt.lock"}));
}

// The earlier record cannot be moved aside (no name can be added to the
// folder): the save fails in the words of a failed save, the old file stays
// as it was, and once the folder may be written again the next save moves it
// and writes every line of the memo.
void TestDataRecord::earlierRecordThatCannotBeMovedIsKept()
{
    WriteBytes(path_, "old run\r\n");
    const QStringList outcome = RunInChild([&] {
        QPlainTextEdit memo;
        TDataRecord record(&memo, path_);
        QStringList out;
        {
            ReadOnlyFolder ro(dir_.path());
            if (!ro.IsSet())
                return QStringList{"child: folder not read-only"};
            for (const char *line : {"a", "b"}) {
                record.AddLine(QString::fromLatin1(line));
                try {
                    record.Save();
                    out << QStringLiteral("saved");
                } catch (const std::runtime_error &e) {
                    out << QString::fromUtf8(e.what());
                }
                out << QString::fromLatin1(FileBytes(path_));
            }
        }
        record.AddLine(QStringLiteral("c"));
        record.Save();
        out << QString::fromLatin1(FileBytes(path_));
        return out;
    });
    QCOMPARE(outcome.size(), 5);
    for (int i : {0, 2}) {
        QVERIFY2(outcome[i].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path_)), qPrintable(outcome[i]));
        QVERIFY2(outcome[i].contains(QStringLiteral("could not be moved aside")), qPrintable(outcome[i]));
        QCOMPARE(outcome[i + 1], QStringLiteral("old run\r\n"));
    }
    QCOMPARE(outcome[4], QStringLiteral("a\r\nb\r\nc\r\n"));
    const QStringList files = QDir(dir_.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    const QString aside = files.first() == QStringLiteral("DataLog.txt") ? files.last() : files.first();
    QVERIFY2(QRegularExpression(QStringLiteral("^DataLog-\\d{8}-\\d{6}\\.txt$")).match(aside).hasMatch(), qPrintable(aside));
    QCOMPARE(FileBytes(dir_.filePath(aside)), QByteArray("old run\r\n"));
}

// Every name the earlier record could be moved to is taken: the failed save
// names the ones it tried.
void TestDataRecord::noFreeNameSaysWhatWasTried()
{
    WriteBytes(path_, "old run\r\n");
    const QString first = dir_.filePath(QStringLiteral("DataLog-20240105-130405.txt"));
    const QString last = dir_.filePath(QStringLiteral("DataLog-20240105-130405-100.txt"));
    WriteBytes(first, "taken\r\n");
    for (int n = 2; n <= 100; ++n)
        WriteBytes(dir_.filePath(QStringLiteral("DataLog-20240105-130405-%1.txt").arg(n)), "taken\r\n");
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.Now = [] { return QDateTime(QDate(2024, 1, 5), QTime(13, 4, 5)); };
    record.AddLine(QStringLiteral("line 1"));
    try {
        record.Save();
        QFAIL("saved");
    } catch (const std::runtime_error &e) {
        const QString message = QString::fromUtf8(e.what());
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". The earlier record could not be moved aside: "
                                         "no free name (\"%2\" to \"%3\" are all taken)")
                              .arg(path_, first, last));
    }
    QCOMPARE(FileBytes(path_), QByteArray("old run\r\n"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("line 1")); // kept for the next save
}

// Two records on one file, as two programs started in one folder keep them:
// the one that saves first holds the file. The other moves nothing and
// writes nothing, says so at its first save and never again, and keeps its
// lines; once the holder has gone it takes the file over, moving the
// holder's record aside as an earlier one. No line of either is lost, and
// no save leaves a file of its own.
void TestDataRecord::recordHeldByAnotherIsLeftAlone()
{
    WriteBytes(path_, "earlier run\r\n");
    const auto at = [](int second) { return QDateTime(QDate(2024, 1, 5), QTime(13, 4, second)); };
    QPlainTextEdit memoA;
    auto a = std::make_unique<TDataRecord>(&memoA, path_);
    a->Now = [&] { return at(1); };
    a->AddLine(QStringLiteral("a1"));
    a->Save();
    QVERIFY(a->HoldsLock());
    QCOMPARE(a->LockPath(), path_ + QStringLiteral(".lock"));

    QPlainTextEdit memoB;
    TDataRecord b(&memoB, path_);
    b.Now = [&] { return at(2); };
    QStringList moved;
    connect(&b, &TDataRecord::MovedAside, this, [&moved](const QString &to) { moved << to; });
    b.AddLine(QStringLiteral("b1"));
    try {
        b.Save();
        QFAIL("a save of a record that another holds must say so");
    } catch (const std::runtime_error &e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path_)), e.what());
        QVERIFY2(message.contains(QStringLiteral("another running program (process %1,")
                                      .arg(QCoreApplication::applicationPid())),
                 e.what());
    }
    QVERIFY(!b.HoldsLock());
    a->AddLine(QStringLiteral("a2"));
    a->Save();
    b.AddLine(QStringLiteral("b2"));
    b.Save(); // quiet now
    b.AddLine(QStringLiteral("b3"));
    b.Save();
    QCOMPARE(FileBytes(path_), QByteArray("a1\r\na2\r\n"));
    QCOMPARE(memoB.toPlainText(), QStringLiteral("b1\nb2\nb3"));
    QVERIFY(moved.isEmpty());
    const QString earlier = dir_.filePath(QStringLiteral("DataLog-20240105-130401.txt"));
    QCOMPARE(FileBytes(earlier), QByteArray("earlier run\r\n"));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files),
             QStringList({"DataLog-20240105-130401.txt", "DataLog.txt", "DataLog.txt.lock"}));

    a.reset(); // the holder ends
    QVERIFY(!QFile::exists(path_ + QStringLiteral(".lock")));
    b.AddLine(QStringLiteral("b4"));
    b.Save();
    QVERIFY(b.HoldsLock());
    const QString holders = dir_.filePath(QStringLiteral("DataLog-20240105-130402.txt"));
    QCOMPARE(moved, QStringList{holders});
    QCOMPARE(FileBytes(holders), QByteArray("a1\r\na2\r\n"));
    QCOMPARE(FileBytes(path_), QByteArray("b1\r\nb2\r\nb3\r\nb4\r\n"));
    QCOMPARE(FileBytes(earlier), QByteArray("earlier run\r\n"));
    b.AddLine(QStringLiteral("b5"));
    b.Save();
    QCOMPARE(FileBytes(path_), QByteArray("b1\r\nb2\r\nb3\r\nb4\r\nb5\r\n"));
    QCOMPARE(moved.size(), 1);
}

void TestDataRecord::appendingGivesTheWholeText()
{
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    QStringList lines;
    for (int i = 1; i <= 20; ++i) {
        lines << QStringLiteral("[t] %1号变送器  液位/压力数值= 1.50").arg(i, 2, 10, QLatin1Char('0'));
        record.AddLine(lines.last());
        QVERIFY(i == 1 || !record.NeedsRewrite()); // only the program's own appends
        record.Save();
        QCOMPARE(FileBytes(path_), Crlf(lines));
        QCOMPARE(FileBytes(path_), record.WholeText());
    }
    QCOMPARE(memo.toPlainText(), lines.join(QLatin1Char('\n')));
}

void TestDataRecord::userEditsAreWrittenWithTheNextReply()
{
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.AddLine(QStringLiteral("a"));
    record.Save();
    record.AddLine(QStringLiteral("b"));
    record.Save();

    // The user types at the start of the memo: the file follows only with
    // the next decoded reply, and then in full.
    memo.show();
    memo.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&memo, QStringLiteral("x"));
    QVERIFY(record.NeedsRewrite());
    QCOMPARE(FileBytes(path_), QByteArray("a\r\nb\r\n"));

    record.AddLine(QStringLiteral("c"));
    record.Save();
    QCOMPARE(FileBytes(path_), QByteArray("xa\r\nb\r\nc\r\n"));
    QVERIFY(!record.NeedsRewrite());

    // An undo is an edit as well (the user's own typing since the last line
    // can be undone).
    QTest::keyClicks(&memo, QStringLiteral("z"));
    record.Save();
    QVERIFY(!record.NeedsRewrite());
    memo.undo();
    QVERIFY(record.NeedsRewrite());
    record.AddLine(QStringLiteral("d"));
    record.Save();
    QCOMPARE(FileBytes(path_), record.WholeText());
    QCOMPARE(FileBytes(path_), QByteArray("xa\r\nb\r\nc\r\nd\r\n"));

    // Deleting everything and typing a new line.
    memo.selectAll();
    QTest::keyClicks(&memo, QStringLiteral("new"));
    record.AddLine(QStringLiteral("e"));
    record.Save();
    QCOMPARE(FileBytes(path_), QByteArray("new\r\ne\r\n"));
}

void TestDataRecord::fileChangedOutsideIsRewritten_data()
{
    QTest::addColumn<QByteArray>("outside"); // empty: the file is removed
    QTest::newRow("removed") << QByteArray();
    QTest::newRow("truncated") << QByteArray("a\r\n");
    QTest::newRow("grown") << QByteArray("a\r\nb\r\nextra\r\n");
}

void TestDataRecord::fileChangedOutsideIsRewritten()
{
    QFETCH(QByteArray, outside);
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.AddLine(QStringLiteral("a"));
    record.Save();
    record.AddLine(QStringLiteral("b"));
    record.Save();
    if (outside.isEmpty())
        QVERIFY(QFile::remove(path_));
    else
        WriteBytes(path_, outside);
    record.AddLine(QStringLiteral("c"));
    record.Save();
    QCOMPARE(FileBytes(path_), QByteArray("a\r\nb\r\nc\r\n"));
}

void TestDataRecord::failedSaveKeepsLinesForTheNextSave()
{
    const QString path = dir_.filePath(QStringLiteral("later/DataLog.txt"));
    QPlainTextEdit memo;
    TDataRecord record(&memo, path);
    record.AddLine(QStringLiteral("a"));
    try {
        record.Save();
        QFAIL("a save into a missing folder must fail");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Cannot create file")), e.what());
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("DataLog.txt")));
    }
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("later")));
    record.AddLine(QStringLiteral("b"));
    record.Save();
    QCOMPARE(FileBytes(path), QByteArray("a\r\nb\r\n"));
    record.AddLine(QStringLiteral("c"));
    record.Save();
    QCOMPARE(FileBytes(path), QByteArray("a\r\nb\r\nc\r\n"));
}

// The disk fills up while a line is saved: the file keeps what it had, with no
// torn last line, the error names the file and the system's reason, and the
// next save that fits writes every line of the memo.
void TestDataRecord::fullDiskKeepsTheFileAndTheLines_data()
{
    QTest::addColumn<bool>("edited"); // the memo was edited: a whole rewrite
    QTest::addColumn<int>("room");    // bytes left on the "disk"
    QTest::newRow("appended line, part fits") << false << 5;
    QTest::newRow("appended line, nothing fits") << false << 0;
    QTest::newRow("rewrite, part fits") << true << 5;
}

void TestDataRecord::fullDiskKeepsTheFileAndTheLines()
{
    QFETCH(bool, edited);
    QFETCH(int, room);
    const QString line1 = QStringLiteral("[2024-01-01 10:00:00] 01号变送器  液位/压力数值= 1.50");
    const QString line2 = QStringLiteral("[2024-01-01 10:01:00] 01号变送器  液位/压力数值= 1.60");
    const QString line3 = QStringLiteral("[2024-01-01 10:02:00] 01号变送器  液位/压力数值= 1.70");
    const QString line4 = QStringLiteral("[2024-01-01 10:03:00] 01号变送器  液位/压力数值= 1.80");
    const QStringList outcome = RunInChild([&] {
        QPlainTextEdit memo;
        TDataRecord record(&memo, path_);
        record.AddLine(line1);
        record.Save();
        record.AddLine(line2);
        record.Save();
        if (edited) {
            QTextCursor c(memo.document());
            c.insertText(QStringLiteral("x"));
        }
        const QByteArray before = FileBytes(path_);
        QString message = QStringLiteral("no error");
        {
            FileSizeLimit full(before.size() + room);
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            record.AddLine(line3);
            try {
                record.Save();
            } catch (const std::runtime_error &e) {
                message = QString::fromUtf8(e.what());
            }
        }
        const QByteArray after = FileBytes(path_);
        record.AddLine(line4);
        record.Save();
        return QStringList{message, QString::fromLatin1(before.toHex()), QString::fromLatin1(after.toHex()),
                           QString::fromLatin1(FileBytes(path_).toHex()), QString::fromLatin1(record.WholeText().toHex())};
    });
    QCOMPARE(outcome.size(), 5);
    const QString message = outcome[0];
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path_)), qPrintable(message));
    QVERIFY2(message.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
    const QByteArray before = QByteArray::fromHex(outcome[1].toLatin1());
    QCOMPARE(before, Crlf({line1, line2}));
    QCOMPARE(QByteArray::fromHex(outcome[2].toLatin1()), before);
    const QByteArray last = QByteArray::fromHex(outcome[3].toLatin1());
    QCOMPARE(last, QByteArray::fromHex(outcome[4].toLatin1()));
    QCOMPARE(last, (edited ? ToAnsi("x") : QByteArray()) + Crlf({line1, line2, line3, line4}));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"DataLog.txt"});
}

// A record file that may be written, in a folder where no file can be added:
// every save writes it in place. (It holds no earlier record: one would have
// to be moved aside first.)
void TestDataRecord::readOnlyFolderIsWrittenInPlace()
{
    WriteBytes(path_, QByteArray());
    const QStringList outcome = RunInChild([&] {
        ReadOnlyFolder ro(dir_.path());
        if (!ro.IsSet())
            return QStringList{"child: folder not read-only"};
        QPlainTextEdit memo;
        TDataRecord record(&memo, path_);
        QStringList out;
        for (const char *line : {"a", "b"}) {
            record.AddLine(QString::fromLatin1(line));
            try {
                record.Save();
                out << QString::fromLatin1(FileBytes(path_));
            } catch (const std::runtime_error &e) {
                out << QString::fromUtf8(e.what());
            }
        }
        return out;
    });
    QCOMPARE(outcome, QStringList({"a\r\n", "a\r\nb\r\n"}));
    QCOMPARE(FileBytes(path_), QByteArray("a\r\nb\r\n"));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"DataLog.txt"}); // nothing moved aside
}

void TestDataRecord::recordIsInTheAnsiCodePage()
{
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.AddLine(QStringLiteral("号变送器"));
    record.Save();
    record.AddLine(QStringLiteral("号变送器"));
    record.Save();
    QCOMPARE(FileBytes(path_).toHex(' '), QByteArray("ba c5 b1 e4 cb cd c6 f7 0d 0a ba c5 b1 e4 cb cd c6 f7 0d 0a"));
}

QTEST_MAIN(TestDataRecord)
#include "test_datarecord.moc"
