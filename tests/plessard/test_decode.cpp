/*
 * Tests the transmitter module's Modbus RTU pieces with QtTest: building read requests, decoding
 * and checking replies, formatting log and value lines, and parsing serial settings. Most of the
 * tests cover TReplyAssembler, which cuts a timed byte stream into reply frames. Each data-driven
 * pair has a *_data slot that adds rows and a slot that fetches them. The assembler tests feed
 * Take calls with microsecond times, Quiet calls for looks that found nothing and SetTag calls for
 * new requests, then drain TakeFinished. RunSteps turns text steps into those calls and checks
 * each frame against the request its tag names, so one string list states both where frames were
 * cut and their verdicts.
 */
#include "plessard/transmitter.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {
// Source name passed to the line formatters, which is why every expected line begins with "[DT]".
const QString kDt = QStringLiteral("DT");

// QByteArray::fromHex skips characters that are not hex digits, so blanks inside literals such as
// "...0001 55A0" only group bytes for the reader and add no bytes.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

// QtTest runs each private slot as a test in declaration order; a slot named X_data supplies the
// rows, and X runs once per row.
class TestDecode : public QObject
{
    Q_OBJECT
private slots:
    void hexSpaced_data();
    void hexSpaced();
    void requests_data();
    void requests();
    void registerOfNumber_data();
    void registerOfNumber();
    void replies_data();
    void replies();
    void shortReads_data();
    void shortReads();
    void replySize_data();
    void replySize();
    void replyChecks_data();
    void replyChecks();
    void interFrameGap_data();
    void interFrameGap();
    void assemblerJoinsASplitReply();
    void assemblerEndsAReplyOnAQuietLine();
    void lateBytesAreNoGap();
    void assemblerCutsRepliesByLength();
    void canBeginReply_data();
    void canBeginReply();
    void assemblerWaitsForTheRestOfAnAnswer_data();
    void assemblerWaitsForTheRestOfAnAnswer();
    void assemblerTagsAndHandsOutEverything();
    void strayBytesBeforeTheReply_data();
    void strayBytesBeforeTheReply();
    void noiseGluedToTheFrontOfTheReply_data();
    void noiseGluedToTheFrontOfTheReply();
    void newRequestEndsTheReplyUnderWay_data();
    void newRequestEndsTheReplyUnderWay();
    void findReplyStart_data();
    void findReplyStart();
    void noiseStaysInBoundedReplies();
    void logLines();
    void fixedFormat_data();
    void fixedFormat();
    void dateTimeText();
    void currents();
    void baudRates_data();
    void baudRates();
    void dataFormats_data();
    void dataFormats();
    void periods_data();
    void periods();
};

// Rows fix StrToHexSpaced's form: two upper-case digits per byte, each followed by a blank
// including the last, and an empty string for empty input.
void TestDecode::hexSpaced_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("one") << Hex("0A") << QStringLiteral("0A ");
    QTest::newRow("request") << Hex("01030016000225CF") << QStringLiteral("01 03 00 16 00 02 25 CF ");
    QTest::newRow("extremes") << Hex("00FF") << QStringLiteral("00 FF ");
}

void TestDecode::hexSpaced()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(StrToHexSpaced(data), text);
}

// Each row gives an item number, a request variant, a register used only by GivenRegister, and the
// expected frame: address, function 03, start register, register count, CRC. The rows show
// register 0x0016 by default with 2 registers for ValueOnly, 4 for WithTemperature and 5 for
// Extended; item 17 becomes address 0x11, item 0 address 0x00 and item -1 address 0xFF.
void TestDecode::requests_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("givenRegister");
    QTest::addColumn<QByteArray>("bytes");
    const int valueOnly = int(TRequestVariant::ValueOnly);
    QTest::newRow("transmitter 1") << 1 << valueOnly << 0 << Hex("01030016000225CF");
    QTest::newRow("broadcast") << 0 << valueOnly << 0 << Hex("000300160002241E");
    QTest::newRow("transmitter 17") << 17 << valueOnly << 0 << Hex("110300160002275F");
    QTest::newRow("no item") << -1 << valueOnly << 0 << Hex("FF03001600023011");
    QTest::newRow("extended") << 1 << int(TRequestVariant::Extended) << 0 << Hex("010300160005640D");
    QTest::newRow("temperature") << 1 << int(TRequestVariant::WithTemperature) << 0
                                 << Hex("010300160004A5CD");
    QTest::newRow("given register") << 1 << int(TRequestVariant::GivenRegister) << 0x0100
                                    << Hex("010301000002C5F7");
}

void TestDecode::requests()
{
    QFETCH(int, item);
    QFETCH(int, variant);
    QFETCH(int, givenRegister);
    QFETCH(QByteArray, bytes);
    // The item passes through AddressOfItem before the request is built; bytes are compared as
    // spaced hex so a mismatch prints readably.
    const TModbusReadRequest r = MakeReadRequest(TModbusReadRequest::AddressOfItem(item),
                                                 TRequestVariant(variant), uint16_t(givenRegister));
    QCOMPARE(r.Bytes().toHex(' '), bytes.toHex(' '));
}

// RegisterOfNumber takes the quotient by 256 as the high byte and the remainder as the low byte,
// each cut to 8 bits; C++ integer division truncates toward zero, which gives the negative rows
// their values.
void TestDecode::registerOfNumber_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("reg");
    QTest::newRow("0") << 0 << 0x0000;
    QTest::newRow("22") << 22 << 0x0016;
    QTest::newRow("65535") << 65535 << 0xFFFF;
    QTest::newRow("70000 keeps low bytes") << 70000 << 0x1170; // 273 -> 11, 112 -> 70
    QTest::newRow("-1 truncates toward zero") << -1 << 0x00FF;  // div 0, mod -1
    QTest::newRow("-257") << -257 << 0xFFFF;                   // div -1, mod -1
}

void TestDecode::registerOfNumber()
{
    QFETCH(int, n);
    QFETCH(int, reg);
    QCOMPARE(int(TModbusReadRequest::RegisterOfNumber(n)), reg);
}

