// What a command button's ONCLICK result sends: the lenient reading of the
// result and the bytes and log line of each TYPE.
#include "tools/iocfg/buttonaction.h"
#include "link/frame.h"
#include "catalogue/json/jsonvalue.h"

#include <QtTest>

// Checks how a command button's ONCLICK result becomes a send. ReadButtonAction reads the TYPE,
// CMD and DATA members leniently. PlanButtonSend turns them into a kind, a word, bytes and a log
// line, and falls back to sending the result text as it is (Raw) when TYPE is missing or not an
// exact upper-case name. The packet case is also checked down to its frame bytes. The metatype
// declaration lets TButtonSendKind be a QTest data column.
Q_DECLARE_METATYPE(TButtonSendKind)

class TestButtonAction : public QObject
{
    Q_OBJECT
private slots:
    void plan_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<TButtonSendKind>("kind");
        QTest::addColumn<int>("word");
        // For Hex and Ascii this is the bytes sent; for Raw it is the result text itself.
        QTest::addColumn<QByteArray>("bytes"); // Packet: the payload
        QTest::addColumn<QString>("logLine");
        const QString lower = R"({"TYPE":"packet","CMD":"00F0","DATA":"01"})";
        QTest::newRow("HEX 0102") << R"({"TYPE":"HEX","DATA":"0102"})" << TButtonSendKind::Hex << 0
                                  << QByteArray("\x01\x02", 2) << QString("下行HEX：0102");
        QTest::newRow("PACKET 00F0 + 01") << R"({"TYPE":"PACKET","CMD":"00F0","DATA":"01"})" << TButtonSendKind::Packet
                                          << 0x00F0 << QByteArray("\x01", 1) << QString();
        // A two-digit CMD such as "E0" is expected to become the high byte of the word, giving
        // 0xE000, with an empty payload.
        QTest::newRow("PACKET without data") << R"({"TYPE":"PACKET","CMD":"E0"})" << TButtonSendKind::Packet << 0xE000
                                             << QByteArray() << QString();
        QTest::newRow("ASCII AT") << R"({"TYPE":"ASCII","CMD":"AT"})" << TButtonSendKind::Ascii << 0 << QByteArray("AT")
                                  << QString("下行ASCII：AT");
        // The expected bytes are the two bytes of 中 in the program's code page, not its UTF-8
        // form; the log line keeps the character.
        QTest::newRow("ASCII in the code page") << QString(R"({"TYPE":"ASCII","CMD":"中"})") << TButtonSendKind::Ascii
                                                << 0 << QByteArray("\xD6\xD0") << QString("下行ASCII：中");
        // TYPE values are matched case-sensitively, so "packet" makes a Raw send of the whole
        // result as Latin-1 bytes.
        QTest::newRow("lowercase packet: the text itself") << lower << TButtonSendKind::Raw << 0 << lower.toLatin1()
                                                           << QString();
        QTest::newRow("no TYPE") << R"({"CMD":"AT"})" << TButtonSendKind::Raw << 0 << QByteArray(R"({"CMD":"AT"})")
                                 << QString();
        QTest::newRow("member names are exact") << R"({"type":"HEX","DATA":"01"})" << TButtonSendKind::Raw << 0
                                                << QByteArray(R"({"type":"HEX","DATA":"01"})") << QString();
        // Digits are paired from the left, so "0A0BC" gives 0A 0B and the lone C is dropped, while
        // the log line still shows all five digits.
        QTest::newRow("odd last digit dropped") << R"({"TYPE":"HEX","DATA":"0A0BC"})" << TButtonSendKind::Hex << 0
                                                << QByteArray("\x0A\x0B") << QString("下行HEX：0A0BC");
        QTest::newRow("lower-case digits") << R"({"TYPE":"HEX","DATA":"ff"})" << TButtonSendKind::Hex << 0
                                           << QByteArray("\xFF") << QString("下行HEX：ff");
        QTest::newRow("text after the object ignored")
            << R"({"TYPE":"HEX","DATA":"0102"} and more)" << TButtonSendKind::Hex << 0 << QByteArray("\x01\x02", 2)
            << QString("下行HEX：0102");
        // Unquoted names and values are accepted, and the number 1234 is read as the hex digits 12
        // 34.
        QTest::newRow("number as DATA") << R"({TYPE:HEX,DATA:1234})" << TButtonSendKind::Hex << 0
                                        << QByteArray("\x12\x34") << QString("下行HEX：1234");
        QTest::newRow("a bare word is sent as it is") << "AT+CSQ" << TButtonSendKind::Raw << 0 << QByteArray("AT+CSQ")
                                                      << QString();
        QTest::newRow("an array is sent as it is") << R"([{"TYPE":"HEX"}])" << TButtonSendKind::Raw << 0
                                                   << QByteArray(R"([{"TYPE":"HEX"}])") << QString();
    }

    void plan()
    {
        QFETCH(QString, result);
        QFETCH(TButtonSendKind, kind);
        QFETCH(int, word);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logLine);
        // The raw result is passed along with the parsed action because Raw plans send that text
        // unchanged.
        const TButtonSend send = PlanButtonSend(ReadButtonAction(result), result);
        QCOMPARE(send.Kind, kind);
        QCOMPARE(int(send.Word), word);
        // Comparing hex strings makes a failure show readable bytes instead of raw binary.
        QCOMPARE(send.Bytes.toHex(' '), bytes.toHex(' '));
        QCOMPARE(send.LogLine, logLine);
    }

    void members()
    {
        // The extra member X and the second object after the first are both ignored.
        const TScriptButtonAction a = ReadButtonAction(R"({"TYPE":"PACKET","CMD":"00F0","DATA":"01","X":1} {})");
        QCOMPARE(a.Type, QString("PACKET"));
        QCOMPARE(a.Cmd, QString("00F0"));
        QCOMPARE(a.Data, QString("01"));
        // A bare number is valid JSON but not an object, so all three members come back empty and
        // nothing is thrown.
        const TScriptButtonAction none = ReadButtonAction("12");
        QVERIFY(none.Type.isEmpty() && none.Cmd.isEmpty() && none.Data.isEmpty());
    }

    void notJson_data()
    {
        QTest::addColumn<QString>("result");
        QTest::newRow("empty (undefined)") << "";
        QTest::newRow("blanks") << "  \r\n";
        QTest::newRow("closing brace") << "}";
        QTest::newRow("unterminated object") << "{\"TYPE\":\"HEX\"";
        QTest::newRow("unterminated text") << "\"abc";
    }

    void notJson()
    {
        QFETCH(QString, result);
        // Each of these rows is incomplete or empty JSON, and reading it throws TJsonParseError
        // rather than returning an empty action.
        QVERIFY_THROWS_EXCEPTION(TJsonParseError, ReadButtonAction(result));
    }

    // The frame of a PACKET is the command frame of the word and payload.
    void packetFrame()
    {
        const TButtonSend send = PlanButtonSend(ReadButtonAction(R"({"TYPE":"PACKET","CMD":"00F0","DATA":"01"})"), {});
        // The expected frame carries the word 00 f0 and the payload 01 after the aa 55 start.
        QCOMPARE(BuildFrameBytes({}, send.Word, send.Bytes).toHex(' '), QByteArray("aa 55 00 05 00 f0 01 00 f6"));
    }
};

// No widgets are needed, so the test runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestButtonAction)
#include "test_buttonaction.moc"
