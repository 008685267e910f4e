/*
 * Checks the hex text helpers against fixed tables: bytes to upper-case hex digits with and
 * without separating spaces, hex text to a 32-bit int, and a 16-bit word to two bytes. Each _data
 * table is paired with a slot that fetches its columns and compares the result of a single call.
 */
#include "common/hextext.h"
#include <QtTest>

class TestHexText : public QObject
{
    Q_OBJECT
private slots:
    void byteToHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("hex");
        QTest::newRow("0") << 0 << "00";
        // Values below 16 are padded with a leading 0, so 10 gives "0A" and not "A".
        QTest::newRow("10") << 10 << "0A";
        QTest::newRow("171") << 171 << "AB";
        QTest::newRow("255") << 255 << "FF";
    }
    void byteToHex()
    {
        QFETCH(int, value);
        QFETCH(QString, hex);
        QCOMPARE(ByteToHex(value), hex);
    }

    void strToHexAndDump()
    {
        QCOMPARE(StrToHex(QByteArray::fromHex("00FF10")), QString("00FF10"));
        QCOMPARE(StrToHex(QByteArray()), QString());
        QCOMPARE(HexDump(QByteArray::fromHex("AA55")), QString("AA 55 "));
        QCOMPARE(HexDump(QByteArray()), QString());
        // Each byte takes two digits and a trailing space, so seven bytes give 7 × 3 = 21
        // characters.
        QCOMPARE(HexDump(QByteArray(7, '\x01')).size(), 21);
        QString behind = QStringLiteral("{");
        AppendHexDump(behind, QByteArray::fromHex("00FF10"));
        QCOMPARE(behind, QString("{00 FF 10 "));
    }

    void hexToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blank") << " " << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("ff") << "ff" << 255;
        QTest::newRow("1A") << "1A" << 26;
        QTest::newRow("1a") << "1a" << 26;
        QTest::newRow("0100") << "0100" << 256;
        // A blank is taken as the digit 0 rather than skipped: "0 1" is 0x01 and "1 " is 0x10.
        QTest::newRow("blank between") << "0 1" << 1;
        QTest::newRow("blank shifts") << "1 " << 16;
        // Only the last eight digits survive the 32-bit shift: "100000000" keeps 00000000, and
        // "123456789" keeps 23456789.
        QTest::newRow("nine digits") << "100000000" << 0;
        QTest::newRow("max") << "7FFFFFFF" << 2147483647;
        // The top bit wraps into the sign, so "80000000" is the most negative int and "FFFFFFFF"
        // is -1.
        QTest::newRow("min") << "80000000" << int(0x80000000u);
        QTest::newRow("minus one") << "FFFFFFFF" << -1;
        QTest::newRow("last eight count") << "123456789" << 0x23456789;
        // Any other character counts as the digit 0.
        QTest::newRow("G counts as 0") << "1G" << 16;
        QTest::newRow("minus sign") << "-1" << 1;
        // A non-ASCII character counts as one digit, not as its UTF-8 bytes: "1中2" is three
        // digits, 0x102.
        QTest::newRow("non-ascii") << QString::fromUtf8("1中2") << 0x102;
    }
    void hexToInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(HexToInt(text), value);
    }

    void wordToBytes_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << 0u << QByteArray::fromHex("0000");
        QTest::newRow("65535") << 65535u << QByteArray::fromHex("FFFF");
        QTest::newRow("E004") << 0xE004u << QByteArray::fromHex("E004");
        // Only the low 16 bits are kept, high byte first: 0x1E004 gives E0 04.
        QTest::newRow("modulo") << 0x1E004u << QByteArray::fromHex("E004");
    }
    void wordToBytes()
    {
        QFETCH(uint, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(WordToBytes(value), bytes);
    }
};

QTEST_APPLESS_MAIN(TestHexText)
#include "test_hextext.moc"