// Rows give a raw read, the frame DecodeTransmitterReply should keep and the value line. A 15-byte
// reply also prints battery voltage from the register after the value (0x0168 = 360, shown as
// 3.60V), signal quality from the next one (0x0017 = 23) and alarms from the low byte of the last
// one. Replies of 9, 13 and 17 bytes print the value alone. The CRC is not checked by this
// decoder, so many rows end in 0000.
void TestDecode::replies_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("line");

    // The value bytes 3F C0 00 00 print as 1.50 in every row built on these frames.
    const QByteArray r9 = Hex("0103043FC00000F61B");
    const QByteArray r15 = Hex("01030A3FC00000016800170001 55A0");
    const QString v150 = QStringLiteral("[DT] 01号变送器  液位/压力数值= 1.50");
    const QString full = v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！");

    QTest::newRow("9 bytes: value alone") << r9 << r9 << v150;
    QTest::newRow("15 bytes: every field") << r15 << r15 << full;
    QTest::newRow("13 bytes: value alone")
        << Hex("0103083FC0000001680017A5CD") << Hex("0103083FC0000001680017A5CD") << v150;
    QTest::newRow("17 bytes: value alone") << Hex("01030C3FC0000001680017000100AAB691")
                                           << Hex("01030C3FC0000001680017000100AAB691") << v150;
    // An 11-byte block that starts AA 55 is dropped from the front whatever its other nine bytes
    // are; an AA followed by 03 is read as address 0xAA, printed as 170.
    QTest::newRow("AA 55 wrapper dropped")
        << Hex("AA55001122334455667788") + r15 << r15 << full;
    QTest::newRow("AA 55 wrapper, 9 bytes") << Hex("AA55000000000000000000") + r9 << r9 << v150;
    QTest::newRow("AA alone is no wrapper") << Hex("AA03043FC00000F61B") << Hex("AA03043FC00000F61B")
                                            << QStringLiteral("[DT] 170号变送器  液位/压力数值= 1.50");
    // Bit 0 of the flag byte gives the pressure alarm and bit 1 the battery-low alarm, printed in
    // that order when both are set.
    QTest::newRow("flags 03: both alarms in order")
        << Hex("01030A3FC00000016800170003 0000") << Hex("01030A3FC00000016800170003 0000")
        << v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！ 电池电压低报警！");
    QTest::newRow("flags 00: no alarm") << Hex("01030A3FC00000016800170000 0000")
                                        << Hex("01030A3FC00000016800170000 0000")
                                        << v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23");
    QTest::newRow("flags 02: battery low only")
        << Hex("01030A3FC00000016800170002 0000") << Hex("01030A3FC00000016800170002 0000")
        << v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 电池电压低报警！");
    // FC in the high flag byte with 00 in the low one raises no alarm, so only the low byte's bits
    // are tested.
    QTest::newRow("upper flag byte never matters")
        << Hex("01030A3FC000000168001700FC 0000") << Hex("01030A3FC000000168001700FC 0000")
        << v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23");
    // 0xFFFF = 65535 shows the voltage is the register divided by 100 (655.35) and the signal
    // quality the register itself, both without sign.
    QTest::newRow("FFFF registers") << Hex("01030A3FC00000FFFFFFFF0000 0000")
                                    << Hex("01030A3FC00000FFFFFFFF0000 0000")
                                    << v150 + QStringLiteral(" 电池电压=655.35V 信号质量CSQ=65535");
    // The address prints in decimal with at least two digits: 0x00 as 00, 0x11 as 17, 0xFF as 255.
    QTest::newRow("address 00") << Hex("0003043FC00000 0000") << Hex("0003043FC00000 0000")
                                << QStringLiteral("[DT] 00号变送器  液位/压力数值= 1.50");
    QTest::newRow("address FF") << Hex("FF03043FC00000 0000") << Hex("FF03043FC00000 0000")
                                << QStringLiteral("[DT] 255号变送器  液位/压力数值= 1.50");
    QTest::newRow("address 11") << Hex("1103043FC00000 0000") << Hex("1103043FC00000 0000")
                                << QStringLiteral("[DT] 17号变送器  液位/压力数值= 1.50");
    // 123.456 rounds to 123.46, which fills the five-character field, so no blank is left in
    // front; NaN and the infinities print in capitals, right-aligned in the same width.
    QTest::newRow("123.456") << Hex("01030442F6E979 0000") << Hex("01030442F6E979 0000")
                             << QStringLiteral("[DT] 01号变送器  液位/压力数值=123.46");
    QTest::newRow("-2") << Hex("010304C0000000 0000") << Hex("010304C0000000 0000")
                        << QStringLiteral("[DT] 01号变送器  液位/压力数值=-2.00");
    QTest::newRow("NaN") << Hex("0103047FC00000 0000") << Hex("0103047FC00000 0000")
                         << QStringLiteral("[DT] 01号变送器  液位/压力数值=  NAN");
    QTest::newRow("INF") << Hex("0103047F800000 0000") << Hex("0103047F800000 0000")
                         << QStringLiteral("[DT] 01号变送器  液位/压力数值=  INF");
    QTest::newRow("-INF") << Hex("010304FF800000 0000") << Hex("010304FF800000 0000")
                          << QStringLiteral("[DT] 01号变送器  液位/压力数值= -INF");
    // The kept frame holds every byte of the read, but the address and value come from the first
    // reply only.
    QTest::newRow("two replies in one read: the first one's address and value")
        << r9 + Hex("0203044048000000 00") << r9 + Hex("0203044048000000 00") << v150;
    // Two 15-byte replies give a 30-byte frame, and that length prints only the value, not the
    // extra fields.
    QTest::newRow("two 15-byte replies: 30 bytes, value alone") << r15 + r15 << r15 + r15 << v150;
    // Address, function, count and four value bytes are enough to decode; no CRC bytes are needed.
    QTest::newRow("7 bytes are enough") << Hex("0103043FC00000") << Hex("0103043FC00000") << v150;
}

// The line is formatted with the C locale so the decimal sign in the expected text is always a
// point.
void TestDecode::replies()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, frame);
    QFETCH(QString, line);
    const TTransmitterReply reply = DecodeTransmitterReply(read);
    QCOMPARE(reply.frame.toHex(' '), frame.toHex(' '));
    QVERIFY(reply.decodable);
    QCOMPARE(ValueLine(kDt, reply, QLocale::c()), line);
}

// Reads too short to hold a value. A wrapper with nothing after it keeps an empty frame; a wrapper
// followed by three bytes keeps those three.
void TestDecode::shortReads_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("exception reply") << Hex("018302C0F1") << Hex("018302C0F1");
    QTest::newRow("one byte") << Hex("01") << Hex("01");
    QTest::newRow("6 bytes") << Hex("0103043FC000") << Hex("0103043FC000");
    QTest::newRow("AA 55 alone") << Hex("AA55") << QByteArray();
    QTest::newRow("wrapper of 11, nothing after") << Hex("AA550000000000000000 00")
                                                  << QByteArray();
    QTest::newRow("wrapper and 3 bytes") << Hex("AA55000000000000000000 010304") << Hex("010304");
}

// Short reads must be neither decodable nor marked extended, and still keep their frame bytes.
void TestDecode::shortReads()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, frame);
    const TTransmitterReply reply = DecodeTransmitterReply(read);
    QVERIFY(!reply.decodable);
    QVERIFY(!reply.extended);
    QCOMPARE(reply.frame.toHex(' '), frame.toHex(' '));
}

// ReplySize predicts a frame's full length from its first bytes, or 0 while that is not yet known.
// A normal reply is its byte count plus 5 (address, function, count, two CRC bytes), so 4 gives 9,
// 10 gives 15 and 255 gives 260. A function with the high bit set is an exception with a fixed
// length of 5. A wrapper adds its 11 bytes, so 9 + 11 = 20 and 5 + 11 = 16.
void TestDecode::replySize_data()
{
    QTest::addColumn<QByteArray>("begin");
    QTest::addColumn<int>("size");
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("address only") << Hex("01") << 0;
    QTest::newRow("no byte count yet") << Hex("0103") << 0;
    QTest::newRow("4 data bytes") << Hex("010304") << 9;
    QTest::newRow("10 data bytes") << Hex("01030A3F") << 15;
    QTest::newRow("255 data bytes") << Hex("0103FF") << 260;
    QTest::newRow("exception: 5 bytes") << Hex("0183") << 5;
    // A lone AA could start a wrapper or be an address, so no size is given yet; AA followed by 03
    // is taken as an address.
    QTest::newRow("AA alone: not known yet") << Hex("AA") << 0;
    QTest::newRow("AA address") << Hex("AA0304") << 9;
    QTest::newRow("wrapper, no reply yet") << Hex("AA55000000000000000000 0103") << 0;
    QTest::newRow("wrapper and 4 data bytes") << Hex("AA55000000000000000000 010304") << 20;
    QTest::newRow("wrapper and exception") << Hex("AA55000000000000000000 0183") << 16;
}

void TestDecode::replySize()
{
    QFETCH(QByteArray, begin);
    QFETCH(int, size);
    QCOMPARE(ReplySize(begin), size);
}

