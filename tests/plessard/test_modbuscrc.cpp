/*
 * Checks the Modbus CRC-16 functions against fixed frames, the catalogued check value, the
 * receiver's zero result and a bit-by-bit reference. ModbusCRC16Value gives the 16-bit value.
 * ModbusCRC16 gives the same value as two bytes, low byte first. Qt Test runs each private slot in
 * turn, and feeds knownFrames one row at a time from knownFrames_data.
 */
#include "plessard/modbuscrc.h"

#include <QRandomGenerator>
#include <QTest>

class TestModbusCrc : public QObject
{
    Q_OBJECT
private slots:
    void knownFrames_data();
    void knownFrames();
    void checkValue();
    void frameWithItsCrcLeavesZero();
    void matchesBitwiseDefinition();
};

void TestModbusCrc::knownFrames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("crc");
    QTest::newRow("read 2 from 1") << QByteArray::fromHex("010300160002") << QByteArray::fromHex("25CF");
    QTest::newRow("read 5 from 1") << QByteArray::fromHex("010300160005") << QByteArray::fromHex("640D");
    QTest::newRow("broadcast") << QByteArray::fromHex("000300160002") << QByteArray::fromHex("241E");
    QTest::newRow("transmitter 17") << QByteArray::fromHex("110300160002") << QByteArray::fromHex("275F");
    QTest::newRow("no item") << QByteArray::fromHex("FF0300160002") << QByteArray::fromHex("3011");
    QTest::newRow("currents") << QByteArray::fromHex("010300000008") << QByteArray::fromHex("440C");
    QTest::newRow("reply 9") << QByteArray::fromHex("0103043FC00000") << QByteArray::fromHex("F61B");
    QTest::newRow("reply 15") << QByteArray::fromHex("01030A3FC000000168001700 01")
                              << QByteArray::fromHex("55A0");
    QTest::newRow("exception") << QByteArray::fromHex("018302") << QByteArray::fromHex("C0F1");
    // With no bytes the start value 0xFFFF is never changed, so the CRC is FF FF.
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("FFFF");
}

void TestModbusCrc::knownFrames()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, crc);
    // Comparing spaced upper-case hex makes a failure print readable bytes instead of raw
    // characters.
    QCOMPARE(ModbusCRC16(data).toHex(' ').toUpper(), crc.toHex(' ').toUpper());
}

void TestModbusCrc::checkValue()
{
    // The catalogued check value of CRC-16/MODBUS.
    QCOMPARE(ModbusCRC16Value("123456789"), uint16_t(0x4B37));
    // The value 0x4B37 as bytes puts 37 first, the order in which a frame carries it.
    QCOMPARE(ModbusCRC16("123456789"), QByteArray::fromHex("374B"));
}

void TestModbusCrc::frameWithItsCrcLeavesZero()
{
    // The receiver's check: the CRC over a frame and its CRC (low byte first)
    // is zero.
    QRandomGenerator rng(20240105);
    for (int n = 0; n < 200; ++n) {
        // bounded's upper limit is exclusive, so lengths run from 1 to 259.
        QByteArray data(int(rng.bounded(1, 260)), '\0');
        for (char &c : data)
            c = char(rng.bounded(256));
        QCOMPARE(ModbusCRC16Value(data + ModbusCRC16(data)), uint16_t(0));
    }
}

void TestModbusCrc::matchesBitwiseDefinition()
{
    // The table must give what the Modbus serial-line standard's bit-by-bit
    // procedure gives, for every single byte and random strings.
    const auto bitwise = [](const QByteArray &data) {
        uint16_t crc = 0xFFFF;
        for (char c : data) {
            crc ^= uint8_t(c);
            for (int i = 0; i < 8; ++i)
                crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
        return crc;
    };
    // Each of the 256 one-byte inputs is checked on its own.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(ModbusCRC16Value(one), bitwise(one));
    }
    QRandomGenerator rng(7);
    for (int n = 0; n < 100; ++n) {
        QByteArray data(int(rng.bounded(1, 64)), '\0');
        for (char &c : data)
            c = char(rng.bounded(256));
        QCOMPARE(ModbusCRC16Value(data), bitwise(data));
    }
}

// The test runs with a core application and no widgets.
QTEST_GUILESS_MAIN(TestModbusCrc)
#include "test_modbuscrc.moc"
