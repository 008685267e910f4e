#include "common/codepage.h"
#include "plessard/datarecord.h"
#include "tests/support/limitedchild.h"
#include "tests/support/workdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <cstring>
#include <memory>
#include <thread>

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

// Gives the file a last change an hour ago, as a lock file left behind
// by a program that ended long before has.
bool MakeOld(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
           && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

// The lock of a process that has ended: taken by a child process that ends
// without releasing it. Returns that process's id, 0 when it failed.
qint64 LockOfEndedProcess(const QString &lockPath)
{
    const QStringList out = RunInChild([&] {
        auto *lock = new QLockFile(lockPath); // never released: the child ends holding it
        if (!lock->tryLock(0))
            return QStringList{QStringLiteral("child: no lock")};
        return QStringList{QString::number(QCoreApplication::applicationPid())};
    });
    return out.size() == 1 ? out.first().toLongLong() : 0;
}

QByteArray Crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += ToAnsi(l) + "\r\n";
    return out;
}
// Saves the record: the text of the save's failure, empty when it saved.
QString SaveFailure(TDataRecord &record)
{
    try {
        record.Save();
        return QString();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
}

// In a child process, with the folder made read-only there: a record of the
// file at path gets the lines "a" and "b", each saved at once. What the file
// held after each save, or the failure text.
QStringList SavesInReadOnlyFolder(const QString &folder, const QString &path)
{
    return RunInChild([&] {
        ReadOnlyFolder ro(folder);
        if (!ro.IsSet())
            return QStringList{"child: folder not read-only"};
        QPlainTextEdit memo;
        TDataRecord record(&memo, path);
        QStringList out;
        for (const char *line : {"a", "b"}) {
            record.AddLine(QString::fromLatin1(line));
            const QString failure = SaveFailure(record);
            out << (failure.isEmpty() ? QString::fromLatin1(FileBytes(path)) : failure);
        }
        return out;
    });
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
    void lockLeftBehind_data();
    void lockLeftBehind();
    void emptyLockBeingWrittenIsNotTakenOver();
    void emptyLockTakenMeanwhileIsLeftAlone_data();
    void emptyLockTakenMeanwhileIsLeftAlone();
    void lockGoesWhenTheWorkingFolderChanges();
    void appendingGivesTheWholeText();
    void userEditsAreWrittenWithTheNextReply();
    void fileChangedOutsideIsRewritten_data();
    void fileChangedOutsideIsRewritten();
    void failedSaveKeepsLinesForTheNextSave();
    void fullDiskKeepsTheFileAndTheLines_data();
    void fullDiskKeepsTheFileAndTheLines();
    void readOnlyFolderIsWrittenInPlace();
    void emptyLockInAReadOnlyFolder();
    void recordIsInTheAnsiCodePage();
    void unsavedReadings();

    void viewerTailAroundAHole_data();
    void viewerTailAroundAHole();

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
                const QString failure = SaveFailure(record);
                out << (failure.isEmpty() ? QStringLiteral("saved") : failure);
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
    QCOMPARE(SaveFailure(record), QStringLiteral("Cannot create file \"%1\". The earlier record could not be moved "
                                                 "aside: no free name (\"%2\" to \"%3\" are all taken)")
                                      .arg(path_, first, last));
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
    const QString message = SaveFailure(b); // a save of a record that another holds says so
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path_)), qPrintable(message));
    QVERIFY2(message.contains(
                 QStringLiteral("another running program (process %1,").arg(QCoreApplication::applicationPid())),
             qPrintable(message));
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

// A lock file beside the record that no save of this run made. One that
// names no program (empty, or not a lock at all, as a power cut while it was
// written leaves it) or a process of this computer that has ended holds
// nothing: the save takes it over. One of a running process, or of a program
// on another computer (which may still run there), is respected: the save
// says whose it is and writes nothing, the later saves keep quiet, and once
// the lock has gone (the other computer's deleted by hand, as the text says
// it may be) the next save writes every line.
void TestDataRecord::lockLeftBehind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("process that has ended") << "ended" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("zero bytes of a power cut") << "zeros" << true;
    QTest::newRow("not a lock") << "garbage" << true;
    QTest::newRow("another computer") << "other computer" << false;
    QTest::newRow("another computer, lock without machine id") << "other computer, old" << false;
    QTest::newRow("another computer of this one's name") << "other computer, same name" << false;
    QTest::newRow("running process") << "running" << false;
}