// Rows run CheckReply against a ValueOnly request to the given address. The reason column fixes
// the order of the checks: completeness, then CRC, then address, then function, then exception
// code. A frame wrong in two ways reports the earlier check, as the wrong-CRC, wrong-address row
// shows.
void TestDecode::replyChecks_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("address"); // of the request; -1: no request
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("line"); // empty: not decoded

    const QByteArray r9 = Hex("0103043FC00000F61B");
    const QByteArray r15 = Hex("01030A3FC00000016800170001 55A0");
    const QString v150 = QStringLiteral("[DT] 01号变送器  液位/压力数值= 1.50");
    const QString full = v150 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！");
    const QByteArray wrapper = Hex("AA55001122334455667788");

    QTest::newRow("9 bytes") << r9 << 1 << "" << r9 << v150;
    QTest::newRow("15 bytes") << r15 << 1 << "" << r15 << full;
    QTest::newRow("behind the wrapper") << wrapper + r15 << 1 << "" << r15 << full;
    QTest::newRow("13 bytes: value alone") << Hex("0103083FC0000001680017 D6A1") << 1 << ""
                                           << Hex("0103083FC0000001680017D6A1") << v150;
    // The 17-byte frame passes only with its own CRC; with 0000 in that place it fails on the CRC
    // and gives no line.
    QTest::newRow("17 bytes: value alone") << Hex("01030C3FC0000001680017000100AAB691") << 1 << "" << Hex("01030C3FC0000001680017000100AAB691") << v150;
    QTest::newRow("17 bytes, wrong CRC") << Hex("01030C3FC0000001680017000100AA 0000") << 1 << "CRC错误"
                                         << Hex("01030C3FC0000001680017000100AA0000") << "";
    // A request to address 0 accepts a reply from any address, and the line shows the replying
    // address, 17.
    QTest::newRow("broadcast: any address") << Hex("1103043FC00000E7DA") << 0 << "" << Hex("1103043FC00000E7DA")
                                            << QStringLiteral("[DT] 17号变送器  液位/压力数值= 1.50");
    QTest::newRow("address FF asked") << Hex("FF03043FC00000E9D4") << 0xFF << "" << Hex("FF03043FC00000E9D4")
                                      << QStringLiteral("[DT] 255号变送器  液位/压力数值= 1.50");
    QTest::newRow("CRC low byte wrong") << Hex("0103043FC00000F71B") << 1 << "CRC错误"
                                        << Hex("0103043FC00000F71B") << "";
    QTest::newRow("CRC bytes swapped") << Hex("0103043FC000001BF6") << 1 << "CRC错误"
                                       << Hex("0103043FC000001BF6") << "";
    QTest::newRow("value corrupted") << Hex("0103043FC10000F61B") << 1 << "CRC错误" << Hex("0103043FC10000F61B")
                                     << "";
    QTest::newRow("another address") << Hex("0203043FC00000C51B") << 1 << "地址不符"
                                     << Hex("0203043FC00000C51B") << "";
    QTest::newRow("wrong CRC before wrong address") << Hex("0203043FC00000F61B") << 1 << "CRC错误"
                                                    << Hex("0203043FC00000F61B") << "";
    QTest::newRow("another function") << Hex("0104043FC00000F7AC") << 1 << "功能码不符"
                                      << Hex("0104043FC00000F7AC") << "";
    QTest::newRow("exception 02") << Hex("018302C0F1") << 1 << "异常响应 02" << Hex("018302C0F1") << "";
    QTest::newRow("exception 0B") << Hex("01830B00F7") << 1 << "异常响应 0B" << Hex("01830B00F7") << "";
    // An exception code under a different function fails on the function, before its exception
    // code is reported.
    QTest::newRow("exception of another function") << Hex("018402C2C1") << 1 << "功能码不符"
                                                   << Hex("018402C2C1") << "";
    QTest::newRow("exception from another address") << Hex("02830230F1") << 1 << "地址不符"
                                                    << Hex("02830230F1") << "";
    // With no request the address check fails even for this frame, which is otherwise good.
    QTest::newRow("no request") << r9 << -1 << "地址不符" << r9 << "";
    QTest::newRow("one byte short") << r9.left(8) << 1 << "不完整" << r9.left(8) << "";
    QTest::newRow("7 bytes") << r9.left(7) << 1 << "不完整" << r9.left(7) << "";
    QTest::newRow("address only") << Hex("01") << 1 << "不完整" << Hex("01") << "";
    QTest::newRow("exception cut short") << Hex("018302C0") << 1 << "不完整" << Hex("018302C0") << "";
    QTest::newRow("too short for the value") << Hex("0103023FC0A9E4") << 1 << "不完整" << Hex("0103023FC0A9E4")
                                             << "";
    // A byte count of 0 carries no value, so the frame counts as incomplete.
    QTest::newRow("no data") << Hex("01030020F0") << 1 << "不完整" << Hex("01030020F0") << "";
    // Wrapper rows keep an empty frame when nothing follows the wrapper, and only the bytes after
    // it when something does, as in DecodeTransmitterReply.
    QTest::newRow("wrapper alone") << wrapper << 1 << "不完整" << QByteArray() << "";
    QTest::newRow("wrapper cut short") << wrapper.left(5) << 1 << "不完整" << QByteArray() << "";
    QTest::newRow("wrapper and half a reply") << wrapper + r15.left(7) << 1 << "不完整" << r15.left(7) << "";
    QTest::newRow("nothing") << QByteArray() << 1 << "不完整" << QByteArray() << "";
}

void TestDecode::replyChecks()
{
    QFETCH(QByteArray, received);
    QFETCH(int, address);
    QFETCH(QString, reason);
    QFETCH(QByteArray, frame);
    QFETCH(QString, line);
    // Stays empty for address -1 so CheckReply sees no request; otherwise the key is taken from a
    // real ValueOnly request.
    std::optional<TRequestKey> request;
    if (address >= 0)
        request = MakeReadRequest(uint8_t(address), TRequestVariant::ValueOnly).Key();
    const TReplyCheck check = CheckReply(received, request);
    // Good() must agree with an empty reason; only a good check's reply is formatted, and a bad
    // check must come with no expected line.
    QCOMPARE(check.Reason(), reason);
    QCOMPARE(check.Good(), reason.isEmpty());
    QCOMPARE(check.frame.toHex(' '), frame.toHex(' '));
    if (check.Good())
        QCOMPARE(ValueLine(kDt, check.reply, QLocale::c()), line);
    else
        QVERIFY(line.isEmpty());
}

// The expected gap is 3.5 character times rounded up to whole microseconds, with 2000 as the
// floor. At 9600 baud and 10 bits: 35 / 9600 s = 3645.8 µs, so 3646. With 11 bits it is 4010.4, so
// 4011. At 19200 the 1822.9 µs rises to 2000, and a rate of 0 also gives 2000.
void TestDecode::interFrameGap_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("gapUs");
    // Bits per character count a start bit, the data bits, a parity bit if any and the stop bits:
    // 8N1 gives 10, and 8E1, 8N2 and 7O2 each give 11.
    QTest::newRow("9600 8N1") << 9600 << "8N1" << 10 << 3646;
    QTest::newRow("9600 8E1") << 9600 << "8E1" << 11 << 4011;
    QTest::newRow("9600 8N2") << 9600 << "8N2" << 11 << 4011;
    QTest::newRow("1200 7O2") << 1200 << "7O2" << 11 << 32084;
    QTest::newRow("300 8N1") << 300 << "8N1" << 10 << 116667;
    QTest::newRow("19200: at least 2 ms") << 19200 << "8N1" << 10 << 2000;
    QTest::newRow("115200") << 115200 << "8E1" << 11 << 2000;
    QTest::newRow("no rate") << 0 << "8N1" << 10 << 2000;
}

void TestDecode::interFrameGap()
{
    QFETCH(int, baud);
    QFETCH(QString, format);
    QFETCH(int, bits);
    QFETCH(int, gapUs);
    // The bit count comes from parsing the format text over a default TDataFormat, so
    // ApplyDataFormatText and BitsPerCharacter are checked together.
    QCOMPARE(BitsPerCharacter(ApplyDataFormatText(format, TDataFormat{})), bits);
    QCOMPARE(InterFrameGapUs(baud, bits), qint64(gapUs));
}

namespace {
// Turns frames into lower-case spaced hex, one string per frame, so whole frame lists compare in
// one QCOMPARE.
QStringList FrameTexts(const QList<TReceivedFrame> &frames)
{
    QStringList out;
    for (const TReceivedFrame &f : frames)
        out << QString::fromLatin1(f.bytes.toHex(' '));
    return out;
}
} // namespace

void TestDecode::assemblerJoinsASplitReply()
{
    // A 15-byte reply read as 7 + 8 bytes within the gap is one reply.
    const QByteArray whole = Hex("01030A3FC00000016800170001 55A0");
    // The constructor argument is the inter-frame gap in microseconds; the times given to Take and
    // Quiet use the same unit.
    TReplyAssembler a(4000);
    a.Take(whole.left(7), 1000);
    a.Quiet(4999); // looked, found nothing, but not quiet long enough
    // The look at 4999 is 3999 µs after the last byte, one short of the 4000 gap, so nothing ends
    // and the 7 bytes stay held.
    QVERIFY(a.TakeFinished().isEmpty());
    QVERIFY(a.Pending());
    // The second piece completes the 15 bytes that byte count 0A announced, so the frame ends on
    // its length without any quiet and nothing stays held.
    a.Take(whole.mid(7), 5000);
    QCOMPARE(FrameTexts(a.TakeFinished()), QStringList{QString::fromLatin1(whole.toHex(' '))});
    QVERIFY(!a.Pending());
    QCOMPARE(a.Held(), 0);
}

void TestDecode::assemblerEndsAReplyOnAQuietLine()
{
    TReplyAssembler a(4000);
    // 01 03 04 announces 9 bytes but only 4 come; no tag or request has been set here, so only the
    // gap can end the frame.
    a.Take(Hex("0103043F"), 10000);
    QCOMPARE(a.Quiet(13000), qint64(1000)); // a millisecond of quiet still missing
    QVERIFY(a.TakeFinished().isEmpty());
    // 14000 - 10000 reaches the 4000 gap, so Quiet returns 0 and the short frame is released.
    QCOMPARE(a.Quiet(14000), qint64(0));
    QCOMPARE(FrameTexts(a.TakeFinished()), QStringList{"01 03 04 3f"});
    // What comes after the quiet line is a reply of its own.
    a.Take(Hex("C00000F61B"), 20000);
    // The look at 30000 is 10000 µs after the last byte, past the gap, so C0 00 00 F6 1B ends as
    // its own frame.
    a.Quiet(30000);
    QCOMPARE(FrameTexts(a.TakeFinished()), QStringList{"c0 00 00 f6 1b"});
    QCOMPARE(a.Quiet(40000), qint64(0)); // nothing under way
}

