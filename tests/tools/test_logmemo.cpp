// The log memo of the transparent test page: line breaks as a memo's line
// list splits them, wrapping that keeps every character and fills each row,
// following the end, selection and copy, and the bound that keeps only the
// newest lines.
#include "tools/logmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

class TestLogMemo : public QObject
{
    Q_OBJECT

    // Checks the rows of the memo against its lines: in order they give the
    // lines back, no row is wider than the wrap width unless it holds one
    // character, and a row that wraps could not take its next character.
    static void CheckRows(const TLogMemo &memo)
    {
        // Rows are numbered across the whole memo and no row spans two lines, so after every line
        // has taken its rows this counter must equal RowCount.
        int row = 0;
        for (int line = 0; line < memo.LineCount(); ++line) {
            const QString &text = memo.Line(line);
            QString joined;
            do {
                const QString r = memo.RowText(row++);
                joined += r;
                // A row made of one character may be wider than the wrap width. The limit is two
                // UTF-16 units so that a surrogate pair, which is one character in two units, also
                // passes.
                QVERIFY2(memo.TextWidth(r) <= memo.WrapWidth() || r.size() <= 2,
                         qPrintable(QStringLiteral("row %1 too wide").arg(row - 1)));
                // Only a row that ends before its line does has to be full. Its width plus the
                // line's next character must pass the wrap width.
                if (joined.size() < text.size()) {
                    QVERIFY2(!r.isEmpty(), "empty row inside a line");
                    // The next character is measured whole. For "ab😀" with "ab" already joined,
                    // the high surrogate at index 2 makes mid(2, 2) take the entire pair.
                    const int next = text.at(joined.size()).isHighSurrogate() ? 2 : 1;
                    QVERIFY2(memo.TextWidth(r + text.mid(joined.size(), next)) > memo.WrapWidth(),
                             qPrintable(QStringLiteral("row %1 wrapped early").arg(row - 1)));
                }
            } while (joined.size() < text.size());
            // The do-while gives an empty line one empty row, so the "empty text" line still takes
            // its row in the count.
            QCOMPARE(joined, text);
        }
        QCOMPARE(row, memo.RowCount());
    }