void TestDataRecord::lockLeftBehind()
{
    QFETCH(QString, kind);
    QFETCH(bool, takenOver);
    TempWorkDir work; // the record is named relative to the working folder
    QVERIFY(work.IsValid());
    const QString lockPath = QDir(work.Path()).absoluteFilePath(QStringLiteral("DataLog.txt.lock"));
    std::unique_ptr<QLockFile> running;
    QByteArray contents;
    if (kind == QLatin1String("ended")) {
        QVERIFY(LockOfEndedProcess(lockPath) > 0);
    } else if (kind == QLatin1String("running")) {
        running = std::make_unique<QLockFile>(lockPath);
        QVERIFY(running->tryLock(0));
    } else {
        if (kind == QLatin1String("zeros"))
            contents = QByteArray(64, '\0');
        else if (kind == QLatin1String("garbage"))
            contents = "not a lock\n\x01\x02\n";
        else if (kind == QLatin1String("other computer"))
            contents = "4242\nplessard\nPC-WERKSTATT\n0123456789abcdef0123456789abcdef\n"
                       "9b4c2a2e-1d1e-4a4e-8f00-000000000001\n";
        else if (kind == QLatin1String("other computer, old"))
            contents = "4242\nplessard\nPC-WERKSTATT\n";
        else if (kind == QLatin1String("other computer, same name")) // the machine id decides
            contents = "4242\nplessard\n" + QSysInfo::machineHostName().toUtf8()
                       + "\n0123456789abcdef0123456789abcdef\n9b4c2a2e-1d1e-4a4e-8f00-000000000001\n";
        QVERIFY(work.WriteFile(QStringLiteral("DataLog.txt.lock"), contents));
    }
    QVERIFY(MakeOld(lockPath));
    const QByteArray lockBefore = FileBytes(lockPath);

    QPlainTextEdit memo;
    TDataRecord record(&memo, QStringLiteral("DataLog.txt"));
    QCOMPARE(record.LockPath(), lockPath);
    record.AddLine(QStringLiteral("a"));
    const QString message = SaveFailure(record);
    if (takenOver) {
        QCOMPARE(message, QString());
        QVERIFY(record.HoldsLock());
        QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), QByteArray("a\r\n"));
        qint64 pid = 0;
        QVERIFY(QLockFile(lockPath).getLockInfo(&pid, nullptr, nullptr));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QCOMPARE(record.UnsavedReadings(), 0);
        QCOMPARE(record.LastFailure(), QString());
        return;
    }
    const QString computer =
        kind == QLatin1String("other computer, same name") ? QSysInfo::machineHostName() : QStringLiteral("PC-WERKSTATT");
    const QString expected =
        kind == QLatin1String("running")
            ? QStringLiteral("Cannot create file \"DataLog.txt\". It is the record of another running program "
                             "(process %1, lock \"%2\"): the readings of this window stay in its data memo and go "
                             "to the file when that program has ended.")
                  .arg(QCoreApplication::applicationPid())
                  .arg(lockPath)
            : QStringLiteral("Cannot create file \"DataLog.txt\". It is the record of a program on another "
                             "computer (computer \"%1\", process 4242, lock \"%2\"): the readings of this "
                             "window stay in its data memo, and the record stays with that program until it has "
                             "ended there. When no program runs there any more, the lock file \"%2\" may be "
                             "deleted; the next save then takes the record over.")
                  .arg(computer, lockPath);
    QCOMPARE(message, expected);
    QVERIFY(!record.HoldsLock());
    QVERIFY(!QFile::exists(QStringLiteral("DataLog.txt")));
    QCOMPARE(FileBytes(lockPath), lockBefore);
    record.AddLine(QStringLiteral("b"));
    record.Save(); // quiet now
    QCOMPARE(record.LastFailure(), expected);
    QCOMPARE(record.UnsavedReadings(), 2);
    QVERIFY(!QFile::exists(QStringLiteral("DataLog.txt")));

    if (running)
        running.reset();
    else
        QVERIFY(QFile::remove(lockPath));
    record.AddLine(QStringLiteral("c"));
    record.Save();
    QVERIFY(record.HoldsLock());
    QCOMPARE(FileBytes(QStringLiteral("DataLog.txt")), QByteArray("a\r\nb\r\nc\r\n"));
    QCOMPARE(record.UnsavedReadings(), 0);
}

// A program that takes the lock creates the file and writes it in the next
// moment: a lock that names nobody yet but has only just been made may be
// one on its way, and is not taken over (two programs started together do
// not both take the record). Once it has stayed empty, it is.
void TestDataRecord::emptyLockBeingWrittenIsNotTakenOver()
{
    const QString lockPath = path_ + QStringLiteral(".lock");
    WriteBytes(lockPath, QByteArray());
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.AddLine(QStringLiteral("a"));
    // A lock just made is not taken over.
    QCOMPARE(SaveFailure(record),
             QStringLiteral("Cannot create file \"%1\". It is the record of another running program (lock "
                            "\"%2\"): the readings of this window stay in its data memo and go to the file "
                            "when that program has ended.")
                 .arg(path_, lockPath));
    QVERIFY(!QFile::exists(path_));
    QVERIFY(MakeOld(lockPath)); // it stayed empty
    record.AddLine(QStringLiteral("b"));
    record.Save();
    QVERIFY(record.HoldsLock());
    QCOMPARE(FileBytes(path_), QByteArray("a\r\nb\r\n"));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList({"DataLog.txt", "DataLog.txt.lock"}));
}