void TestDecode::lateBytesAreNoGap()
{
    // Bytes taken a second apart without a look in between may have come
    // together: only a look that found nothing tells a quiet line.
    TReplyAssembler a(4000);
    a.Take(Hex("0103043F"), 0);
    // A full second lies between the two Takes but no Quiet call, so the 4 and 5 bytes join into
    // one 9-byte frame.
    a.Take(Hex("C00000F61B"), 1000000);
    QCOMPARE(FrameTexts(a.TakeFinished()), QStringList{"01 03 04 3f c0 00 00 f6 1b"});
}

void TestDecode::assemblerCutsRepliesByLength()
{
    // Default-constructed assembler given a single read of several replies back to back; each one
    // is cut at the length its own header announces.
    TReplyAssembler a;
    // A 9-byte reply, a 5-byte exception, a 20-byte wrapped reply and a lone 02 whose length is
    // not yet known.
    a.Take(Hex("0103043FC00000F61B 018302C0F1 AA55000000000000000000 0103043FC00000F61B 02"), 0);
    QCOMPARE(FrameTexts(a.TakeFinished()),
             QStringList({"01 03 04 3f c0 00 00 f6 1b", "01 83 02 c0 f1",
                          "aa 55 00 00 00 00 00 00 00 00 00 01 03 04 3f c0 00 00 f6 1b"}));
    // The trailing 02 is still under way; Held counts bytes kept but not yet handed out.
    QVERIFY(a.Pending());
    QCOMPARE(a.Held(), 1);
}

// CanBeginReply tells whether the bytes so far may still start the answer to the request. That
// means the request's address, or any address when the request is to 0, then function 03 or its
// exception form 0x83. A leading AA may start a wrapper unless the next byte rules that out, but
// AA 03 is a normal start when the request is to 0xAA. With no request nothing can begin a reply.
void TestDecode::canBeginReply_data()
{
    QTest::addColumn<QByteArray>("begin");
    QTest::addColumn<int>("address"); // of the request; -1: none
    QTest::addColumn<bool>("can");
    QTest::newRow("its address") << Hex("01") << 1 << true;
    QTest::newRow("its address and function") << Hex("010304") << 1 << true;
    QTest::newRow("an exception of its function") << Hex("0183") << 1 << true;
    QTest::newRow("another address") << Hex("02") << 1 << false;
    QTest::newRow("another function") << Hex("0104") << 1 << false;
    QTest::newRow("an exception of another function") << Hex("0184") << 1 << false;
    QTest::newRow("broadcast: any address") << Hex("1103") << 0 << true;
    QTest::newRow("broadcast: not any function") << Hex("1110") << 0 << false;
    QTest::newRow("AA: a wrapper may follow") << Hex("AA") << 1 << true;
    QTest::newRow("AA, not a wrapper") << Hex("AA03") << 1 << false;
    QTest::newRow("address AA asked") << Hex("AA03") << 0xAA << true;
    QTest::newRow("the wrapper so far") << Hex("AA5500112233") << 1 << true;
    QTest::newRow("wrapper and its address") << Hex("AA55001122334455667788 0103") << 1 << true;
    QTest::newRow("wrapper and another address") << Hex("AA55001122334455667788 02") << 1 << false;
    QTest::newRow("no request") << Hex("0103") << -1 << false;
}

// The key is built directly with function 3, the function every read request in these tests
// carries.
void TestDecode::canBeginReply()
{
    QFETCH(QByteArray, begin);
    QFETCH(int, address);
    QFETCH(bool, can);
    std::optional<TRequestKey> request;
    if (address >= 0)
        request = TRequestKey{uint8_t(address), 0x03};
    QCOMPARE(CanBeginReply(begin, request), can);
}

void TestDecode::assemblerWaitsForTheRestOfAnAnswer_data()
{
    // Steps "time:hex" take bytes at that time (microseconds); "time:" is a
    // look that found nothing. The gap is 4 ms, the byte time-out 500 ms.
    QTest::addColumn<int>("address"); // of the request; -1: none
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("frames"); // handed out at the end
    QTest::addColumn<bool>("pending");
    // The 15-byte reply several rows reassemble, written as FrameTexts writes it.
    const QString r15 = "01 03 0a 3f c0 00 00 01 68 00 17 00 01 55 a0";
    // Byte count 0A asks for 15 bytes and the missing 7 come 16 ms later, far past the 4 ms gap;
    // the frame still waits because 01 03 can begin the answer.
    QTest::newRow("8 + 7 bytes 16 ms apart") << 1 << QStringList{"0:01030A3FC0000001", "15999:", "16000:680017000155A0"}
                                             << QStringList{r15} << false;
    // Pieces 100 ms apart, with looks in between, join into one frame because each wait stays
    // under the 500 ms byte time-out.
    QTest::newRow("pieces 100 ms apart") << 1
                                         << QStringList{"0:01", "99000:", "100000:030A", "200000:3FC0000001",
                                                        "300000:", "300000:68", "400000:0017000155A0"}
                                         << QStringList{r15} << false;
    // A look at 499999 µs, one short of the time-out, hands out nothing and leaves the frame
    // pending.
    QTest::newRow("a look just short of the byte time-out")
        << 1 << QStringList{"0:01030A3FC0000001", "499999:"} << QStringList{} << true;
    // Bytes that arrive past 500000 still join the frame, because the last look had not yet
    // reached the time-out.
    QTest::newRow("the rest after the look just short") << 1
                                                        << QStringList{"0:01030A3FC0000001", "499999:",
                                                                       "500500:680017000155A0"}
                                                        << QStringList{r15} << false;
    // A look at exactly 500000 reaches the time-out, so the 8 bytes end as a short frame.
    QTest::newRow("quiet for the byte time-out: cut short")
        << 1 << QStringList{"0:01030A3FC0000001", "500000:"} << QStringList{"01 03 0a 3f c0 00 00 01"} << false;
    // The late rest cannot begin an answer to address 01, so after the cut it ends on the 4 ms gap
    // as a frame of its own.
    QTest::newRow("late rest after the cut") << 1
                                             << QStringList{"0:01030A3FC0000001", "500000:", "600000:680017000155A0",
                                                            "604000:"}
                                             << QStringList{"01 03 0a 3f c0 00 00 01", "68 00 17 00 01 55 a0"}
                                             << false;
    // An exception start 01 83 waits in the same way, and its fixed length of 5 ends it once 02 C0
    // F1 arrive.
    QTest::newRow("an exception in pieces") << 1 << QStringList{"0:0183", "200000:", "300000:02C0F1"}
                                            << QStringList{"01 83 02 c0 f1"} << false;
    // AA 55 may lead the answer, so the wrapper waits through each look, and all 20 bytes come out
    // as one frame.
    QTest::newRow("a wrapper in pieces") << 1
                                         << QStringList{"0:AA55", "100000:", "200000:001122334455667788",
                                                        "300000:", "400000:0103043FC00000F61B"}
                                         << QStringList{"aa 55 00 11 22 33 44 55 66 77 88 01 03 04 3f c0 00 00 f6 1b"}
                                         << false;
    // Under a request to address 0, 11 03 is a possible answer, so it also waits past the gap.
    QTest::newRow("broadcast: any address waits") << 0 << QStringList{"0:1103043F", "300000:", "400000:C00000E7DA"}
                                                  << QStringList{"11 03 04 3f c0 00 00 e7 da"} << false;
    // (Their last byte, 01, may begin the answer: it waits on its own.)
    QTest::newRow("another address ends on the gap")
        << 1 << QStringList{"0:02030A3FC0000001", "3999:", "4000:"} << QStringList{"02 03 0a 3f c0 00 00"} << true;
    // The wrong function ends the frame on the gap just as a wrong address does, and the trailing
    // 01 again stays pending.
    QTest::newRow("another function ends on the gap")
        << 1 << QStringList{"0:01040A3FC0000001", "4000:"} << QStringList{"01 04 0a 3f c0 00 00"} << true;
    // With 02 as the last byte nothing can start the answer, so all eight bytes end together and
    // nothing is left pending.
    QTest::newRow("another address, no byte that may begin the answer")
        << 1 << QStringList{"0:02030A3FC0000002", "3999:", "4000:"} << QStringList{"02 03 0a 3f c0 00 00 02"} << false;
    // With no request no bytes wait for the byte time-out; the gap alone ends the frame.
    QTest::newRow("no request: the gap") << -1 << QStringList{"0:01030A3FC0000001", "4000:"}
                                         << QStringList{"01 03 0a 3f c0 00 00 01"} << false;
}

