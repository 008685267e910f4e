/*
 * Table-driven tests for the frame functions, which need no device. A frame is AA 55, a two-byte
 * big-endian length, an optional prefix, the command word, the payload and a two-byte checksum.
 * The length counts every byte after the length field, checksum included. The checksum is the
 * 16-bit sum of the length, prefix, word and payload bytes. Further tables cover the hex-text
 * parsers, the reply checkers that turn a reply buffer into a result code, fault or data bytes,
 * and the result message texts.
 */
#include "link/frame.h"
#include "tests/support/hexbytes.h"
#include <QtTest>

// QTest columns and QFETCH can only carry types known to the meta-type system, so both enums are
// declared here.
Q_DECLARE_METATYPE(TResultFamily)
Q_DECLARE_METATYPE(TReplyFault)

class TestFrame : public QObject
{
    Q_OBJECT
private slots:
    void buildFrame_data()
    {
        QTest::addColumn<QString>("prevCmd");
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        // Worked example: the length 00 05 counts word 00 40, payload 01 and two checksum bytes,
        // and the checksum 00 46 is 05+40+01 (the zero bytes add nothing).
        QTest::newRow("set 0040 to 01") << "" << 0x0040 << Hex("01") << Hex("AA 55 00 05 00 40 01 00 46");
        QTest::newRow("E004 no payload") << "" << 0xE004 << QByteArray() << Hex("AA 55 00 04 E0 04 00 E8");
        QTest::newRow("channel 0") << "" << 0xE050 << Hex("00") << Hex("AA 55 00 05 E0 50 00 01 35");
        QTest::newRow("channel 1") << "" << 0xE050 << Hex("01") << Hex("AA 55 00 05 E0 50 01 01 36");
        QTest::newRow("set 0012 no value") << "" << 0x0012 << QByteArray() << Hex("AA 55 00 04 00 12 00 16");
        QTest::newRow("get clock") << "" << 0xE00E << QByteArray() << Hex("AA 55 00 04 E0 0E 00 F2");
        QTest::newRow("signal") << "" << 0xE023 << QByteArray() << Hex("AA 55 00 04 E0 23 01 07");
        // Nineteen ASCII characters plus the word and checksum give the length 0x17 = 23.
        QTest::newRow("set clock") << "" << 0xE00D << QByteArray("2024-01-05 08:09:07")
                                   << Hex("AA 55 00 17 E0 0D 32 30 32 34 2D 30 31 2D 30 35 20 30 38 3A "
                                          "30 39 3A 30 37 04 B8");
        QTest::newRow("ack as device reply") << "" << 0x00F0 << QByteArray() << Hex("AA 55 00 04 00 F0 00 F4");
        QTest::newRow("state reply 5") << "" << 0xE004 << Hex("05") << Hex("AA 55 00 05 E0 04 05 00 EE");
        // The prefix bytes enter both the length and the sum: 07+01+02+40+01 = 0x4B.
        QTest::newRow("prefix 0102") << "0102" << 0x0040 << Hex("01") << Hex("AA 55 00 07 01 02 00 40 01 00 4B");
        QTest::newRow("prefix 0102 channel 0") << "0102" << 0xE050 << Hex("00")
                                               << Hex("AA 55 00 07 01 02 E0 50 00 01 3A");
        QTest::newRow("prefix 0102 sock send") << "0102" << 0x0062 << Hex("00 00 41 42")
                                               << Hex("AA 55 00 0A 01 02 00 62 00 00 41 42 00 F2");
        // A one-character prefix yields no bytes, and "017" keeps only the pair "01", as the pair
        // parser below does.
        QTest::newRow("one-char prefix is none") << "7" << 0x0040 << Hex("01") << Hex("AA 55 00 05 00 40 01 00 46");
        QTest::newRow("odd prefix drops last") << "017" << 0x0040 << Hex("01") << Hex("AA 55 00 06 01 00 40 01 00 48");
    }
    void buildFrame()
    {
        QFETCH(QString, prevCmd);
        QFETCH(int, word);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        // The prefix goes through ParsePrefix, the same path as text taken from a script.
        QCOMPARE(BuildFrameBytes(ParsePrefix(prevCmd), quint16(word), payload), frame);
    }

