#include "common/codepage.h"
#include "plessard/datarecord.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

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
    void firstSaveReplacesPreviousRun();
    void appendingGivesTheWholeText();
    void userEditsAreWrittenWithTheNextReply();
    void fileChangedOutsideIsRewritten_data();
    void fileChangedOutsideIsRewritten();
    void failedSaveKeepsLinesForTheNextSave();
    void recordIsInTheAnsiCodePage();

private:
    QTemporaryDir dir_;
    QString path_;
};

void TestDataRecord::init()
{
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("DataLog.txt"));
    QFile::remove(path_);
}

void TestDataRecord::firstSaveReplacesPreviousRun()
{
    WriteBytes(path_, "old 1\r\nold 2\r\nold 3\r\n");
    QPlainTextEdit memo;
    TDataRecord record(&memo, path_);
    record.AddLine(QStringLiteral("line 1"));
    record.Save();
    QCOMPARE(FileBytes(path_), QByteArray("line 1\r\n"));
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

    // An undo is an edit as well.
    memo.undo();
    record.AddLine(QStringLiteral("d"));
    record.Save();
    QCOMPARE(FileBytes(path_), record.WholeText());
    QCOMPARE(FileBytes(path_).right(3), QByteArray("d\r\n"));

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