void TestDecode::assemblerWaitsForTheRestOfAnAnswer()
{
    QFETCH(int, address);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, frames);
    QFETCH(bool, pending);
    TReplyAssembler a(4000);
    // The byte time-out is not a constructor argument; the assembler reports kReplyByteTimeoutUs.
    QCOMPARE(a.ByteTimeout(), kReplyByteTimeoutUs);
    std::optional<TRequestKey> request;
    if (address >= 0)
        request = TRequestKey{uint8_t(address), 0x03};
    // Tag 1 carries the request, which decides which bytes may wait for the rest of an answer.
    a.SetTag(1, request);
    QStringList out;
    for (const QString &step : steps) {
        // The number before the first colon is the time; the hex after it is the bytes, and empty
        // hex means a Quiet look.
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        QVERIFY2(colon > 0, qPrintable(step));
        const qint64 at = step.left(colon).toLongLong();
        const QByteArray bytes = QByteArray::fromHex(step.mid(colon + 1).toLatin1());
        if (bytes.isEmpty())
            a.Quiet(at);
        else
            a.Take(bytes, at);
        // Draining after every step keeps the output in the order the frames were released.
        out << FrameTexts(a.TakeFinished());
    }
    QCOMPARE(out, frames);
    QCOMPARE(a.Pending(), pending);
}

void TestDecode::assemblerTagsAndHandsOutEverything()
{
    // SetTag with only a number gives the frames here no request, so nothing in this test waits
    // for the byte time-out.
    TReplyAssembler a;
    a.SetTag(1);
    a.Take(Hex("0103043FC0"), 0);
    a.SetTag(2); // a request goes out while a reply is under way: it ends there
    const QList<TReceivedFrame> cut = a.TakeFinished();
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut.first().tag, quint64(1));
    QCOMPARE(cut.first().bytes.toHex(' '), QByteArray("01 03 04 3f c0"));
    QVERIFY(!a.Pending());
    // A whole 9-byte reply then 01 03; after 04 arrives at 200 the first frame is out and the new
    // header waits for 6 more bytes.
    a.Take(Hex("0103043FC00000F61B 0103"), 100);
    a.Take(Hex("04"), 200);
    const QList<TReceivedFrame> done = a.TakeFinished();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().tag, quint64(2)); // the tag of the request before its first byte
    QCOMPARE(a.Held(), 3);
    // A look long past the gap ends the three held bytes, which carry tag 2 as well.
    a.Quiet(100000);
    const QList<TReceivedFrame> rest = a.TakeFinished();
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest.first().tag, quint64(2));

    a.Take(Hex("0103043FC00000F61B 01"), 0);
    // TakeAll returns every byte still inside as one array, the finished 9-byte frame not yet
    // taken and the held 01 alike, and leaves the assembler empty.
    QCOMPARE(a.TakeAll().toHex(' '), QByteArray("01 03 04 3f c0 00 00 f6 1b 01"));
    QCOMPARE(a.Held(), 0);
    QVERIFY(!a.Pending());
    QVERIFY(a.TakeFinished().isEmpty());
}

namespace {
// Runs the steps on an assembler with a 4 ms gap and the byte time-out of
// 500 ms: "time:hex" takes bytes at that time (microseconds), "time:" is a
// look that found nothing, "time:send A" a new request to address A. The
// first request asks address `address`. Returns each reply handed out as its
// bytes and its verdict against its own request ("good" or the reason); a
// pending reply ends the list with "pending".
QStringList RunSteps(int address, const QStringList &steps)
{
    TReplyAssembler a(4000);
    // Tags are 1-based positions in this list: tag n names requests[n - 1].
    QList<TRequestKey> requests{TRequestKey{uint8_t(address), 0x03}};
    a.SetTag(1, requests.last());
    QStringList out;
    // Each frame is checked against the request its tag names, not the newest one, so a late
    // answer to an earlier request is judged against that request.
    const auto handOut = [&] {
        for (const TReceivedFrame &f : a.TakeFinished()) {
            const TReplyCheck check = CheckReply(f.bytes, requests.at(int(f.tag) - 1));
            out << QString::fromLatin1(f.bytes.toHex(' ')) + QLatin1Char(' ')
                       + (check.Good() ? QStringLiteral("good") : check.Reason());
        }
    };
    for (const QString &step : steps) {
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        // A step with no time before the colon turns the whole result into one "bad step" entry,
        // which no expected list matches.
        if (colon <= 0)
            return {QStringLiteral("bad step ") + step};
        const qint64 at = step.left(colon).toLongLong();
        const QString what = step.mid(colon + 1);
        if (what.startsWith(QLatin1String("send "))) {
            // The address after "send " becomes a new request with function 03, and its list
            // position becomes the tag; the step's time is not used.
            requests << TRequestKey{uint8_t(what.mid(5).toInt()), 0x03};
            a.SetTag(quint64(requests.size()), requests.last());
        } else if (what.isEmpty()) {
            a.Quiet(at);
        } else {
            a.Take(QByteArray::fromHex(what.toLatin1()), at);
        }
        handOut();
    }
    // A frame still under way is reported as a final "pending" entry instead of being forced out.
    if (a.Pending())
        out << QStringLiteral("pending");
    return out;
}
} // namespace