    // Maps a row and the text before a point to viewport coordinates. y counts rows from the first
    // visible row, the scroll bar's value, in line spacings. x lands one pixel past the end of
    // `before`, so a press falls after its last character.
    static QPoint PointOf(const TLogMemo &memo, int row, const QString &before)
    {
        const int y = 4 + (row - memo.verticalScrollBar()->value()) * memo.fontMetrics().lineSpacing() + 3;
        return QPoint(4 + qRound(memo.TextWidth(before)) + 1, y);
    }

private slots:
    // Each form of break, CR LF, lone CR or LF, splits once. LF then CR is two breaks, which puts
    // an empty line between "a" and "b". A break at the end leaves a trailing empty line.
    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line") << "abc" << QStringList{"abc"};
        QTest::newRow("empty text") << "" << QStringList{""};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("break at the end") << "a\r\n" << QStringList{"a", ""};
        QTest::newRow("CR then CR LF") << "\r\r\n" << QStringList{"", "", ""};
        QTest::newRow("LF CR is two") << "a\n\rb" << QStringList{"a", "", "b"};
    }
    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        TLogMemo memo;
        // A line already in the memo shows that each append starts a new line, even an empty
        // append ("empty text" adds "").
        memo.appendPlainText(QStringLiteral("first"));
        memo.appendPlainText(text);
        QCOMPARE(memo.Lines(), QStringList{"first"} + lines);
        // toPlainText joins lines with '\n' whatever break split them in the appended text.
        QCOMPARE(memo.toPlainText(), (QStringList{"first"} + lines).join('\n'));
    }

    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "T 收到数据：AB";
        // 32000 characters with no blank force wraps in the middle of the text.
        QTest::newRow("long, no blanks") << QString(QStringLiteral("0123456789ABCDEF")).repeated(2000);
        QTest::newRow("wide characters") << QStringLiteral("收到数据").repeated(300);
        QTest::newRow("surrogate pairs") << QStringLiteral("ab\U0001F600").repeated(200);
        QTest::newRow("tabs and controls") << QStringLiteral("a\tb\x01\x02 c").repeated(300);
        // In the 30-pixel pass a row may hold only one of these characters, which exercises the
        // one-character exception in CheckRows.
        QTest::newRow("one very wide row each")
            << QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    }
    void wrapping()
    {
        QFETCH(QString, text);
        TLogMemo memo;
        // A line that comes before the memo is first shown, and one after.
        memo.appendPlainText(text);
        memo.resize(300, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        memo.appendPlainText(QStringLiteral("after"));
        CheckRows(memo);
        // Narrower views wrap anew, down to one character a row; the rows
        // still give every line back.
        for (int width : {120, 30}) {
            memo.resize(width, 200);
            // Resizing relayouts later, so the test waits until the wrap width has shrunk below
            // the new view width before checking rows.
            QTRY_VERIFY(memo.WrapWidth() < width);
            CheckRows(memo);
        }
    }

    void followsTheEndOnlyAtTheEnd()
    {
        TLogMemo memo;
        memo.resize(300, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QScrollBar *bar = memo.verticalScrollBar();
        for (int i = 0; i < 100; ++i)
            memo.appendPlainText(QStringLiteral("line %1").arg(i));
        QVERIFY(bar->maximum() > 0);
        // While the view is at the end, each append keeps the scroll value at its maximum.
        QCOMPARE(bar->value(), bar->maximum());
        // Scrolled back by the user: new lines do not move the view.
        bar->setValue(10);
        memo.appendPlainText(QStringLiteral("more"));
        QCOMPARE(bar->value(), 10);
        // Narrower: the line at the top stays at the top.
        const QString top = memo.RowText(10);
        memo.resize(120, 200);
        QTRY_VERIFY(memo.WrapWidth() < 120);
        // Only a prefix is compared because the top line may wrap into shorter rows at the
        // narrower width.
        QVERIFY(memo.RowText(bar->value()).startsWith(top.left(3)));
        bar->setValue(bar->maximum());
        memo.appendPlainText(QString(QStringLiteral("x")).repeated(5000));
        QCOMPARE(bar->value(), bar->maximum());
        // The last row of the memo must be the bottom visible row. This treats the scroll value
        // and page step as counts of rows.
        QCOMPARE(memo.RowText(memo.RowCount() - 1), memo.RowText(bar->value() + bar->pageStep() - 1));
    }

    // More than the bound of text: the oldest lines go, the newest stay.
    void keepsTheNewestWithinTheBound()
    {
        TLogMemo memo;
        memo.resize(600, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QCOMPARE(memo.CharLimit(), TLogMemo::kMaxChars);
        const qsizetype lineSize = 1024 * 1024;
        // Two lines more than fit. If the bound held exactly 4 such lines, 6 would be appended,
        // the 'a' and 'b' lines would drop, and the first kept line would start with 'c'.
        const int lines = int(TLogMemo::kMaxChars / lineSize) + 2;
        for (int i = 0; i < lines; ++i)
            memo.appendPlainText(QString(lineSize, QChar(u'a' + i % 26)));
        QVERIFY(memo.HeldChars() <= TLogMemo::kMaxChars);
        // Equality as well as the bound shows that whole lines are dropped, with no partial line
        // kept, when the bound is a multiple of the line size.
        QCOMPARE(memo.HeldChars(), TLogMemo::kMaxChars);
        QCOMPARE(memo.LineCount(), lines - 2);
        QCOMPARE(memo.Line(0).at(0), QChar(u'a' + 2));
        QCOMPARE(memo.Line(memo.LineCount() - 1).at(0), QChar(u'a' + (lines - 1) % 26));
        QCOMPARE(memo.Line(memo.LineCount() - 1).size(), lineSize);
        QCOMPARE(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
        QCOMPARE(memo.RowText(memo.RowCount() - 1).at(0), QChar(u'a' + (lines - 1) % 26));
    }

    void boundLines_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QStringList>("kept");
        // Line breaks do not count toward the limit. abc+defg+hij+klmno is 15 characters; dropping
        // "abc" leaves 12, still over 10, and dropping "defg" leaves 8.
        QTest::newRow("oldest lines go") << 10 << QStringList{"abc", "defg", "hij", "klmno"}
                                         << QStringList{"hij", "klmno"};
        QTest::newRow("exactly the bound") << 10 << QStringList{"abcde", "fghij"} << QStringList{"abcde", "fghij"};
        // Lines from a single append are bounded one by one: 8 characters over a limit of 6 drops
        // "ab".
        QTest::newRow("lines of one append") << 6 << QStringList{"ab\r\ncd\r\nef\r\ngh"}
                                             << QStringList{"cd", "ef", "gh"};
        // A single line longer than the limit keeps only its last 10 characters.
        QTest::newRow("newest line too long") << 10 << QStringList{"xy", "0123456789ABCDE"}
                                              << QStringList{"56789ABCDE"};
        // "a", a surrogate pair and "b" are 4 units. The last 2 units would begin inside the pair,
        // so the whole pair goes and only "b" is kept.
        QTest::newRow("a pair is not cut") << 2 << QStringList{QString::fromUtf8("a\xF0\x9F\x98\x80" "b")}
                                           << QStringList{"b"};
        // With a limit of 3 the last 3 units begin at the high surrogate, so the pair is kept.
        QTest::newRow("a pair kept whole") << 3 << QStringList{QString::fromUtf8("a\xF0\x9F\x98\x80" "b")}
                                           << QStringList{QString::fromUtf8("\xF0\x9F\x98\x80" "b")};
    }
    void boundLines()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, appended);
        QFETCH(QStringList, kept);
        TLogMemo memo;
        // A narrow view makes these short lines wrap, so CheckRows also covers rows after
        // trimming.
        memo.resize(60, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        memo.SetCharLimit(limit);
        for (const QString &text : appended)
            memo.appendPlainText(text);
        QCOMPARE(memo.Lines(), kept);
        // HeldChars counts only line characters, with no break between lines.
        QCOMPARE(memo.HeldChars(), qsizetype(kept.join(QString()).size()));
        CheckRows(memo);
    }

    // The view and the selection stay on their text while older lines go.
    void viewAndSelectionFollowTheirText()
    {
        TLogMemo memo;
        memo.resize(300, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        for (int i = 0; i < 100; ++i)
            memo.appendPlainText(QStringLiteral("line %1").arg(i, 3, 10, QChar(u'0')));
        // The limit equals what is now held, so each later 8-character line pushes out the oldest
        // line.
        memo.SetCharLimit(memo.HeldChars());
        QScrollBar *bar = memo.verticalScrollBar();
        bar->setValue(50);
        const QString top = memo.RowText(50);
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 50, QString()));
        QTest::mouseMove(memo.viewport(), PointOf(memo, 51, QStringLiteral("line")));
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 51, QStringLiteral("line")));
        // The press at the start of row 50 and the release after "line" on row 51 select across
        // one break, returned as '\n'.
        QCOMPARE(memo.SelectedText(), top + QStringLiteral("\nline"));
        for (int i = 0; i < 10; ++i)
            memo.appendPlainText(QStringLiteral("more %1").arg(i, 3, 10, QChar(u'0')));
        QCOMPARE(memo.Line(0), QStringLiteral("line 010"));
        // Ten 8-character lines drop ten old lines, so the view moves up by ten rows from 50 to 40
        // and stays on the same text.
        QCOMPARE(bar->value(), 40);
        QCOMPARE(memo.RowText(bar->value()), top);
        QCOMPARE(memo.SelectedText(), top + QStringLiteral("\nline"));
        // Lines that held the selection go: it starts again at the top.
        memo.SetCharLimit(8);
        QCOMPARE(memo.Lines(), QStringList{"more 009"});
        QVERIFY(!memo.HasSelection());
        CheckRows(memo);
    }

    void selectAndCopy()
    {
        TLogMemo memo;
        memo.resize(400, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        // Both lines are appended in one call with CR LF; the selection still joins them with
        // '\n'.
        memo.appendPlainText(QStringLiteral("12:00:00 收到数据：ABC\r\n12:00:01 收到数据：DEF"));
        QWidget *port = memo.viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, PointOf(memo, 0, QStringLiteral("12:00:00 ")));
        QTest::mouseMove(port, PointOf(memo, 1, QStringLiteral("12:00:01 收到")));
        QTest::mouseRelease(port, Qt::LeftButton, {}, PointOf(memo, 1, QStringLiteral("12:00:01 收到")));
        // The selection starts after the timestamp on row 0 and ends after "收到" on row 1, so it
        // measures wide characters by their drawn width.
        QCOMPARE(memo.SelectedText(), QStringLiteral("收到数据：ABC\n12:00:01 收到"));
        QTest::keySequence(&memo, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), memo.SelectedText());
        QTest::keySequence(&memo, QKeySequence::SelectAll);
        QTest::keySequence(&memo, QKeySequence::Copy);
        // Select All then Copy puts the whole text on the clipboard, with lines joined as
        // toPlainText joins them.
        QCOMPARE(QApplication::clipboard()->text(), memo.toPlainText());
        // A click without a drag selects nothing.
        QTest::mouseClick(port, Qt::LeftButton, {}, PointOf(memo, 0, QStringLiteral("12")));
        QVERIFY(!memo.HasSelection());
    }
};

// QTEST_MAIN creates the QApplication that the widgets, window exposure and the clipboard in these
// tests need.
QTEST_MAIN(TestLogMemo)
#include "test_logmemo.moc"