    void socketFrames_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        // The create payload is one protocol byte, two big-endian 16-bit ports, then the address
        // bytes as given. An empty address adds nothing, as the row without an address shows.
        QTest::newRow("create udp 65000 127.0.0.1")
            << 0x0060 << SockCreatePayload(0, 65000, 65000, Hex("7F 00 00 01"))
            << Hex("AA 55 00 0D 00 60 00 FD E8 FD E8 7F 00 00 01 04 B7");
        QTest::newRow("connect 65000") << 0x0061 << SockNumberPayload(65000) << Hex("AA 55 00 06 00 61 FD E8 02 4C");
        // The send payload is a 16-bit socket number followed by the data bytes unchanged.
        QTest::newRow("send 0 AB") << 0x0062 << SockSendPayload(0, "AB") << Hex("AA 55 00 08 00 62 00 00 41 42 00 ED");
        QTest::newRow("receive 0") << 0x0063 << SockNumberPayload(0) << Hex("AA 55 00 06 00 63 00 00 00 69");
        QTest::newRow("disconnect 65000") << 0x0064 << SockNumberPayload(65000) << Hex("AA 55 00 06 00 64 FD E8 02 4F");
        QTest::newRow("close 65000") << 0x0065 << SockNumberPayload(65000) << Hex("AA 55 00 06 00 65 FD E8 02 50");
        QTest::newRow("create without address") << 0x0060 << SockCreatePayload(1, 1, 2, QByteArray())
                                                << Hex("AA 55 00 09 00 60 01 00 01 00 02 00 6D");
        // Values are cut to their field width: 70000 is 0x11170, so only 11 70 is sent, and a
        // protocol of 0x1FF keeps only FF.
        QTest::newRow("port 70000 low 16 bits") << 0x0061 << SockNumberPayload(70000)
                                                << Hex("AA 55 00 06 00 61 11 70 00 E8");
        QTest::newRow("protocol low 8 bits") << 0x0060 << SockCreatePayload(0x1FF, 0, 0, QByteArray())
                                             << Hex("AA 55 00 09 00 60 FF 00 00 00 00 01 68");
    }
    void socketFrames()
    {
        QFETCH(int, word);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        // An empty prefix makes the frame start directly with the command word.
        QCOMPARE(BuildFrameBytes(QByteArray(), quint16(word), payload), frame);
    }

    void modeSwitchFrame()
    {
        // The length 0x12 = 18 covers the two-byte word, the one-byte mode, the 13-byte guard and
        // the checksum. With the header and length field that gives 22 bytes.
        const QByteArray frame = BuildFrameBytes(QByteArray(), FrameWord::kWorkMode, ModeSwitchPayload(1));
        QCOMPARE(frame.left(7), Hex("AA 55 00 12 E0 22 01"));
        QCOMPARE(frame.size(), 22);
        const QByteArray guard = frame.mid(7, 13);
        QCOMPARE(guard, QByteArray(kModeSwitchGuard));
        for (char c : guard)
            QVERIFY2(c >= 'A' && c <= 'Z', "the guard is uppercase letters only");
        // The mode is cut to its low byte, so 0x101 becomes 01.
        QCOMPARE(ModeSwitchPayload(0x101).left(1), Hex("01"));
    }

    void pairsToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Each two characters form one byte, case-insensitively. A trailing odd character is
        // dropped, and a blank counts as the digit 0, so "1 2 " gives 10 20.
        QTest::newRow("0a0B") << "0a0B" << Hex("0A 0B");
        QTest::newRow("ABC") << "ABC" << Hex("AB");
        QTest::newRow("one char") << "A" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("blanks count as 0") << "1 2 " << Hex("10 20");
        QTest::newRow("ff") << "ff" << Hex("FF");
        QTest::newRow("0102") << "0102" << Hex("01 02");
    }
    void pairsToBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexTextToBytes(text), bytes);
        // The frame prefix is read from the script's text by the same rule.
        QCOMPARE(ParsePrefix(text), bytes);
    }

    void commandWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");
        QTest::newRow("C001") << "C001" << 0xC001;
        // "E" gives 0x0E00 but "E0" gives 0xE000: a byte with only one character is read as that
        // single digit rather than padded. Characters past the fourth are ignored.
        QTest::newRow("E0 gives E000") << "E0" << 0xE000;
        QTest::newRow("empty") << "" << 0x0000;
        QTest::newRow("one char") << "E" << 0x0E00;
        QTest::newRow("three chars") << "C10" << 0xC100;
        QTest::newRow("extra chars ignored") << "C1015" << 0xC101;
        QTest::newRow("lower case") << "c0a1" << 0xC0A1;
    }
    void commandWord()
    {
        QFETCH(QString, text);
        QFETCH(int, word);
        QCOMPARE(int(CommandWordFromText(text)), word);
    }

    // CheckAck returns 0 for the ack word 00F0 and -1 for 00F1. It returns -2 when the buffer is
    // too short or the length does not fit, -3 when no header is found or another word is present,
    // and -4 for a checksum mismatch.
    void checkAck_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("ack") << Hex("AA 55 00 04 00 F0 00 F4") << 0;
        QTest::newRow("nak") << Hex("AA 55 00 04 00 F1 00 F5") << -1;
        // Bytes before the first AA 55 are skipped. In "stray AA" the first AA is not followed by
        // 55, so the scan moves on and finds the nak.
        QTest::newRow("one stray byte") << Hex("13 AA 55 00 04 00 F0 00 F4") << 0;
        QTest::newRow("two stray bytes") << Hex("12 34 AA 55 00 04 00 F0 00 F4") << 0;
        QTest::newRow("stray AA") << Hex("AA AA 55 00 04 00 F1 00 F5") << -1;
        // Bytes after a complete frame are ignored by CheckAck.
        QTest::newRow("bytes after ack") << Hex("AA 55 00 04 00 F0 00 F4 AA 55") << 0;
        QTest::newRow("checksum 00 F5") << Hex("AA 55 00 04 00 F0 00 F5") << -4;
        QTest::newRow("L 5") << Hex("AA 55 00 05 00 F0 01 00 F6") << -2;
        QTest::newRow("empty") << QByteArray() << -2;
        // A lone AA gives -2 because it could still begin a header, while bytes with no AA at all
        // give -3.
        QTest::newRow("no header anywhere") << Hex("01 02 03") << -3;
        QTest::newRow("one byte not AA") << Hex("00") << -3;
        QTest::newRow("lone AA") << Hex("AA") << -2;
        QTest::newRow("AA 56") << Hex("AA 56 00 04 00 F0 00 F4") << -3;
        QTest::newRow("header only") << Hex("AA 55") << -2;
        QTest::newRow("header and length") << Hex("AA 55 00 04") << -2;
        QTest::newRow("checksum cut") << Hex("AA 55 00 04 00 F0 00") << -2;
        // The length FF FF points far past the buffer, so the reply counts as incomplete.
        QTest::newRow("L past the end") << Hex("AA 55 FF FF 00 F0 00 F4") << -2;
        QTest::newRow("L 0") << Hex("AA 55 00 00 00 00 00 00") << -2;
        // A length under 4 still has its checksum checked first.
        QTest::newRow("L 2, checksum wrong") << Hex("AA 55 00 02 00 F0 00 F4") << -4;
        QTest::newRow("L 3, checksum wrong") << Hex("AA 55 00 03 00 F0 00 F4") << -4;
        QTest::newRow("L 1, checksum wrong") << Hex("AA 55 00 01 00 00") << -4;
        // For length 2 the right checksum is 00 02, the sum of the length bytes alone. The frame
        // then passes its checksum but has no room for a word, so it is incomplete.
        QTest::newRow("L 2, checksum right") << Hex("AA 55 00 02 00 02") << -2;
        QTest::newRow("L 2, cut before its checksum") << Hex("AA 55 00 02 00") << -2;
        QTest::newRow("other word") << Hex("AA 55 00 04 E0 04 00 E8") << -3;
    }
    void checkAck()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QCOMPARE(CheckAck(reply), result);
    }

    void checkByteReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("wrongWord");
        // The reply's single payload byte is the result, 0 to 255, so the negative codes never
        // collide with a value. For state 255 the sum is 05+E0+04+FF = 0x1E8.
        QTest::newRow("state 5") << Hex("AA 55 00 05 E0 04 05 00 EE") << 0xE004 << 5 << false;
        QTest::newRow("state 0") << Hex("AA 55 00 05 E0 04 00 00 E9") << 0xE004 << 0 << false;
        QTest::newRow("state 255") << Hex("AA 55 00 05 E0 04 FF 01 E8") << 0xE004 << 255 << false;
        QTest::newRow("signal 23") << Hex("AA 55 00 05 E0 23 17 01 1F") << 0xE023 << 23 << false;
        // Unlike CheckAck, CheckByteReply gives -2 when a second frame follows and -3 for a stray
        // leading byte.
        QTest::newRow("second frame follows")
            << Hex("AA 55 00 05 E0 04 05 00 EE AA 55 00 04 00 F0 00 F4") << 0xE004 << -2 << false;
        QTest::newRow("stray byte not dropped") << Hex("00 AA 55 00 05 E0 04 05 00 EE") << 0xE004 << -3 << false;
        // Both a wrong word and a bad header give -3. The wrongWord flag is what tells the two
        // apart.
        QTest::newRow("wrong word") << Hex("AA 55 00 05 E0 04 05 00 EE") << 0xE023 << -3 << true;
        QTest::newRow("ack to a state read") << Hex("AA 55 00 04 00 F0 00 F4") << 0xE004 << -3 << true;
        QTest::newRow("bad checksum") << Hex("AA 55 00 05 E0 04 05 00 EF") << 0xE004 << -4 << false;
        QTest::newRow("truncated") << Hex("AA 55 00 05 E0 04 05 00") << 0xE004 << -2 << false;
        QTest::newRow("ends inside word") << Hex("AA 55 00 05 E0") << 0xE004 << -2 << false;
        QTest::newRow("empty") << QByteArray() << 0xE004 << -2 << false;
        QTest::newRow("lone AA") << Hex("AA") << 0xE004 << -2 << false;
        QTest::newRow("L 0 cannot hold a checksum") << Hex("AA 55 00 00 E0 04 05 00 00") << 0xE004 << -2 << false;
    }
    void checkByteReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, word);
        QFETCH(int, result);
        QFETCH(bool, wrongWord);
        const TStatusCheck check = CheckByteReply(reply, quint16(word));
        QCOMPARE(check.result, result);
        QCOMPARE(check.wrongWord, wrongWord);
    }

    // CheckDataReply returns the bytes between the word and the checksum without looking at the
    // word, and returns an empty array for every failure. Version trace: 07+C0+05+56+31+2E =
    // 0x181.
    void checkDataReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("version") << Hex("AA 55 00 07 C0 05 56 31 2E 01 81") << QByteArray("V1.");
        QTest::newRow("word not looked at") << Hex("AA 55 00 07 00 00 56 31 2E 00 BC") << QByteArray("V1.");
        QTest::newRow("bytes after the frame") << Hex("AA 55 00 07 C0 05 56 31 2E 01 81 00") << QByteArray("V1.");
        QTest::newRow("bad checksum") << Hex("AA 55 00 07 C0 05 56 31 2E 01 82") << QByteArray();
        QTest::newRow("stray byte") << Hex("00 AA 55 00 07 C0 05 56 31 2E 01 81") << QByteArray();
        QTest::newRow("truncated") << Hex("AA 55 00 07 C0 05 56 31 2E 01") << QByteArray();
        // A length of 3 cannot hold a two-byte word and a checksum, so nothing is returned.
        QTest::newRow("L 3") << Hex("AA 55 00 03 C0 00 C3") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("header only") << Hex("AA 55") << QByteArray();
    }
    void checkDataReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, data);
        QCOMPARE(CheckDataReply(reply), data);
    }

    // Here only one byte follows the length before the data, so length 7 is that byte, four data
    // bytes and the checksum. The checksum is 07+A2+00+00+68+69 = 0x17A.
    void checkSockData_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<QByteArray>("data");
        const int none = -1;
        QTest::newRow("socket 0 hi") << Hex("AA 55 00 07 A2 00 00 68 69 01 7A") << none << Hex("00 00 68 69");
        QTest::newRow("bytes after the checksum")
            << Hex("AA 55 00 07 A2 00 00 68 69 01 7A 55 66") << none << Hex("00 00 68 69");
        // Length 3 is valid in this layout and yields empty data with no fault, while length 2
        // counts as no reply.
        QTest::newRow("L 3 empty data") << Hex("AA 55 00 03 A2 00 A5") << none << QByteArray();
        // The ack's first byte after the length is not the expected one, so it is reported as a
        // bad word.
        QTest::newRow("ack") << Hex("AA 55 00 04 00 F0 00 F4") << int(TReplyFault::BadWord) << QByteArray();
        QTest::newRow("stray byte") << Hex("00 AA 55 00 07 A2 00 00 68 69 01 7A") << int(TReplyFault::BadHeader)
                                    << QByteArray();
        QTest::newRow("bad checksum") << Hex("AA 55 00 07 A2 00 00 68 69 01 7B") << int(TReplyFault::BadChecksum)
                                      << QByteArray();
        QTest::newRow("empty") << QByteArray() << int(TReplyFault::NoReply) << QByteArray();
        QTest::newRow("truncated") << Hex("AA 55 00 07 A2 00 00 68 69 01") << int(TReplyFault::NoReply)
                                   << QByteArray();
        QTest::newRow("four bytes") << Hex("AA 55 00 07") << int(TReplyFault::NoReply) << QByteArray();
        QTest::newRow("L 2") << Hex("AA 55 00 02 A2 00 02") << int(TReplyFault::NoReply) << QByteArray();
        QTest::newRow("one byte") << Hex("00") << int(TReplyFault::BadHeader) << QByteArray();
    }
    void checkSockData()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, fault);
        QFETCH(QByteArray, data);
        const TSockDataCheck check = CheckSockDataReply(reply);
        // A fault-free check is mapped to -1 to match the table's marker.
        QCOMPARE(check.fault.has_value() ? int(*check.fault) : -1, fault);
        QCOMPARE(check.data, data);
    }

    // The family decides the text for -3: family A reports an illegal return string, and family B
    // reports a parameter error. The supplied words are inserted into the bracketed message. Codes
    // outside -4 to 0 give an empty string in both families.
    void resultText_data()
    {
        QTest::addColumn<TResultFamily>("family");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const auto A = TResultFamily::A;
        const auto B = TResultFamily::B;
        QTest::newRow("A 0") << A << "数据发送" << 0 << "[数据发送成功]";
        QTest::newRow("A -1") << A << "数据发送" << -1 << "[数据发送失败]";
        QTest::newRow("A -2") << A << "数据发送" << -2 << "[数据发送失败，设备无响应！]";
        QTest::newRow("A -3") << A << "数据发送" << -3 << "[数据发送失败，非法的返回串！]";
        QTest::newRow("A -4") << A << "数据发送" << -4 << "[数据发送失败，返回帧校验错误！]";
        QTest::newRow("B 0") << B << "状态设置" << 0 << "[状态设置成功]";
        QTest::newRow("B -2") << B << "设备时钟设置" << -2 << "[设备时钟设置失败，设备无响应！]";
        QTest::newRow("B -3") << B << "状态设置" << -3 << "[状态设置失败，参数错误！]";
        QTest::newRow("B -4") << B << "状态设置" << -4 << "[状态设置失败，返回帧校验错误！]";
        QTest::newRow("A -5 no text") << A << "工作模式切换" << -5 << "";
        QTest::newRow("B 1 no text") << B << "状态设置" << 1 << "";
    }
    void resultText()
    {
        QFETCH(TResultFamily, family);
        QFETCH(QString, words);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ResultText(family, words, code), text);
    }

    // Each reply fault has its own failure suffix after the supplied words.
    void replyFaultText_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<TReplyFault>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("no reply") << "参数读取" << TReplyFault::NoReply << "[参数读取失败，设备无响应！]";
        QTest::newRow("header") << "参数读取" << TReplyFault::BadHeader << "[参数读取失败，返回数据包头非法！]";
        QTest::newRow("word") << "状态读取" << TReplyFault::BadWord << "[状态读取失败，返回数据包命令字非法！]";
        QTest::newRow("checksum") << "数据读取" << TReplyFault::BadChecksum << "[数据读取失败，返回数据包校验错！]";
    }
    void replyFaultText()
    {
        QFETCH(QString, words);
        QFETCH(TReplyFault, fault);
        QFETCH(QString, text);
        QCOMPARE(ReplyFaultText(words, fault), text);
    }
};

// No QApplication is created, which is enough because the tested functions use no widgets or event
// loop.
QTEST_APPLESS_MAIN(TestFrame)
#include "test_frame.moc"