void TestDecode::strayBytesBeforeTheReply_data()
{
    // Bytes that are not the reply, before it: some time before it (a stray
    // byte that can begin the answer waits for the byte time-out), or in the
    // same read (the line turning around). They end as a frame of their own
    // and the reply is taken whole, as long as its own checks all pass.
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("frames");
    const QString r9 = "01 03 04 3f c0 00 00 f6 1b good";
    const QString r15 = "01 03 0a 3f c0 00 00 01 68 00 17 00 01 55 a0 good";
    const QString wrapped = "aa 55 00 11 22 33 44 55 66 77 88 01 03 04 3f c0 00 00 f6 1b good";
    // The reply 300 ms later does not continue the stray 01, so each comes out as its own frame,
    // the stray marked incomplete.
    QTest::newRow("01 300 ms before") << 1 << QStringList{"0:01", "300000:0103043FC00000F61B"}
                                      << QStringList{"01 不完整", r9};
    // A lone AA waits as a possible wrapper start until the reply shows it is not one.
    QTest::newRow("AA 300 ms before") << 1 << QStringList{"0:AA", "200000:", "300000:0103043FC00000F61B"}
                                      << QStringList{"aa 不完整", r9};
    QTest::newRow("01 03 300 ms before") << 1 << QStringList{"0:0103", "300000:0103043FC00000F61B"}
                                         << QStringList{"01 03 不完整", r9};
    // The stray 01 is split off just before the time-out and the 15-byte reply that follows joins
    // across a 16 ms pause.
    QTest::newRow("01 just short of the byte time-out, the reply in pieces")
        << 1 << QStringList{"0:01", "499999:", "499999:01030A3F", "515999:", "516000:C0000001680017000155A0"}
        << QStringList{"01 不完整", r15};
    // 01 03 0A claims 15 bytes, so the 9-byte reply is first held as its continuation. Only the
    // look at 800000, 500 ms after the last byte, reaches the byte time-out; then the reply is
    // found inside and split off. The look at 799999 is one short.
    QTest::newRow("01 03 0A: the reply inside it once the line is quiet")
        << 1 << QStringList{"0:01030A", "300000:0103043FC00000F61B", "799999:", "800000:"}
        << QStringList{"01 03 0a 不完整", r9};
    // A single leading byte in the same read, even 01 itself, is split off so the reply behind it
    // forms its own frame.
    QTest::newRow("00 in the same read") << 1 << QStringList{"0:00 0103043FC00000F61B"}
                                         << QStringList{"00 不完整", r9};
    QTest::newRow("FF in the same read") << 1 << QStringList{"0:FF 01030A3FC0000001680017000155A0"}
                                         << QStringList{"ff 不完整", r15};
    QTest::newRow("01 in the same read") << 1 << QStringList{"0:01 0103043FC00000F61B"}
                                         << QStringList{"01 不完整", r9};
    // Three bytes that cannot start the answer, glued to the reply, are split off once the line
    // has been quiet for the 4000 gap.
    QTest::newRow("5A 13 77 in the same read: on the quiet line")
        << 1 << QStringList{"0:5A1377 0103043FC00000F61B", "3999:", "4000:"} << QStringList{"5a 13 77 不完整", r9};
    // 00 is split off, while the 01 after it waits through the 12 ms pause and joins the rest of
    // the reply.
    QTest::newRow("00 and the address, the rest 16 ms later")
        << 1 << QStringList{"0:00 01", "4000:", "16000:03043FC00000F61B"} << QStringList{"00 不完整", r9};
    QTest::newRow("AA and the address, the rest 16 ms later")
        << 1 << QStringList{"0:AA 01", "4000:", "16000:03043FC00000F61B"} << QStringList{"aa 不完整", r9};
    // Its last byte may begin the reply: it waits for what follows as that
    // byte would, and ends whole when nothing does.
    QTest::newRow("a corrupted reply whose CRC ends in the address stays one")
        << 1 << QStringList{"0:0103043FC10000F601", "499999:", "500000:"}
        << QStringList{"01 03 04 3f c1 00 00 f6 01 CRC错误"};
    // Until the byte time-out the corrupted frame stays pending as a whole rather than coming out
    // without its last byte.
    QTest::newRow("a corrupted reply whose CRC ends in the address waits for what follows")
        << 1 << QStringList{"0:0103043FC10000F601", "499999:"} << QStringList{"pending"};
    // 05 cannot start the answer, so the 9 bytes end as one frame with their own verdict, and 05
    // follows on the gap at 20000.
    QTest::newRow("a corrupted reply whose CRC ends in the address, then bytes of no reply")
        << 1 << QStringList{"0:0103043FC10000F601", "16000:05", "20000:"}
        << QStringList{"01 03 04 3f c1 00 00 f6 01 CRC错误", "05 不完整"};
    // A new request ends the waiting frame at once, and the frame is still judged against the
    // first request through its tag.
    QTest::newRow("a corrupted reply whose CRC ends in the address, then a request")
        << 1 << QStringList{"0:0103043FC10000F601", "16000:send 1"}
        << QStringList{"01 03 04 3f c1 00 00 f6 01 CRC错误"};
    QTest::newRow("00 and the first piece, the rest 16 ms later")
        << 1 << QStringList{"0:00 010304", "4000:", "16000:3FC00000F61B"} << QStringList{"00 不完整", r9};
    QTest::newRow("5A 13 77 and the first piece, the rest 16 ms later")
        << 1 << QStringList{"0:5A1377 01030A3FC0", "4000:", "16000:000001680017000155A0"}
        << QStringList{"5a 13 77 不完整", r15};
    // Under a request to address 0 the stray 00 is still split off, and the reply from 0x11 is
    // good.
    QTest::newRow("broadcast: 00 before another address's reply")
        << 0 << QStringList{"0:00", "300000:1103043FC00000E7DA"}
        << QStringList{"00 不完整", "11 03 04 3f c0 00 00 e7 da good"};
    // The stray AA forms its own frame, and the wrapped reply keeps its wrapper inside a good
    // frame.
    QTest::newRow("wrapped reply after a stray AA")
        << 1 << QStringList{"0:AA", "300000:AA55001122334455667788 0103043FC00000F61B"} << QStringList{"aa 不完整", wrapped};
    // A one-byte glitch before a wrapper in the same read is cut off the same way as before a
    // plain reply.
    QTest::newRow("wrapped reply after a glitch in the same read")
        << 1 << QStringList{"0:00 AA55001122334455667788 0103043FC00000F61B"} << QStringList{"00 不完整", wrapped};
    QTest::newRow("wrapped reply in pieces") << 1
                                             << QStringList{"0:AA55", "100000:", "200000:001122334455667788",
                                                            "300000:", "400000:0103043FC00000F61B"}
                                             << QStringList{wrapped};
    // AA 55 claims a wrapper, so the plain reply behind it is held as wrapper contents until the
    // byte time-out; then the reply is found and split off.
    QTest::newRow("AA 55 before a plain reply: found once the line is quiet")
        << 1 << QStringList{"0:AA55", "300000:0103043FC00000F61B", "799999:", "800000:"}
        << QStringList{"aa 55 不完整", r9};
    // No reading comes of bytes that are not a reply with every check right.
    QTest::newRow("a stray byte before a corrupted reply") << 1 << QStringList{"0:01", "300000:0103043FC10000F61B"}
                                                           << QStringList{"01 不完整", "01 03 04 3f c1 00 00 f6 1b CRC错误"};
    // A single frame with a bad CRC is not searched for a reply inside it.
    QTest::newRow("a corrupted reply stays one") << 1 << QStringList{"0:0103043FC10000F61B"}
                                                 << QStringList{"01 03 04 3f c1 00 00 f6 1b CRC错误"};
    // The frame holds 01 03 04 at position 3, but it is cut by its own announced length and judged
    // whole, failing on the address.
    QTest::newRow("another transmitter's reply holding 01 03 04 stays one")
        << 1 << QStringList{"0:0203040103043F7A1F"} << QStringList{"02 03 04 01 03 04 3f 7a 1f 地址不符"};
    QTest::newRow("the stray byte alone still waits for the byte time-out")
        << 1 << QStringList{"0:01", "499999:"} << QStringList{"pending"};
}

void TestDecode::strayBytesBeforeTheReply()
{
    QFETCH(int, address);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, frames);
    QCOMPARE(RunSteps(address, steps), frames);
}

void TestDecode::noiseGluedToTheFrontOfTheReply_data()
{
    // Noise that comes in the same write as the reply, right before it. The
    // reply is found wherever its first bytes fall: in the noise's own
    // length or after it, in one read or split over two.
    QTest::addColumn<int>("address"); // of the request
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QByteArray>("reply"); // wrapper included
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("logged"); // the noise, taken in one read
    // With these frames the value bytes 3F A0 00 00 print as 1.25.
    const QByteArray r9 = Hex("0103043FA00000F605");
    const QByteArray r15 = Hex("01030A3FA00000016800170001FDA2");
    const QByteArray wrapper = Hex("AA55001122334455667788");
    const QString v125 = QStringLiteral("[DT] 01号变送器  液位/压力数值= 1.25");
    const QString full = v125 + QStringLiteral(" 电池电压= 3.60V 信号质量CSQ=23 压力报警！");
    // An exception's length, ending on the reply's address.
    QTest::newRow("00 80 00 00") << 1 << Hex("00800000") << r9 << v125 << QStringList{"00 80 00 00 不完整"};
    // Whatever follows the noise, the assembler must stop the noise's claimed length from taking
    // the reply's first byte; only the four noise bytes are logged.
    QTest::newRow("00 80 00 00, extended") << 1 << Hex("00800000") << r15 << full
                                           << QStringList{"00 80 00 00 不完整"};
    QTest::newRow("00 80 00 00, wrapped") << 1 << Hex("00800000") << wrapper + r9 << v125
                                          << QStringList{"00 80 00 00 不完整"};
    QTest::newRow("00 80 00 00, wrapped and extended") << 1 << Hex("00800000") << wrapper + r15 << full
                                                       << QStringList{"00 80 00 00 不完整"};
    QTest::newRow("00 80 00 00, broadcast") << 0 << Hex("00800000") << r9 << v125
                                            << QStringList{"00 80 00 00 不完整"};
    QTest::newRow("01 83 00 00: an exception's beginning") << 1 << Hex("01830000") << r9 << v125
                                                           << QStringList{"01 83 00 00 不完整"};
    QTest::newRow("00 80: the reply's function within the length") << 1 << Hex("0080") << r9 << v125
                                                                   << QStringList{"00 80 不完整"};
    // Single bytes: a length taken from the reply's own bytes.
    QTest::newRow("00") << 1 << Hex("00") << r9 << v125 << QStringList{"00 不完整"};
    // The lone FF is split off, and the extended reply after it stays whole and good.
    QTest::newRow("FF, extended") << 1 << Hex("FF") << r15 << full << QStringList{"ff 不完整"};
    QTest::newRow("01") << 1 << Hex("01") << r9 << v125 << QStringList{"01 不完整"};
    QTest::newRow("80, wrapped") << 1 << Hex("80") << wrapper + r9 << v125 << QStringList{"80 不完整"};
    // Noise that begins like the reply and announces a length of its own.
    QTest::newRow("01 03 02 00 00 00: its length ends on the address")
        << 1 << Hex("010302000000") << r9 << v125 << QStringList{"01 03 02 00 00 00 不完整"};
    // 01 03 02 announces 7 bytes: the six noise bytes plus the reply's 01.
    QTest::newRow("01 03 02 00 00 00, extended")
        << 1 << Hex("010302000000") << r15 << full << QStringList{"01 03 02 00 00 00 不完整"};
    // Here the 7 announced bytes end on the reply's 03.
    QTest::newRow("01 03 02 00 00: its length ends on the function")
        << 1 << Hex("0103020000") << r9 << v125 << QStringList{"01 03 02 00 00 不完整"};
    // 0x20 = 32 data bytes would mean 37 bytes in all, more than the 12 that follow.
    QTest::newRow("01 03 20: more than follows") << 1 << Hex("010320") << r9 << v125
                                                 << QStringList{"01 03 20 不完整"};
    // The 7 announced bytes end on the wrapper's AA.
    QTest::newRow("01 03 02 00 00 00, wrapped: its length ends on AA")
        << 1 << Hex("010302000000") << wrapper + r9 << v125 << QStringList{"01 03 02 00 00 00 不完整"};
    // Two frames of noise: the first is complete and begins nothing.
    QTest::newRow("00 80 00 00 00 FF 80 12 34")
        << 1 << Hex("0080000000 FF801234") << r9 << v125
        << QStringList{"00 80 00 00 00 CRC错误", "ff 80 12 34 不完整"};
}