// A save that finds the lock empty while another program is removing it
// (that one holds the lock's ".rmlock") waits for it and looks again: the
// lock that program made meanwhile is left alone. When that program takes
// longer than the save waits, the save takes nothing over either. The other
// program here is a thread of this one, its lock that of a running process.
void TestDataRecord::emptyLockTakenMeanwhileIsLeftAlone_data()
{
    QTest::addColumn<int>("takesMs"); // how long the other one holds the ".rmlock"
    QTest::newRow("the other one is quick") << 100;
    QTest::newRow("the other one takes long") << 3000;
}

void TestDataRecord::emptyLockTakenMeanwhileIsLeftAlone()
{
    QFETCH(int, takesMs);
    const QString lockPath = path_ + QStringLiteral(".lock");
    WriteBytes(lockPath, QByteArray());
    QVERIFY(MakeOld(lockPath));
    QLockFile removing(lockPath + QStringLiteral(".rmlock"));
    QVERIFY(removing.tryLock(0));
    QLockFile other(lockPath);
    bool otherTook = false;
    std::thread otherProgram([&] {
        QThread::msleep(takesMs);
        otherTook = QFile::remove(lockPath) && other.tryLock(0);
        removing.unlock();
    });
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.AddLine(QStringLiteral("a"));
    const QString message = SaveFailure(record);
    otherProgram.join();
    QVERIFY(otherTook);
    QVERIFY(!record.HoldsLock());
    QVERIFY(!QFile::exists(path_));
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". It is the record of another running "
                                               "program (")
                                    .arg(path_)),
             qPrintable(message));
    qint64 pid = 0;
    QVERIFY(other.getLockInfo(&pid, nullptr, nullptr));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    // Once the other one has gone, the record is taken over.
    other.unlock();
    record.AddLine(QStringLiteral("b"));
    record.Save();
    QVERIFY(record.HoldsLock());
    QCOMPARE(FileBytes(path_), QByteArray("a\r\nb\r\n"));
}

// The record is named relative to the working folder; its lock by the
// absolute path, so that it goes with the record also when the program has
// changed folders meanwhile.
void TestDataRecord::lockGoesWhenTheWorkingFolderChanges()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("lock file")));
    QString lockPath;
    {
        TempWorkDir elsewhere;
        QVERIFY(elsewhere.IsValid());
        QPlainTextEdit memo;
        std::unique_ptr<TDataRecord> record;
        {
            TempWorkDir work;
            QVERIFY(work.IsValid());
            record = std::make_unique<TDataRecord>(&memo, QStringLiteral("./DataLog.txt"));
            record->AddLine(QStringLiteral("a"));
            record->Save();
            lockPath = work.FilePath(QStringLiteral("DataLog.txt.lock"));
            QCOMPARE(record->LockPath(), lockPath);
            QVERIFY(QFile::exists(lockPath));
            QVERIFY(QDir::setCurrent(elsewhere.Path())); // the folder stays until the record has gone
            record.reset();
            QVERIFY(!QFile::exists(lockPath));
        }
    }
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
    const QString message = SaveFailure(record); // a save into a missing folder fails
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file")), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("DataLog.txt")));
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
        QString message;
        {
            FileSizeLimit full(before.size() + room);
            if (!full.IsSet())
                return QStringList{"child: no limit"};
            record.AddLine(line3);
            message = SaveFailure(record);
        }
        if (message.isEmpty())
            message = QStringLiteral("no error");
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
    const QStringList outcome = SavesInReadOnlyFolder(dir_.path(), path_);
    QCOMPARE(outcome, QStringList({"a\r\n", "a\r\nb\r\n"}));
    QCOMPARE(FileBytes(path_), QByteArray("a\r\nb\r\n"));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"DataLog.txt"}); // nothing moved aside
}

// The same folder with an empty lock left behind in it: the lock holds
// nothing but cannot be removed, so the saves go on without one, as where no
// lock can be made at all.
void TestDataRecord::emptyLockInAReadOnlyFolder()
{
    WriteBytes(path_, QByteArray());
    const QString lockPath = path_ + QStringLiteral(".lock");
    WriteBytes(lockPath, QByteArray());
    QVERIFY(MakeOld(lockPath));
    const QStringList outcome = SavesInReadOnlyFolder(dir_.path(), path_);
    QCOMPARE(outcome, QStringList({"a\r\n", "a\r\nb\r\n"}));
    QCOMPARE(FileBytes(lockPath), QByteArray());
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList({"DataLog.txt", "DataLog.txt.lock"}));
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

