/*
 * Tests three parts of the parameter-read reply handling: taking the command byte from a hex word,
 * checking a raw device reply, and splitting its entry bytes. Test frames are built by the local
 * helpers: AA 55, a length L, the command word, a prefix, the entries, and a sum over the bytes
 * after AA 55. CheckParamReply scans past stray bytes to AA 55 and reports the first fault it
 * finds. When it reports no fault, it returns the bytes after the prefix, bounded by L and by what
 * arrived. SplitParamEntries then walks those bytes, hands each id and value to a callback, and
 * returns how many it handed over.
 */
#include "link/frame.h"
#include "tests/support/hexbytes.h"
#include "common/hextext.h"
#include "catalogue/paramreply.h"

#include <QtTest>
#include <stdexcept>

// Lets TReplyFault be a QTest data column type in failureTexts_data.
Q_DECLARE_METATYPE(TReplyFault)

namespace {
// Upper-case, space-separated hex, so a failed byte comparison prints readable frames.
QString Spaced(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A read-parameters reply as the device sends it: AA 55, L = 4 + P + n, the
// word, the prefix, the entries, the sum of the L bytes after the header.
QByteArray Reply(quint16 word, const QByteArray &prefix, const QByteArray &entries)
{
    QByteArray r("\xAA\x55", 2);
    r += WordToBytes(uint32_t(4 + prefix.size() + entries.size()));
    r += WordToBytes(word);
    r += prefix + entries;
    // The sum starts at index 2, just after AA 55, and covers the length, word, prefix and
    // entries.
    r += WordToBytes(FrameSum(r, 2, int(r.size() - 2)));
    return r;
}

// The same with the length field replaced.
QByteArray ReplyWithLength(quint16 word, const QByteArray &entries, int length)
{
    // An empty prefix means the entries start at byte 6, right after the header, length and word.
    QByteArray r = Reply(word, {}, entries);
    // Overwrites only the two length bytes at index 2. The old checksum is then dropped and
    // recomputed, so only L is wrong.
    r.replace(2, 2, WordToBytes(uint32_t(length)));
    r.chop(2);
    r += WordToBytes(FrameSum(r, 2, int(r.size() - 2)));
    return r;
}

// Appends two bytes that make the sum over what arrived come out right again.
QByteArray WithTrailerThatSums(QByteArray r)
{
    // The sum covers everything already in r, including any earlier checksum and trailing bytes.
    r += WordToBytes(FrameSum(r, 2, int(r.size() - 2)));
    return r;
}

// Each entry is E (two bytes), then the id (two bytes), then E - 2 value bytes. So this holds id
// 0040 with value 01, then id 0043 with value 1F90.
const QByteArray kTwoEntries = Hex("00 03 00 40 01  00 04 00 43 1F 90");

} // namespace

class TestParamReply : public QObject
{
    Q_OBJECT

private slots:
    void replyCommandByte_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("byte");
        QTest::newRow("four digits") << "C101" << 0xC1;
        QTest::newRow("lower case") << "c1ff" << 0xC1;
        QTest::newRow("two digits") << "E0" << 0xE0;
        // A single digit is read as the whole byte, giving 0x0C. Empty or non-hex text gives 0.
        QTest::newRow("one digit") << "C" << 0x0C;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("not hex") << "ZZ01" << 0;
    }
    void replyCommandByte()
    {
        QFETCH(QString, word);
        QFETCH(int, byte);
        QCOMPARE(int(ReplyCommandByte(word)), byte);
    }

    // fault "-" is a reply taken, with the entry bytes given.
    void checkReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("entries");