void TestDecode::noiseGluedToTheFrontOfTheReply()
{
    QFETCH(int, address);
    QFETCH(QByteArray, noise);
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    QFETCH(QStringList, logged);
    const TRequestKey request{uint8_t(address), 0x03};
    const QByteArray stream = noise + reply;
    const QString good = QString::fromLatin1(reply.toHex(' ')) + QStringLiteral(" good");
    // The whole stream as one hex step, so the first check feeds noise and reply in a single read
    // followed by a look at the byte time-out.
    const QString hex = QString::fromLatin1(stream.toHex());

    // In one read.
    QCOMPARE(RunSteps(address, {"0:" + hex, "500000:"}), logged + QStringList{good});

    // In two reads at every split point: one right after the other, or 16 ms
    // apart with the line looked at in between (a USB serial adapter).
    for (qsizetype k = 1; k < stream.size(); ++k) {
        // Every split point k from 1 to size - 1, so the reply's start can fall in either read,
        // with the reads either back to back or 16 ms apart.
        for (const bool apart : {false, true}) {
            const QByteArray where = "split after " + QByteArray::number(k) + (apart ? ", 16 ms apart" : "");
            TReplyAssembler a(4000);
            a.SetTag(1, request);
            a.Take(stream.left(k), 0);
            qint64 t = 100;
            if (apart) {
                // The look at 4000 lets the gap pass before the second read at 16000.
                a.Quiet(4000);
                t = 16000;
            }
            a.Take(stream.mid(k), t);
            // Looks at the gap and then at the byte time-out after the last read end every waiting
            // frame, so nothing may remain pending.
            a.Quiet(t + 4000);
            a.Quiet(t + kReplyByteTimeoutUs);
            QVERIFY2(!a.Pending(), where.constData());
            QByteArray back;
            QStringList goods;
            const QList<TReceivedFrame> frames = a.TakeFinished();
            for (const TReceivedFrame &f : frames) {
                const int size = ReplySize(f.bytes);
                // No frame may be longer than the length its own header announces; 0 means the
                // header announces none.
                QVERIFY2(size == 0 || f.bytes.size() <= size, where.constData());
                back += f.bytes;
                const TReplyCheck check = CheckReply(f.bytes, request);
                if (check.Good())
                    goods << QString::fromLatin1(f.bytes.toHex(' ')) + QLatin1Char(' ')
                                 + ValueLine(kDt, check.reply, QLocale::c());
            }
            // The frames joined together must give back the stream byte for byte, so nothing is
            // lost or doubled.
            QVERIFY2(back == stream, where.constData());
            // Exactly one reading, the last frame; the noise is logged before it.
            QVERIFY2(goods == QStringList{QString::fromLatin1(reply.toHex(' ')) + QLatin1Char(' ') + line},
                     (where + ": " + goods.join(QStringLiteral(" | ")).toUtf8()).constData());
            // The good frame must be the last one and hold exactly the reply, wrapper included.
            QVERIFY2(frames.last().bytes == reply, where.constData());
        }
    }
}

void TestDecode::newRequestEndsTheReplyUnderWay_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("frames");
    const QString next = "01 03 04 40 10 00 00 ee 36 good";
    // The cut frame is incomplete, and the next reply is judged against the new request.
    QTest::newRow("a reply cut short, a request 100 ms later")
        << QStringList{"0:0103043FA000", "100000:send 1", "110000:01030440100000EE36"}
        << QStringList{"01 03 04 3f a0 00 不完整", next};
    // The request at 100001 ends the frame, well before the 500 ms time-out, so no "pending" entry
    // remains.
    QTest::newRow("cut short at the request, not after the byte time-out")
        << QStringList{"0:0103043FA000", "100000:", "100001:send 1"} << QStringList{"01 03 04 3f a0 00 不完整"};
    QTest::newRow("the next request asks another transmitter")
        << QStringList{"0:0103043FA000", "100000:send 2", "110000:02030440100000DD36"}
        << QStringList{"01 03 04 3f a0 00 不完整", "02 03 04 40 10 00 00 dd 36 good"};
    // A reply from address 01 after a request to 2 carries tag 2, so it fails on the address.
    QTest::newRow("the first transmitter answers the next request late")
        << QStringList{"0:0103043FA000", "100000:send 2", "110000:01030440100000EE36"}
        << QStringList{"01 03 04 3f a0 00 不完整", "01 03 04 40 10 00 00 ee 36 地址不符"};
    // 02 cannot start the answer but has not yet seen the 4000 gap; the request at 1000 ends it
    // instead.
    QTest::newRow("bytes of no reply end at the request")
        << QStringList{"0:02", "1000:send 1", "5000:01030440100000EE36"} << QStringList{"02 不完整", next};
    QTest::newRow("a whole reply behind stray bytes, then a request")
        << QStringList{"0:AA55", "10000:0103043FC00000F61B", "20000:send 1", "30000:01030440100000EE36"}
        << QStringList{"aa 55 不完整", "01 03 04 3f c0 00 00 f6 1b good", next};
    // With nothing held, a new request hands out nothing more.
    QTest::newRow("a request with nothing under way") << QStringList{"0:0103043FC00000F61B", "10000:send 1"}
                                                      << QStringList{"01 03 04 3f c0 00 00 f6 1b good"};
}

void TestDecode::newRequestEndsTheReplyUnderWay()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, frames);
    QCOMPARE(RunSteps(1, steps), frames);
}

// FindReplyStart returns the first later position where the answer to the request begins, or 0 for
// none; position 0 itself is never returned. A whole reply counts only if it passes every check. A
// reply not yet complete counts when at least begun of its bytes are there and can start the
// answer, so 0 means partial replies never count. Only positions below end are tried, and the
// reply found may run past end.
void TestDecode::findReplyStart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("begun"); // bytes of a reply under way that count
    QTest::addColumn<int>("end");   // positions before it only; -1: all
    QTest::addColumn<int>("from");  // 0: none
    // 5A 13 77 is a 3-byte glitch, so the reply starts at 3; the trailing 02 makes no difference.
    QTest::newRow("a whole reply behind a glitch") << Hex("5A1377 0103043FC00000F61B 02") << 0 << -1 << 3;
    QTest::newRow("its beginning, more to come") << Hex("00 010304") << 2 << -1 << 1;
    QTest::newRow("its beginning, nothing more to come") << Hex("00 010304") << 0 << -1 << 0;
    QTest::newRow("a wrong CRC is no reply") << Hex("00 0103043FC00000F61C") << 0 << -1 << 0;
    QTest::newRow("an exception") << Hex("00 018302C0F1") << 0 << -1 << 1;
    // Another address never counts, whether the reply is whole or only begun.
    QTest::newRow("another address") << Hex("00 0203043FC00000C51B") << 2 << -1 << 0;
    QTest::newRow("the address alone, two bytes asked") << Hex("0203043FC00000 01") << 2 << -1 << 0;
    // With begun 1 the single trailing 01 at position 7 is enough; with 2 it is not.
    QTest::newRow("the address alone, one byte asked") << Hex("0203043FC00000 01") << 1 << -1 << 7;
    // A good reply sitting at position 0 is not reported.
    QTest::newRow("the first byte never") << Hex("0103043FC00000F61B") << 1 << -1 << 0;
    QTest::newRow("a wrapper begun") << Hex("00 AA55") << 2 << -1 << 1;
    // With begun 2 the partial 01 03 0A at position 1 comes first; with 0 only the whole reply at
    // 4 counts.
    QTest::newRow("the first that may be it") << Hex("00 01030A 0103043FC00000F61B") << 2 << -1 << 1;
    QTest::newRow("the first whole one") << Hex("00 01030A 0103043FC00000F61B") << 0 << -1 << 4;
    QTest::newRow("a whole one that runs past the end") << Hex("00800000 0103043FA00000F605") << 2 << 5 << 4;
    QTest::newRow("none before the end") << Hex("00800000 0103043FA00000F605") << 2 << 4 << 0;
    QTest::newRow("its beginning past the end") << Hex("00800000 0103") << 2 << 5 << 4;
    QTest::newRow("an end past the bytes") << Hex("00 0103043FC00000F61B") << 0 << 99 << 1;
}

void TestDecode::findReplyStart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, begun);
    QFETCH(int, end);
    QFETCH(int, from);
    QCOMPARE(FindReplyStart(bytes, TRequestKey{1, 3}, begun, end), qsizetype(from));
    // Every row must give 0 when there is no request.
    QCOMPARE(FindReplyStart(bytes, std::nullopt, begun, end), qsizetype(0)); // no request, no reply
}