// The readings not in the file: those added since the last save that
// succeeded, whether the file is appended to or rewritten, but never more
// than the memo holds lines.
void TestDataRecord::unsavedReadings()
{
    const QString path = dir_.filePath(QStringLiteral("unsaved/DataLog.txt"));
    QPlainTextEdit memo;
    TDataRecord record(&memo, path);
    QCOMPARE(record.UnsavedReadings(), 0);
    for (const char *line : {"a", "b", "c"})
        record.AddLine(QString::fromLatin1(line));
    QCOMPARE(record.UnsavedReadings(), 3);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, record.Save()); // no folder yet
    QCOMPARE(record.UnsavedReadings(), 3);
    QVERIFY2(record.LastFailure().startsWith(QStringLiteral("Cannot create file \"%1\"").arg(path)),
             qPrintable(record.LastFailure()));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("unsaved")));
    record.Save();
    QCOMPARE(record.UnsavedReadings(), 0);
    QCOMPARE(record.LastFailure(), QString());
    // Appended lines, then the user's own typing: no reading.
    record.AddLine(QStringLiteral("d"));
    record.AddLine(QStringLiteral("e"));
    QCOMPARE(record.UnsavedReadings(), 2);
    QTextCursor(memo.document()).insertText(QStringLiteral("note\nmore\n"));
    QCOMPARE(record.UnsavedReadings(), 2);
    record.Save();
    QCOMPARE(record.UnsavedReadings(), 0);
    QCOMPARE(FileBytes(path), QByteArray("note\r\nmore\r\na\r\nb\r\nc\r\nd\r\ne\r\n"));
    // The user deleted what was not saved yet.
    record.AddLine(QStringLiteral("f"));
    record.AddLine(QStringLiteral("g"));
    memo.clear();
    QCOMPARE(record.UnsavedReadings(), 0);
    record.AddLine(QStringLiteral("h"));
    QCOMPARE(record.UnsavedReadings(), 1);
}

// The newest part of a record with a hole (NUL bytes, as a crash on some
// file systems leaves) for the viewer: a part that begins inside the hole
// shows it from there; one that begins where the hole ends shows the line
// after it whole (a hole ends a line); one whose first line, the rest of an
// older one, runs into the hole shows the hole on and not that rest; and a
// first line that ends before the hole is skipped as any other rest. The
// view shows the hole's bytes as U+2400 on a line of their own.
void TestDataRecord::viewerTailAroundAHole_data()
{
    const QByteArray hole(8, '\0');
    const QString shown(8, QChar(0x2400));
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("view");
    QTest::newRow("no hole, begins at a line's start")
        << QByteArray("one\r\ntwo\r\nthree\r\n") << qint64(12) << QByteArray("two\r\nthree\r\n")
        << QStringLiteral("two\nthree\n");
    QTest::newRow("begins inside the hole")
        << "one\r\n" + hole + "two\r\nthree\r\n" << qint64(16) << hole.right(4) + "two\r\nthree\r\n"
        << shown.right(4) + "\ntwo\nthree\n";
    QTest::newRow("begins where the hole ends")
        << "one\r\n" + hole + "two\r\nthree\r\n" << qint64(12) << QByteArray("two\r\nthree\r\n")
        << QStringLiteral("two\nthree\n");
    QTest::newRow("inside a hole that ends the file")
        << "one\r\n" + hole << qint64(4) << hole.right(4) << shown.right(4);
    QTest::newRow("first line runs into the hole")
        << "one\r\ntorn" + hole + "two\r\nthree\r\n" << qint64(2 + 8 + 12) << hole + "two\r\nthree\r\n"
        << shown + "\ntwo\nthree\n";
    QTest::newRow("first line runs into the hole at once")
        << "one\r\ntorn" + hole + "two\r\n" << qint64(1 + 8 + 5) << hole + "two\r\n" << shown + "\ntwo\n";
    QTest::newRow("first line ends before the hole")
        << "one\r\ntwo\r\nmid\r\n" + hole + "end\r\n" << qint64(4 + 5 + 8 + 5)
        << "mid\r\n" + hole + "end\r\n" << "mid\n" + shown + "\nend\n";
}

void TestDataRecord::viewerTailAroundAHole()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, tail);
    QFETCH(QString, view);
    WriteBytes(path_, file);
    const TRecordTail got = ReadRecordTail(path_, limit);
    QVERIFY(got.cut);
    QCOMPARE(got.fileSize, file.size());
    QCOMPARE(got.bytes, tail);
    QCOMPARE(RecordViewText(got.bytes, 4096), view);
}

QTEST_MAIN(TestDataRecord)
#include "test_datarecord.moc"