        const QByteArray good = Reply(0xC101, {}, kTwoEntries);
        QTest::newRow("good") << good << 0 << "-" << kTwoEntries;
        QTest::newRow("no bytes") << QByteArray() << 0 << "NoReply" << QByteArray();
        // Stray bytes are skipped, even an AA not followed by 55.
        QTest::newRow("stray bytes before AA 55") << Hex("00 AA 13") + good << 0 << "-" << kTwoEntries;
        QTest::newRow("one stray byte before AA 55") << Hex("13") + good << 0 << "-" << kTwoEntries;
        QTest::newRow("no AA 55 at all") << Hex("01 02 03 04 05 06 07 08") << 0 << "BadHeader" << QByteArray();
        QTest::newRow("one byte, not AA") << Hex("55") << 0 << "BadHeader" << QByteArray();
        // A lone AA at the end may be the start of a header, so it counts as no reply rather than
        // a bad header.
        QTest::newRow("lone AA") << Hex("AA") << 0 << "NoReply" << QByteArray();
        QTest::newRow("AA then not 55") << Hex("AA 56 00 04 C1 01 01 C6") << 0 << "BadHeader" << QByteArray();
        // Four bytes, AA 55 and L, are too few to take.
        QTest::newRow("header and length only") << Hex("AA 55 00 04") << 0 << "NoReply" << QByteArray();
        QTest::newRow("wrong high byte") << Reply(0xC201, {}, kTwoEntries) << 0 << "BadWord" << QByteArray();
        // Only the high byte of the word is compared with the expected command byte.
        QTest::newRow("high byte right, low byte any")
            << Reply(0xC1FF, {}, kTwoEntries) << 0 << "-" << kTwoEntries;
        QByteArray badSum = good;
        // Flipping the lowest bit of the last checksum byte is enough to break the sum.
        badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 1);
        QTest::newRow("bad checksum") << badSum << 0 << "BadChecksum" << QByteArray();
        // One extra byte moves the compared trailer off the real checksum.
        QTest::newRow("bytes after the checksum") << good + Hex("00") << 0 << "BadChecksum" << QByteArray();
        // The sum runs over what arrived: the frame's own checksum and a byte
        // after it enter the sum, and the last two bytes are compared.
        QTest::newRow("trailer that sums over what arrived")
            << WithTrailerThatSums(good + Hex("07")) << 0 << "-" << kTwoEntries;
        QTest::newRow("empty entry list") << Reply(0xC101, {}, {}) << 0 << "-" << QByteArray();
        const QByteArray prefix = Hex("01 02");
        QTest::newRow("prefix skipped") << Reply(0xC101, prefix, kTwoEntries) << 2 << "-" << kTwoEntries;
        // L past the entries: the checksum and what follows become entry bytes.
        const QByteArray longL = ReplyWithLength(0xC101, kTwoEntries, 4 + int(kTwoEntries.size()) + 10);
        // L runs 10 bytes past the entries, beyond the end of the frame. The entries are therefore
        // clipped to what arrived: everything from byte 6, checksum included.
        QTest::newRow("L past the entries") << longL << 0 << "-" << longL.mid(6);
        QTest::newRow("L of 4 + P") << ReplyWithLength(0xC101, kTwoEntries, 4) << 0 << "-" << QByteArray();
        // An L below 4 + P gives no entries, not a fault.
        QTest::newRow("L below 4 + P") << ReplyWithLength(0xC101, kTwoEntries, 2) << 0 << "-" << QByteArray();
        QTest::newRow("L of 4 + P with a prefix")
            << ReplyWithLength(0xC101, prefix + kTwoEntries, 6) << 2 << "-" << QByteArray();
        // Five bytes: the command byte is there, the sum is byte 2 alone.
        QTest::newRow("five bytes that pass") << Hex("AA 55 C1 00 C1") << 0 << "-" << QByteArray();
    }
    void checkReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, prefix);
        QFETCH(QString, fault);
        QFETCH(QByteArray, entries);
        // The prefix count tells how many bytes after the word to skip before the entries begin.
        const TParamReplyCheck check = CheckParamReply(reply, 0xC1, prefix);
        // An absent fault means the reply was taken. Only then are the entries expected to be
        // non-empty.
        const QString got = !check.fault                                ? QStringLiteral("-")
                            : *check.fault == TReplyFault::NoReply       ? QStringLiteral("NoReply")
                            : *check.fault == TReplyFault::BadHeader     ? QStringLiteral("BadHeader")
                            : *check.fault == TReplyFault::BadWord       ? QStringLiteral("BadWord")
                                                                        : QStringLiteral("BadChecksum");
        QCOMPARE(got, fault);
        QCOMPARE(Spaced(check.entries), Spaced(entries));
    }

    void failureTexts_data()
    {
        QTest::addColumn<TReplyFault>("fault");
        QTest::addColumn<QString>("text");
        // Each fault maps to its own bracketed message.
        QTest::newRow("no reply") << TReplyFault::NoReply << "[参数读取失败，设备无响应！]";
        QTest::newRow("header") << TReplyFault::BadHeader << "[参数读取失败，返回数据包头非法！]";
        QTest::newRow("word") << TReplyFault::BadWord << "[参数读取失败，返回数据包命令字非法！]";
        QTest::newRow("checksum") << TReplyFault::BadChecksum << "[参数读取失败，返回数据包校验错！]";
    }
    void failureTexts()
    {
        QFETCH(TReplyFault, fault);
        QFETCH(QString, text);
        QCOMPARE(ReplyFaultText(QString::fromUtf8(kParamReadWords), fault), text);
    }

    // Each shown entry as "id:value" in hex.
    void split_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none") << QByteArray() << QStringList();
        // Fewer than four bytes cannot hold E and an id, so they are dropped.
        QTest::newRow("three bytes") << Hex("00 03 00") << QStringList();
        QTest::newRow("two entries") << kTwoEntries << QStringList{"0040:01", "0043:1F90"};
        QTest::newRow("remainder of three bytes") << Hex("00 03 00 40 01 00 03 00")
                                                  << QStringList{"0040:01"};
        // An E of 2 covers only the id, so the value is empty.
        QTest::newRow("E of 2: empty value") << Hex("00 02 00 40 00 03 00 41 07")
                                             << QStringList{"0040:", "0041:07"};
        // E 0: the next entry begins 2 bytes on, at the id field.
        QTest::newRow("E of 0") << Hex("00 00 00 05 00 41 07") << QStringList{"0005:", "0041:07"};
        // E 1: the next entry begins 3 bytes on.
        QTest::newRow("E of 1") << Hex("00 01 00 40 00 03 00 41 09")
                                << QStringList{"0040:", "0300:4109"};
        // A value longer than the remaining bytes is clipped to what is there.
        QTest::newRow("value past the end") << Hex("00 06 00 40 01 02") << QStringList{"0040:0102"};
        // E = 0x0102 = 258 covers the two id bytes plus 256 value bytes, each shown as 41.
        QTest::newRow("high ids and lengths") << Hex("01 02 FF FF") + QByteArray(0x100, 'A')
                                              << QStringList{"FFFF:" + QString(0x200, 'A').replace("AA", "41")};
    }
    void split()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QStringList, shown);
        QStringList got;
        const int count = SplitParamEntries(entries, [&got](quint16 id, const QByteArray &value) {
            // The id is shown as four hex digits: high byte, then low byte.
            got << ByteToHex(id >> 8) + ByteToHex(id & 0xFF) + ":" + StrToHex(value);
        });
        QCOMPARE(got, shown);
        // The returned count equals the number of callback calls.
        QCOMPARE(count, shown.size());
    }

    void splitEndsAtTheFirstException()
    {
        const QByteArray entries = Hex("00 03 00 40 01  00 03 00 41 02  00 03 00 42 03");
        QStringList got;
        // Throwing from the callback stops the split without the exception reaching the caller.
        // The count covers only the entries handled before the throw.
        const int count = SplitParamEntries(entries, [&got](quint16 id, const QByteArray &) {
            if (id == 0x41)
                throw std::runtime_error("display snippet failed");
            got << QString::number(id, 16);
        });
        QCOMPARE(got, QStringList{"40"});
        QCOMPARE(count, 1);
    }
};

QTEST_GUILESS_MAIN(TestParamReply)
#include "test_paramreply.moc"