void TestDecode::noiseStaysInBoundedReplies()
{
    // Noise of every kind ends in replies no longer than the largest one,
    // which together hold every byte in order.
    QByteArray noise;
    // Linear congruential generator with a fixed seed; taking bits 24 to 31 gives the same 20000
    // noise bytes on every run.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.append(char(x >> 24));
    }
    TReplyAssembler a;
    a.SetTag(1, TRequestKey{1, 3}); // bytes that begin like its answer wait for the rest
    QByteArray back;
    qint64 t = 0;
    // Reads of 37 bytes, 1 ms apart. Every fifth read is followed by a gap-length look and every
    // fiftieth by a byte-time-out look, so frames end by length, by gap and by time-out.
    for (qsizetype i = 0; i < noise.size(); i += 37) {
        a.Take(noise.mid(i, 37), t += 1000);
        if ((i / 37) % 5 == 0)
            a.Quiet(t += 5000);
        if ((i / 37) % 50 == 0)
            a.Quiet(t += kReplyByteTimeoutUs);
        for (const TReceivedFrame &f : a.TakeFinished()) {
            QVERIFY(f.bytes.size() <= kLargestReply);
            // No frame cut from this noise may pass CheckReply as an answer to address 1.
            QVERIFY(!CheckReply(f.bytes, TRequestKey{1, 3}).Good());
            back += f.bytes;
        }
        // Held must stay below kLargestReply after each drain.
        QVERIFY(a.Held() < kLargestReply); // the one under way only
    }
    // TakeAll collects what is still held, so the comparison covers every byte.
    back += a.TakeAll();
    QCOMPARE(back, noise);
}

// Log lines are the source in brackets, a label, then StrToHexSpaced's upper-case bytes with their
// trailing blank.
void TestDecode::logLines()
{
    QCOMPARE(SendLogLine(kDt, Hex("01030016000225CF")),
             QStringLiteral("[DT] 发送: 01 03 00 16 00 02 25 CF "));
    QCOMPARE(ReceiveLogLine(kDt, Hex("01030A3FC00000016800170001 55A0")),
             QStringLiteral("[DT] 接收: 01 03 0A 3F C0 00 00 01 68 00 17 00 01 55 A0 "));
}

// FormatFixed2 gives two decimals right-aligned in five characters and is not cut when the number
// is wider (12345.68). The locale picks the decimal sign, and NaN and the infinities print in
// capitals in the same width.
void TestDecode::fixedFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5") << 1.5 << "C" << QStringLiteral(" 1.50");
    QTest::newRow("0") << 0.0 << "C" << QStringLiteral(" 0.00");
    QTest::newRow("wide") << 12345.678 << "C" << QStringLiteral("12345.68");
    QTest::newRow("comma separator") << 1.5 << "de_DE" << QStringLiteral(" 1,50");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "C" << QStringLiteral("  NAN");
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "C" << QStringLiteral("  INF");
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "de_DE" << QStringLiteral(" -INF");
}

void TestDecode::fixedFormat()
{
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(FormatFixed2(value, QLocale(locale)), text);
}

void TestDecode::dateTimeText()
{
    const QDateTime when(QDate(2024, 1, 5), QTime(13, 4, 5));
    // Short date, a blank, long time; never a time zone.
    QCOMPARE(DateTimeText(when, QLocale(QLocale::Chinese, QLocale::China)), QStringLiteral("2024/1/5 13:04:05"));
    // German short dates have dots and a two-digit year, while the Chinese ones show the full
    // year; the time part matches in both.
    QCOMPARE(DateTimeText(when, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("05.01.24 13:04:05"));
}

// Builds a reply with byte count 0x10 = 16 for eight registers. CurrentLines prints each register
// divided by 500 after a full-width colon: 2000 gives 4, 2001 gives 4.002 and 65535 gives 131.07.
void TestDecode::currents()
{
    QByteArray read = Hex("010310");
    // Each register is written high byte first.
    for (int v : {2000, 2001, 0, 500, 65535, 1, 250, 1000})
        read += char(v >> 8), read += char(v & 0xFF);
    // The read is 3 + 16 + 2 = 21 bytes; cut to 18 it lacks one data byte and must give no lines.
    read += Hex("0000");
    QCOMPARE(CurrentLines(read, QLocale::c()),
             QStringList({"I1：4", "I2：4.002", "I3：0", "I4：1", "I5：131.07", "I6：0.002", "I7：0.5",
                          "I8：2"}));
    // The German locale turns the decimal point into a comma.
    QCOMPARE(CurrentLines(read, QLocale(QLocale::German)).at(1), QStringLiteral("I2：4,002"));
    // Too short for the eight registers: nothing, and nothing read past the end.
    QVERIFY(CurrentLines(read.left(18), QLocale::c()).isEmpty());
    // A 5-byte exception reply gives no lines either.
    QVERIFY(CurrentLines(Hex("018302C0F1"), QLocale::c()).isEmpty());
}

// The ten standard rates are accepted and not custom, and the other listed rates are accepted as
// custom. Anything else, including 12345 and the empty text, gives 9600, not custom. A trailing
// blank also makes 4800 fall back to 9600.
void TestDecode::baudRates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("custom");
    for (const char *named : {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        QTest::newRow(named) << QString::fromLatin1(named) << QString::fromLatin1(named).toInt() << false;
    for (const char *custom : {"14400", "28800", "33600", "76800", "230400", "460800", "921600"})
        QTest::newRow(custom) << QString::fromLatin1(custom) << QString::fromLatin1(custom).toInt() << true;
    QTest::newRow("12345 keeps 9600") << "12345" << 9600 << false;
    QTest::newRow("blank before") << " 9600" << 9600 << false;
    QTest::newRow("blank after 4800") << "4800 " << 9600 << false;
    QTest::newRow("empty") << "" << 9600 << false;
}

void TestDecode::baudRates()
{
    QFETCH(QString, text);
    QFETCH(int, rate);
    QFETCH(bool, custom);
    const TBaudSetting b = BaudSettingForText(text);
    QCOMPARE(b.rate, rate);
    QCOMPARE(b.custom, custom);
}

// ApplyDataFormatText reads data bits, a parity letter and stop bits, and changes only what it
// recognises. X and lower-case n leave odd parity, 9 leaves 7 data bits, 3 leaves 2 stop bits, and
// the text 8 changes only the data bits.
void TestDecode::dataFormats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    // The previous settings are 7 data bits, odd parity, 2 stop bits.
    QTest::newRow("8N1") << "8N1" << 8 << int(QSerialPort::NoParity) << 1;
    QTest::newRow("7E2") << "7E2" << 7 << int(QSerialPort::EvenParity) << 2;
    QTest::newRow("8E1") << "8E1" << 8 << int(QSerialPort::EvenParity) << 1;
    QTest::newRow("8X1 keeps parity") << "8X1" << 8 << int(QSerialPort::OddParity) << 1;
    QTest::newRow("9N3 keeps bits") << "9N3" << 7 << int(QSerialPort::NoParity) << 2;
    QTest::newRow("8 alone") << "8" << 8 << int(QSerialPort::OddParity) << 2;
    QTest::newRow("lower case is unknown") << "8n1" << 8 << int(QSerialPort::OddParity) << 1;
}

void TestDecode::dataFormats()
{
    QFETCH(QString, text);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    // Each starting value differs from the parsed ones, so any setting that is kept shows up in
    // the result.
    const TDataFormat before{QSerialPort::Data7, QSerialPort::OddParity, QSerialPort::TwoStop};
    const TDataFormat f = ApplyDataFormatText(text, before);
    QCOMPARE(int(f.dataBits), dataBits);
    QCOMPARE(int(f.parity), parity);
    QCOMPARE(int(f.stopBits), stopBits);
}

// CollectionIntervalMs turns whole minutes into milliseconds: 5 × 60000 = 300000. 35791 × 60000 =
// 2147460000 fits in an int, but 35792 gives 2147520000, past 2147483647, and is rejected. 0 is
// accepted as 0, and text that is not a plain non-negative integer gives no value.
void TestDecode::periods_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval"); // -1: not a usable period
    QTest::newRow("1") << "1" << 60000;
    QTest::newRow("5") << "5" << 300000;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("largest") << "35791" << 2147460000;
    QTest::newRow("too large for 32 bits") << "35792" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("not a number") << "abc" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("beyond int") << "99999999999" << -1;
}

void TestDecode::periods()
{
    QFETCH(QString, text);
    QFETCH(int, interval);
    const std::optional<int> got = CollectionIntervalMs(text);
    // An empty result is compared as -1, the value the rows use for no usable period.
    QCOMPARE(got.value_or(-1), interval);
}

// Runs the tests with a QCoreApplication and no GUI; the moc include supplies the Q_OBJECT code
// for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDecode)
#include "test_decode.moc"
