// The send and receive lines, the send input, the state lines and the
// receive buffer, without a device.
#include "tools/controlpage.h"
#include "tools/linegetbuffer.h"
#include "tools/logmemo.h"
#include "tools/dialoglines.h"
#include "tools/transparentpage.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QtTest>

// Tests the line-building helpers and the receive buffer directly, with fixed time strings, so
// each expected line is exact and no device or clock is needed.
class TestDialogLines : public QObject
{
    Q_OBJECT
private slots:
    void sendLine_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("repeat"); // "-" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray("ABC") << false << "10" << QString("12:00:01 发送数据：ABC[10次]");
        QTest::newRow("hex") << QByteArray("AB") << true << "1" << QString("12:00:01 发送数据：{41 42 }AB[1次]");
        // With no count (std::nullopt) the "[n次]" suffix is left off entirely, while a count of
        // "1" still shows "[1次]".
        QTest::newRow("file test, no count") << QByteArray("AB") << true << "-"
                                             << QString("12:00:01 发送数据：{41 42 }AB");
        // In a send line the zero byte stays a QChar(0) in the text part, while the braced hex
        // part shows it as 00.
        QTest::newRow("zero byte kept") << QByteArray("\x00\x41", 2) << true << "1"
                                        << QString("12:00:01 发送数据：{00 41 }") + QChar(0) + QString("A[1次]");
        QTest::newRow("gbk text") << QByteArray("\xB2\xCE\xCA\xFD") << true << "50"
                                  << QString("12:00:01 发送数据：{B2 CE CA FD }参数[50次]");
    }
    void sendLine()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, hex);
        QFETCH(QString, repeat);
        QFETCH(QString, expected);
        // "-" maps to std::nullopt, so the data table can carry "no count" in a plain string
        // column.
        const auto count = repeat == "-" ? std::nullopt : std::optional<QString>(repeat);
        QCOMPARE(SendLine("12:00:01", data, hex, count), expected);
    }

    void receiveLine_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("expected");
        // Unlike a send line, a receive line shows the zero byte as \x01 in its text part, in hex
        // mode and text mode alike.
        QTest::newRow("00 41 hex") << QByteArray("\x00\x41", 2) << true
                                   << QString("08:09:07 收到数据：{00 41 }\x01" "A");
        // Without hex the braced dump is left off and only the text follows the mark.
        QTest::newRow("00 41 text") << QByteArray("\x00\x41", 2) << false << QString("08:09:07 收到数据：\x01" "A");
        QTest::newRow("plain") << QByteArray("OK") << false << QString("08:09:07 收到数据：OK");
    }
    void receiveLine()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, hex);
        QFETCH(QString, expected);
        QCOMPARE(ReceiveLine("08:09:07", data, hex), expected);
    }

    void sendInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("text") << "ABC" << false << QByteArray("ABC");
        // Text mode turns each lone \n into CR LF before encoding, so "A\nB" gives four bytes.
        QTest::newRow("text line breaks as CR LF") << "A\nB" << false << QByteArray("A\r\nB");
        QTest::newRow("text gbk") << "参数" << false << QByteArray("\xB2\xCE\xCA\xFD");
        QTest::newRow("hex blanks removed") << "41 4 2" << true << QByteArray("AB");
        QTest::newRow("hex lower case") << "0a0B" << true << QByteArray("\x0A\x0B");
        // Hex digits are read in pairs: a single digit makes no byte, and an odd last digit is
        // dropped, so "41424" gives only 41 42.
        QTest::newRow("hex one digit") << "4" << true << QByteArray();
        QTest::newRow("hex odd last dropped") << "41424" << true << QByteArray("AB");
        QTest::newRow("hex empty") << "" << true << QByteArray();
        QTest::newRow("text empty") << "" << false << QByteArray();
        // Only blanks go: a line break is two characters that read as 00.
        QTest::newRow("hex line break kept") << "41\n42" << true << QByteArray("\x41\x00\x42", 3);
        // Two zero digits give a real zero byte, so the expected array is built with an explicit
        // length of 2.
        QTest::newRow("hex zero") << "0041" << true << QByteArray("\x00\x41", 2);
    }
    void sendInput()
    {
        QFETCH(QString, input);
        QFETCH(bool, hex);
        QFETCH(QByteArray, expected);
        QCOMPARE(SendInputBytes(input, hex), expected);
    }

    void memoLine()
    {
        // CR LF, a lone CR and a lone LF each become one \n, so a memo line never keeps a CR.
        QCOMPARE(MemoLine("a\r\nb\rc\nd"), QString("a\nb\nc\nd"));
    }

    void time()
    {
        // Hours, minutes and seconds; no time zone.
        const QString t = TestLineTime(QTime(8, 9, 7));
        // Only minutes and seconds are checked, which leaves the hour's format free.
        QVERIFY2(t.contains("09:07"), qPrintable(t));
        QVERIFY2(!t.contains("UTC"), qPrintable(t));
    }

    void stateLines_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("0") << 0 << "DTU状态=0,睡眠状态";
        QTest::newRow("1") << 1 << "DTU状态=1,未注册状态";
        QTest::newRow("2") << 2 << "DTU状态=2,待机状态";
        QTest::newRow("3") << 3 << "DTU状态=3,PPP拨号状态";
        QTest::newRow("4") << 4 << "DTU状态=4,在线状态，未登录到数据中心";
        QTest::newRow("5") << 5 << "DTU状态=5,在线状态，已登录到数据中心";
        // Values past the known states, 6 and 255 here, give an empty line, as does -5 below the
        // known error codes.
        QTest::newRow("6") << 6 << "";
        QTest::newRow("255") << 255 << "";
        QTest::newRow("-1") << -1 << "DTU状态读取失败";
        QTest::newRow("-2") << -2 << "DTU状态读取失败，设备无响应！";
        QTest::newRow("-3") << -3 << "DTU状态读取失败，参数错误！";
        QTest::newRow("-4") << -4 << "DTU状态读取失败，返回帧校验错误！";
        QTest::newRow("-5") << -5 << "";
    }
    void stateLines()
    {
        QFETCH(int, value);
        QFETCH(QString, line);
        QCOMPARE(DtuStateLine(value), line);
    }

    // Each ShowReceivedLine call writes one memo line, empties the buffer and adds the shown byte
    // count to rx.
    void lineGetShowsAndCounts()
    {
        TLogMemo memo;
        QCheckBox hex;
        hex.setChecked(true);
        // rx starts at 5 so the check proves an addition (5 + 2 bytes = 7) rather than an
        // assignment.
        int64_t rx = 5;
        TLineGet lineGet;
        lineGet.Clear();
        // The zero byte needs an explicit length; the char* constructor would stop at it and
        // append nothing.
        lineGet.Append(QByteArray("\x00", 1));
        lineGet.Append("A");
        ShowReceivedLine(lineGet, memo, hex, rx);
        QVERIFY(lineGet.RecvBuffer.isEmpty());
        QCOMPARE(rx, 7);
        QCOMPARE(memo.LineCount(), 1);
        const QString line = memo.toPlainText();
        QVERIFY2(line.endsWith(QString(" 收到数据：{00 41 }\x01" "A")), qPrintable(line));
        // HEX mode is read at each show.
        hex.setChecked(false);
        lineGet.Append("OK");
        ShowReceivedLine(lineGet, memo, hex, rx);
        QVERIFY(memo.Line(1).endsWith(" 收到数据：OK"));
        // 7 plus the two bytes of "OK" gives 9.
        QCOMPARE(rx, 9);
    }
};

QTEST_MAIN(TestDialogLines)
#include "test_dialoglines.moc"
