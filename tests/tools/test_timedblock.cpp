// The pure parts of the timed-query panel: the settings block, the input
// checks, the command bytes, the info lines, the memo limit and the reply
// checks of "读取".
#include "common/dialogs.h"
#include "link/frame.h"
#include "tests/support/hexbytes.h"
#include "tools/timedqueryblock.h"

#include <QtTest>

namespace {
// Filler byte 0xFF, which pads the unused command room of a block; e.g. a 2-byte command leaves
// Ff(248) after its 6 leading bytes, 254 bytes in all.
QByteArray Ff(int count)
{
    return QByteArray(count, char(0xFF));
}

} // namespace

// Registers the optional fault as a metatype, so the reply table can carry it as a column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(std::optional<TReplyFault>)

class TestTimedBlock : public QObject
{
    Q_OBJECT
private slots:
    // The rows set out the block layout. Byte 0 is 5A when enabled and 00 otherwise. Bytes 1 and 2
    // hold the period, high byte first (300 = 01 2C, 6500 = 19 64, 256 = 01 00). Byte 3 is the
    // command length, then come the command bytes and 0xFF up to 254 bytes.
    void block_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("period");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("disabled, empty command") << false << 0 << QByteArray() << Hex("00 00 00 00") + Ff(250);
        QTest::newRow("disabled with a command") << false << 0 << QByteArray("AT") << Hex("00 00 00 02 41 54") + Ff(248);
        QTest::newRow("period 300, AT") << true << 300 << QByteArray("AT") << Hex("5A 01 2C 02 41 54") + Ff(248);
        QTest::newRow("period 6500") << true << 6500 << QByteArray("\x01", 1) << Hex("5A 19 64 01 01") + Ff(249);
        QTest::newRow("period 1") << true << 1 << QByteArray("x") << Hex("5A 00 01 01 78") + Ff(249);
        QTest::newRow("period 256") << true << 256 << QByteArray("x") << Hex("5A 01 00 01 78") + Ff(249);
        // 250 bytes fill the command room exactly: 4 + 250 = 254, with no filler left over.
        QTest::newRow("command of 250 bytes: no filler") << true << 10 << QByteArray(250, 'a')
                                                         << Hex("5A 00 0A FA") + QByteArray(250, 'a');
        // A longer command is not cut: its length FB and all 251 bytes go in, the block grows to
        // 255, and the fixed-size check in block() does not apply to it.
        QTest::newRow("command of 251 bytes: longer block")
            << true << 10 << QByteArray(251, 'a') << Hex("5A 00 0A FB") + QByteArray(251, 'a');
    }

    void block()
    {
        QFETCH(bool, enabled);
        QFETCH(int, period);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, block);
        const QByteArray built = BuildTimedQueryBlock(enabled, period, command);
        // Compares hex text, so a failure prints both blocks as readable bytes.
        QCOMPARE(built.toHex(' '), block.toHex(' '));
        if (command.size() <= kTimedQueryCommandRoom)
            QCOMPARE(built.size(), kTimedQueryBlockSize);
    }

    // The rows fix the order of the checks: the period comes before the command, so a bad period
    // hides an empty command. Blanks around either field are trimmed, and an empty period yields
    // 0. The parsed period comes back even with a refusal (6501, 9999, -5). Accepted input has an
    // empty error.
    void input_data()
    {
        QTest::addColumn<QString>("periodText");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("error");
        QTest::newRow("300 AT") << "300" << "AT" << 300 << "";
        QTest::newRow("6500 accepted") << "6500" << "AT" << 6500 << "";
        QTest::newRow("6501 refused") << "6501" << "AT" << 6501 << "设置失败:定时查询周期不能大于6500秒!";
        QTest::newRow("empty period") << "" << "AT" << 0 << "设置失败:定时查询周期不能为空!";
        QTest::newRow("blank period") << "  " << "" << 0 << "设置失败:定时查询周期不能为空!";
        QTest::newRow("zero") << "0" << "AT" << 0 << "设置失败:定时查询周期不为0!";
        QTest::newRow("zero before empty command") << "0000" << "" << 0 << "设置失败:定时查询周期不为0!";
        QTest::newRow("too long before empty command") << "9999" << "" << 9999 << "设置失败:定时查询周期不能大于6500秒!";
        QTest::newRow("negative (pasted)") << "-5" << "AT" << -5 << "设置失败:定时查询周期不能为负数!";
        QTest::newRow("blanks around the period") << " 12 " << "AT" << 12 << "";
        QTest::newRow("empty command") << "300" << "" << 300 << "设置失败:定时查询命令内容不能为空!";
        QTest::newRow("blank command") << "300" << " \n\t" << 300 << "设置失败:定时查询命令内容不能为空!";
    }

    void input()
    {
        QFETCH(QString, periodText);
        QFETCH(QString, command);
        QFETCH(int, period);
        QFETCH(QString, error);
        const TTimedQueryCheck check = CheckTimedQueryInput(periodText, command);
        QCOMPARE(check.error, error);
        QCOMPARE(check.period, period);
    }

    // Text that is no number is not one of the refusals: the check throws TAppError, and the panel
    // test expects that message in an error box.
    void periodNotANumber()
    {
        try {
            CheckTimedQueryInput("1a", "AT");
            QFAIL("accepted");
        } catch (const TAppError &e) {
            QCOMPARE(e.Message(), QString("'1a' is not a valid integer value"));
        }
    }

    // Text mode turns each line break into CR LF and encodes in the local code page, where 中 takes
    // two bytes. HEX mode reads digit pairs in either case and drops a lone last digit, so 0aFf1
    // gives 0A FF.
    void command_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << "AT" << false << QByteArray("AT");
        QTest::newRow("text with a line break") << "AT\nB" << false << QByteArray("AT\r\nB");
        QTest::newRow("text in the code page") << "中" << false << QByteArray("\xD6\xD0");
        QTest::newRow("hex") << "4154" << true << QByteArray("AT");
        QTest::newRow("hex lower case, odd last digit") << "0aFf1" << true << QByteArray("\x0A\xFF");
        QTest::newRow("hex empty") << "" << true << QByteArray();
    }

    void command()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TimedQueryCommand(text, hex).toHex(' '), bytes.toHex(' '));
    }

    // As the calls show, the arguments are: enabled, period, memo text, HEX mode and command
    // bytes. A disabled setting reports period 0. In HEX mode the memo digits appear in brackets
    // ahead of the bytes shown as text. Each result ends with an empty line.
    void infoLines()
    {
        QCOMPARE(TimedQueryInfoLines(false, 0, "", false, {}),
                 QStringList({"设置定时查询参数  状态:不启用,  查询周期0秒", "定时查询命令内容:", ""}));
        QCOMPARE(TimedQueryInfoLines(true, 300, "AT", false, "AT"),
                 QStringList({"设置定时查询参数  状态:启用,  查询周期300秒", "定时查询命令内容:AT", ""}));
        QCOMPARE(TimedQueryInfoLines(true, 60, "4154", true, "AT"),
                 QStringList({"设置定时查询参数  状态:启用,  查询周期60秒", "定时查询命令内容:[HEX:4154]AT", ""}));
    }

    // Text mode measures the encoded command against 250 bytes. A Chinese character takes two, so
    // 130 of them keep 125. A line break takes two as CR LF, so 249 a's plus the break would make
    // 251, and the cut falls before the break. HEX mode allows 500 digits, one per character.
    void memoLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("keptChars");
        QTest::newRow("250 characters kept") << QString(250, 'a') << false << 250;
        QTest::newRow("300 characters cut") << QString(300, 'a') << false << 250;
        QTest::newRow("two bytes per Chinese character") << QString(130, QChar(0x4E2D)) << false << 125;
        QTest::newRow("a line break counts two") << QString(249, 'a') + "\nb" << false << 249;
        QTest::newRow("500 hex digits kept") << QString(500, '1') << true << 500;
        QTest::newRow("600 hex digits cut") << QString(600, '1') << true << 500;
        // A paste can bring UTF-16 that is not well formed; each lone half of
        // a pair still takes room in the command (-1: the command must fit).
        QTest::newRow("lone low surrogates") << QString(300, QChar(0xDC00)) << false << -1;
        QTest::newRow("lone high surrogates") << QString(300, QChar(0xD800)) << false << -1;
        // Each low half is put before its high half, so no pair forms and all 300 halves stand
        // alone.
        QString lowFirst;
        for (int i = 0; i < 150; ++i)
            lowFirst += QString(QChar(0xDE00)) + QChar(0xD83D);
        QTest::newRow("halves in the wrong order") << lowFirst << false << -1;
        QString pairs;
        for (int i = 0; i < 150; ++i)
            pairs += QString(QChar(0xD83D)) + QChar(0xDE00);
        QTest::newRow("pairs") << pairs << false << -1;
    }

    void memoLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(int, keptChars);
        const QString kept = CutToTimedQueryLimit(text, hex);
        // A -1 row has no fixed cut point; the kept text need only be a prefix of the input.
        if (keptChars >= 0)
            QCOMPARE(kept, text.left(keptChars));
        else
            QVERIFY(text.startsWith(kept));
        // Every kept text must fit the memo limit of its mode. In text mode its encoded command
        // must also fit the block's command room, which is what this limit guards.
        QVERIFY(TimedQueryMemoLength(kept, hex) <= TimedQueryMemoLimit(hex));
        if (!hex)
            QVERIFY(TimedQueryCommand(kept, false).size() <= kTimedQueryCommandRoom);
    }

    void ids()
    {
        // Seven parameter ids, 0049 to 004F, each two bytes with the high byte first. They form
        // the read request's payload, as the panel test's request shows.
        QCOMPARE(TimedQueryParamIds().toHex(' '), QByteArray("00 49 00 4a 00 4b 00 4c 00 4d 00 4e 00 4f"));
    }

    // A frame is AA 55, a two-byte length, the two-byte word, the payload and a two-byte sum. The
    // check returns the entries, or a fault with the entries left empty.
    void reply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<std::optional<TReplyFault>>("fault");
        QTest::addColumn<QByteArray>("entries");
        const QByteArray entries = Hex("00 03 00 49 01 00 04 00 4A 02 03");
        const QByteArray good = BuildFrameBytes({}, 0xC101, entries);
        const QByteArray withPrefix = BuildFrameBytes({}, 0xC101, Hex("01 02") + entries);
        auto none = std::optional<TReplyFault>();
        QTest::newRow("good reply: exactly the entries") << good << 0 << none << entries;
        QTest::newRow("prefix bytes skipped") << withPrefix << 2 << none << entries;
        QTest::newRow("no entries") << BuildFrameBytes({}, 0xC101, {}) << 0 << none << QByteArray();
        // Faults follow how far the bytes get. Nothing at all, a lone AA, or a frame cut before
        // the word counts as no reply. A byte that differs from the header, even a single 55, is a
        // bad header.
        QTest::newRow("nothing") << QByteArray() << 0 << std::optional(TReplyFault::NoReply) << QByteArray();
        QTest::newRow("a stray byte before the header")
            << QByteArray(1, '\0') + good << 0 << std::optional(TReplyFault::BadHeader) << QByteArray();
        QTest::newRow("one byte, not AA") << Hex("55") << 0 << std::optional(TReplyFault::BadHeader) << QByteArray();
        QTest::newRow("lone AA") << Hex("AA") << 0 << std::optional(TReplyFault::NoReply) << QByteArray();
        QTest::newRow("cut before the word") << Hex("AA 55 00 04 C1") << 0 << std::optional(TReplyFault::NoReply)
                                             << QByteArray();
        // A wrong byte in either half of the word is enough for BadWord.
        QTest::newRow("high byte of the word only")
            << BuildFrameBytes({}, 0xC1FF, entries) << 0 << std::optional(TReplyFault::BadWord) << QByteArray();
        QTest::newRow("low byte of the word only")
            << BuildFrameBytes({}, 0xFF01, entries) << 0 << std::optional(TReplyFault::BadWord) << QByteArray();
        QByteArray badSum = good;
        badSum[badSum.size() - 1] = char(badSum.back() ^ 1);
        QTest::newRow("checksum") << badSum << 0 << std::optional(TReplyFault::BadChecksum) << QByteArray();
        // A trailing byte is not tolerated and fails as a checksum fault, not as extra entries.
        QTest::newRow("bytes after the checksum") << good + Hex("00") << 0 << std::optional(TReplyFault::BadChecksum)
                                                  << QByteArray();
        // L past the entries takes the checksum into them.
        QByteArray longL = Hex("AA 55 00 10 C1 01 00 03 00 49 01");
        // The sum is the 16-bit byte sum from the length to the end, appended high byte first, so
        // in this frame only L is wrong.
        const quint16 sum = FrameSum(longL, 2, int(longL.size() - 2));
        longL += char(sum >> 8);
        longL += char(sum & 0xFF);
        QTest::newRow("L past the entries") << longL << 0 << none << longL.mid(6);
    }

    void reply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, prefix);
        QFETCH(std::optional<TReplyFault>, fault);
        QFETCH(QByteArray, entries);
        // 0xC101 is the reply word expected here; prefix is the count of bytes to skip ahead of
        // the entries.
        const TTimedQueryReplyCheck check = CheckTimedQueryReply(reply, 0xC101, prefix);
        QCOMPARE(check.fault, fault);
        QCOMPARE(check.entries.toHex(' '), entries.toHex(' '));
    }
};

// Only pure functions are tested, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestTimedBlock)
#include "test_timedblock.moc"
